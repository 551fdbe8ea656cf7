#pragma once
// QXSpindralView: the cover-flow strip. A row of large covers in perspective: the selected cover
// faces the user in the middle, the others stand turned away to the left and to the right, each
// with its faded mirror image below. A horizontal drag scrolls the row and the selection follows;
// a tap on a side cover brings it to the middle; a tap on the middle cover is a click; a finger
// held 0.7 s is a long tap. The strip knows nothing of files: a data source gives the image of
// each cover by index (at once or later, through setImage), and a delegate hears of selection
// changes, clicks and long taps.
//
// At most seven cover views exist (the selected index and three on each side, the window), reused
// while scrolling. Each cover is a layer of the scroll view's layer, placed in 3-D: side covers are
// turned 1.4 rad about the vertical axis, pushed 990 points out and back to depth -2590, the
// selected one at -910, all seen through the scroll view layer's perspective (m34 = -1/900). The
// strip's bounds start at its frame origin, so the scroll view, made with the strip's frame,
// covers it exactly and the positions below are in those coordinates.
//
// Main thread only. Made with create() and held by std::shared_ptr; the data source and the
// delegate are held weakly.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "Classes/browser/QXItemView.h"
#include "platform/uikit/View.h"

class QXSpindralView;
namespace ui {
class Layer;
class ScrollView;
}  // namespace ui

class QXSpindralViewDataSource {
public:
    virtual ~QXSpindralViewDataSource() = default;
    // The strip needs the image of a cover: answered through setImage, at once or later.
    virtual void spindralViewRequestImageForIndex(QXSpindralView& strip, std::int64_t index) = 0;
    // The placeholder a cover shows until its image comes.
    virtual ui::ImagePtr defaultImage() = 0;
};

class QXSpindralViewDelegate {
public:
    virtual ~QXSpindralViewDelegate() = default;
    // A touch sequence ended with another selected index than it began with.
    virtual void spindralViewSelectionDidChange(QXSpindralView& strip, std::int64_t index) {
        (void)strip, (void)index;
    }
    // A single tap ended without changing the selection and without a long tap.
    virtual void spindralViewClickItem(QXSpindralView& strip, std::int64_t index) { (void)strip, (void)index; }
    // The long-tap delay passed (the index of the selected cover, wherever the finger is).
    virtual void spindralViewDidLongTapItem(QXSpindralView& strip, std::int64_t index) { (void)strip, (void)index; }
};

class QXSpindralView : public ui::View {
public:
    static constexpr double kCoverSpacing = QXItemView::kCoverSpacing;
    static constexpr double kSideOffset = 990;
    static constexpr double kSideAngle = 1.4;
    static constexpr double kSelectedDepth = -910;
    static constexpr double kSideDepth = -2590;
    static constexpr double kEyeDistance = 900;
    static constexpr double kReflectionFraction = 0.85;
    static constexpr std::int64_t kWindowRadius = 3;
    // Content offset moved per point of finger movement.
    static constexpr double kDragGain = 3.0 / 1.5;
    static constexpr double kLongTapDelay = 0.7;
    static constexpr double kLongTapTolerance = 15;
    // What the strip keeps of its covers' images (with their reflections) at the most: the window's
    // and about as many again (a picture's cover, 984 points long with its reflection, is about
    // 5 MB). Past it the covers farthest from the selection let theirs go; a cover that comes into
    // the window again asks the data source anew.
    static constexpr std::uint64_t kCoverImagesBytes = 64ull << 20;

    // initWithFrame: then the initial state.
    static std::shared_ptr<QXSpindralView> create(const cg::Rect& frame);
    explicit QXSpindralView(const cg::Rect& frame);
    ~QXSpindralView() override;

    void setDataSource(const std::weak_ptr<QXSpindralViewDataSource>& dataSource) { dataSource_ = dataSource; }
    void setViewDelegate(const std::weak_ptr<QXSpindralViewDelegate>& delegate) { viewDelegate_ = delegate; }

    // The number of covers: the content size follows, and the first selection is cover 0.
    void setNumberOfImages(std::int64_t count);
    std::int64_t numberOfImages() const { return numberOfImages_; }
    // The placeholder (kept with its reflection) and its height without it.
    void setDefaultImage(const ui::ImagePtr& image);
    // The image of a cover: kept with its reflection for the index (within kCoverImagesBytes);
    // shown at once when the cover is in the window. A null image is ignored.
    void setImage(const ui::ImagePtr& image, std::int64_t index);
    // Selects the cover: the window follows, reusing covers that leave it.
    void setSelectedCover(std::int64_t index);
    // The content offset of the selected cover.
    void centerOnSelectedCover(bool animated);
    void setBounds(const cg::Rect& bounds) override;

    // ---- state (read by the browser and the tests)
    // The selected index; 0 before the first selection.
    std::int64_t selectedIndex() const;
    bool hasSelection() const { return selectedCoverView_ != nullptr; }
    std::int64_t lowerVisibleCover() const { return lowerVisibleCover_; }
    std::int64_t upperVisibleCover() const { return upperVisibleCover_; }
    const std::map<std::int64_t, std::shared_ptr<QXItemView>>& onscreenCovers() const { return onscreenCovers_; }
    std::size_t offscreenCoverCount() const { return offscreenCovers_.size(); }
    bool hasImageForIndex(std::int64_t index) const { return coverImages_.count(index) != 0; }
    // The bytes of the covers' images kept (4 a pixel), and another budget than kCoverImagesBytes
    // (tests).
    std::uint64_t keptCoverImageBytes() const { return coverImagesBytes_; }
    void setCoverImagesBudgetForTesting(std::uint64_t bytes) { coverImagesBudget_ = bytes; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    cg::Transform3D leftTransform() const { return leftTransform_; }
    cg::Transform3D rightTransform() const { return rightTransform_; }
    bool longTapPending() const;

    // Touches: drag, taps and the long tap.
    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;

    // The long tap, when its delay passed.
    void longTapDeteceted();

private:
    void setUpInitialState();
    std::shared_ptr<QXItemView> coverForIndex(std::int64_t index);
    void updateCoverImage(const std::shared_ptr<QXItemView>& cover);
    void layoutCover(const std::shared_ptr<QXItemView>& cover, std::int64_t selected, bool animated);
    void layoutCovers(std::int64_t selected, std::int64_t from, std::int64_t to);
    // The onscreen cover whose image view's layer is the layer hit at the point (strip
    // coordinates); null when none.
    std::shared_ptr<QXItemView> findCoverOnscreen(cg::Point point) const;
    // Takes, records, updates and adds a cover for the index.
    std::shared_ptr<QXItemView> takeCover(std::int64_t index);
    void retireCover(const std::shared_ptr<QXItemView>& cover);
    // Lets the kept images farthest from the selection go (never `keep`'s) until they fit.
    void letFarCoverImagesGo(std::int64_t keep);
    void scheduleLongTap();
    void cancelLongTap();

    std::weak_ptr<QXSpindralViewDataSource> dataSource_;
    std::weak_ptr<QXSpindralViewDelegate> viewDelegate_;
    ui::ImagePtr defaultImage_;
    double defaultImageHeight_ = 0;
    std::int64_t numberOfImages_ = 0;
    std::map<std::int64_t, ui::ImagePtr> coverImages_;
    std::map<std::int64_t, float> coverImageHeights_;
    std::map<std::int64_t, std::uint64_t> coverImageBytes_;
    std::uint64_t coverImagesBytes_ = 0;
    std::uint64_t coverImagesBudget_ = kCoverImagesBytes;
    std::int64_t selectionForImages_ = 0;
    std::map<std::int64_t, std::shared_ptr<QXItemView>> onscreenCovers_;
    std::set<std::shared_ptr<QXItemView>> offscreenCovers_;
    std::int64_t lowerVisibleCover_ = -1;
    std::int64_t upperVisibleCover_ = -1;
    std::shared_ptr<QXItemView> selectedCoverView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    cg::Transform3D leftTransform_;
    cg::Transform3D rightTransform_;
    double halfScreenWidth_ = 0;
    double halfScreenHeight_ = 0;

    bool isDraggingACover_ = false;
    double startPosition_ = 0;
    std::int64_t beginningCover_ = 0;
    bool isSingleTap_ = false;
    bool longTapConsumed_ = false;
    cg::Point startPointMemoForLongth_;
};
