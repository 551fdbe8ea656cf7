#pragma once
// PhotoShopLayer: the drawing layer of the annotation canvas. It draws the page image at its own
// size and then every item of the canvas's item list in list order (the rubber band included),
// with round line caps. Items that tell where they paint and cannot touch the context's clip
// are skipped, so a partial redraw costs what lies under its area. The text item being typed in the editor panel is held here
// (currentEditingTextShowView) but not drawn: it enters the list when the editor saves.
//
// Redraw requests are collected until the next drawing: a partial one (an item being drawn out)
// adds its rectangle to the pending area, a whole one marks the whole layer.
//
// Main thread only. The delegate (the canvas it is attached to) is held weakly.

#include <memory>
#include <optional>

#include "platform/graphics/Image.h"
#include "platform/uikit/Layer.h"

class PSItemArray;
class PSTextShowLayer;

class PhotoShopLayerDelegate {
public:
    virtual ~PhotoShopLayerDelegate() = default;
    virtual std::shared_ptr<PSItemArray> getPSImageArray() = 0;
    virtual ui::ImagePtr getUIImageLast() = 0;
};

class PhotoShopLayer : public ui::Layer {
public:
    // The factory (`layer`).
    static std::shared_ptr<PhotoShopLayer> layer() { return std::make_shared<PhotoShopLayer>(); }

    void drawInContext(cg::Context& context) override;

    // Asks for a redraw of the whole layer or of one area of it.
    void redrawAll();
    void redrawInRect(const cg::Rect& rect);
    // What is asked to be redrawn since the last drawing: the whole layer, or the union of the
    // partial areas (nullopt: nothing).
    bool wholeRedrawPending() const { return wholeRedrawPending_; }
    const std::optional<cg::Rect>& pendingRedrawRect() const { return pendingRedrawRect_; }

    std::shared_ptr<PhotoShopLayerDelegate> psldelegate() const { return psldelegate_.lock(); }
    void setPsldelegate(std::weak_ptr<PhotoShopLayerDelegate> delegate) { psldelegate_ = std::move(delegate); }
    const std::shared_ptr<PSTextShowLayer>& currentEditingTextShowView() const { return currentEditingTextShowView_; }
    void setCurrentEditingTextShowView(std::shared_ptr<PSTextShowLayer> item) {
        currentEditingTextShowView_ = std::move(item);
    }

private:
    std::weak_ptr<PhotoShopLayerDelegate> psldelegate_;
    std::shared_ptr<PSTextShowLayer> currentEditingTextShowView_;
    bool wholeRedrawPending_ = false;
    std::optional<cg::Rect> pendingRedrawRect_;
};
