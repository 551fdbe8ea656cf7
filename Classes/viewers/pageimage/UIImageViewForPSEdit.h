#pragma once
// UIImageViewForPSEdit: the annotation canvas of one page. It holds the page image, the page's
// item list (the very list of the page's record, edited in place) and an undo list, and turns
// the one-finger touches the page view forwards to it into items and item edits according to
// the tool chosen in the tool bar: select (rubber band or a gesture on a selected item), text
// (opens the editor panel), line, curve and rectangle (drawn out under the finger). It draws
// nothing itself: the viewer's shared PhotoShopLayer, attached as a sublayer, draws the page.
//
// Coordinates: the canvas's bounds are the page image's size; p = min(W, H) / 600 scales
// handles and tolerances, lp = max(W, H) / 768 turns the tool bar's widths into canvas units.
//
// Every touch step runs under the item list's re-entrant lock (the list object's own), which
// the page view takes too. The move and lift-off steps of the drawing tools and of the band act
// on the element their touch-down appended, and only while it is still the list's last element;
// otherwise they do nothing.
//
// Main thread only. Build it with `make`; the viewer (psDelegate) is held weakly.

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"
#include "Classes/viewers/pageimage/PhotoShopLayer.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/View.h"

class PhotoShopDelegate;
class PSItemArray;
class PSTextShowLayer;
class PSUnitUndoRedo;

class UIImageViewForPSEdit : public ui::View, public PSDrawBaseViewDelegate, public PhotoShopLayerDelegate {
public:
    enum EditStatus : std::int32_t { Drag = 1, Select = 2, Text = 3, Line = 4, Curve = 5, Rectangle = 6 };

    // A canvas with an empty undo list (init).
    static std::shared_ptr<UIImageViewForPSEdit> make(const cg::Rect& frame = {});
    explicit UIImageViewForPSEdit(const cg::Rect& frame);  // use make

    // Attaches the drawing layer: origin (0, 0), speed 100, a sublayer of the canvas's layer.
    void setStatusForPsLayer(const std::shared_ptr<PhotoShopLayer>& layer);

    // The three steps of one gesture, forwarded by the page view with the current edit status.
    // The view's own touch handlers stay reachable beside these.
    using ui::View::touchesBegan;
    using ui::View::touchesMoved;
    using ui::View::touchesEnded;
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event, std::int32_t psEditStatus);
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event, std::int32_t psEditStatus);
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event, std::int32_t psEditStatus);
    // Touches reach the canvas only through the steps above.
    void touchesCancelled(const ui::TouchSet&, ui::Event*) override {}
    void drawRect(cg::Context&, const cg::Rect&) override {}

    // PSDrawBaseViewDelegate.
    cg::Rect getViewBounds() override { return bounds(); }
    double getSizeProportion() override;
    void setViewNeedDisplay() override;
    // PhotoShopLayerDelegate.
    std::shared_ptr<PSItemArray> getPSImageArray() override { return psImageArray_; }
    ui::ImagePtr getUIImageLast() override { return image_; }

    double linewidthproportion() const;
    // Deselects every item; redraws when one was selected.
    void unselectAllPSInfo();

    // The undo list: a new unit drops the undone tail; revert undoes a unit and flips it.
    void psUndoRedoArrayAddObject(const std::shared_ptr<PSUnitUndoRedo>& unit);
    void revert(const std::shared_ptr<PSUnitUndoRedo>& unit);
    // The undo and redo steps over the list (nothing when there is nothing to undo or redo).
    void undoStepForPS();
    void redoStepForPS();

    // Opens the editor panel on a text item (a double tap on a selected text).
    void openTextEditorForItem(const std::shared_ptr<PSTextShowLayer>& item);

    // ---------------------------------------------------------------- accessors
    const std::shared_ptr<PSItemArray>& psImageArray() const { return psImageArray_; }
    void setPsImageArray(std::shared_ptr<PSItemArray> items) { psImageArray_ = std::move(items); }
    std::shared_ptr<PhotoShopDelegate> psDelegate() const { return psDelegate_.lock(); }
    void setPsDelegate(std::weak_ptr<PhotoShopDelegate> delegate) { psDelegate_ = std::move(delegate); }
    const ui::ImagePtr& image() const { return image_; }
    void setImage(ui::ImagePtr image) { image_ = std::move(image); }
    const std::shared_ptr<PhotoShopLayer>& psLayer() const { return psLayer_; }
    const std::vector<std::shared_ptr<PSUnitUndoRedo>>& psUndoRedoArray() const { return psUndoRedoArray_; }
    std::int64_t currentUndoRedoIndex() const { return currentUndoRedoIndex_; }
    const ui::TouchSet& savedtouches() const { return savedtouches_; }
    const std::shared_ptr<PSDrawBaseView>& currentChangingView() const { return currentChangingView_; }

private:
    cg::Point locationOf(const ui::TouchSet& touches) const;
    cg::Size pageSize() const;
    // The element the current gesture appended, while it is still the list's last one.
    template <class Kind>
    std::shared_ptr<Kind> drawnElement() const;
    void redrawArea(const cg::Rect& rect);
    void unselectAllLocked();
    std::shared_ptr<ui::View> viewerView() const;
    void openTextEditorForNewText(cg::Point q);
    void finishDrawnItem(const std::shared_ptr<PSDrawBaseView>& item, bool keep, bool switchToSelect);
    static bool curveTakesPoint(cg::Point last, cg::Point q, double p);

    std::shared_ptr<PSItemArray> psImageArray_;
    std::weak_ptr<PhotoShopDelegate> psDelegate_;
    ui::ImagePtr image_;
    std::shared_ptr<PhotoShopLayer> psLayer_;
    std::vector<std::shared_ptr<PSUnitUndoRedo>> psUndoRedoArray_;
    std::int64_t currentUndoRedoIndex_ = -1;
    ui::TouchSet savedtouches_;
    std::shared_ptr<PSDrawBaseView> currentChangingView_;
    // The element the current gesture's touch-down appended (line, curve, rectangle or band).
    std::shared_ptr<PSDrawBaseView> drawing_;
};
