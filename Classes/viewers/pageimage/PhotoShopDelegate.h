#pragma once
// PhotoShopDelegate: what the annotation tool bar, the page canvases and the page views ask of
// the page viewer while it annotates: the tool bar's drawing settings, tool changes, the actions
// of the tool bar's buttons, the text editor panel's delegate and the shared drawing layer.
// The page viewer implements it; callers hold it weakly. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

class PhotoShopLayer;
class PSItemArray;
class PSTextEditorViewDelegate;

class PhotoShopDelegate {
public:
    virtual ~PhotoShopDelegate() = default;

    // The chosen tool: 1 drag, 2 select, 3 text, 4 line, 5 curve, 6 rectangle.
    virtual std::int32_t getCurrentPSEditStatus() = 0;
    virtual bool getisPSEditing() = 0;
    // Whether a one-finger drag scrolls the page (drag tool) or draws (the other tools).
    virtual void scrollCanMove() = 0;
    virtual void scrollCannotMove() = 0;
    // The tool bar's settings for new items.
    virtual ui::Color getPsDrawColor() = 0;
    virtual double getPsDrawLineWidth() = 0;
    virtual double getPSDrawTextSize() = 0;
    virtual std::int64_t getPSDrawTextType() = 0;
    virtual ui::Color getPSDrawTextBackColor() = 0;
    // Removes the selected items of the current page.
    virtual void deleteCurrentSelectedView() = 0;
    // Taps the tool bar's button n (a tool change as if the user had tapped it).
    virtual void setCurrentPSEditStatusTo(std::int32_t status) = 0;
    // The delegate a new text editor panel reports to.
    virtual std::shared_ptr<PSTextEditorViewDelegate> getPSTextEditorViewDelegate() = 0;
    // The item list of a page for a page image of that size.
    virtual std::shared_ptr<PSItemArray> getXmlDataImageArrayFromIndex(std::int64_t index, cg::Size imgSize) = 0;
    virtual void undoStep() = 0;
    virtual void redoStep() = 0;
    virtual void savePSInfo() = 0;
    // Deselects every item of the current page.
    virtual void unselectedPSInfo() = 0;
    virtual bool isViewFixedPSDelegate() = 0;
    // Applies the tool bar's colour and width to the selected items.
    virtual void changeSelectedImageColorAndWidthPS() = 0;
    // NO when items are selected and all of them are texts.
    virtual bool canShowLineWidthSelected() = 0;
    // The one drawing layer of the viewer, shared by its page canvases.
    virtual std::shared_ptr<PhotoShopLayer> getSimpleOnePSLayer() = 0;
};
