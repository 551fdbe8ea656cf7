#pragma once
// ImageThumbView: the strip of page thumbnails along the bottom of the page viewer. One
// thumbnail per page in a horizontally scrolling row on a half-transparent black band; the
// current page is framed in orange and scrolled into view when it changes; a tap on a
// thumbnail is reported so the viewer can move there.
//
// The thumbnails are page views in thumbnail mode (ImageScrollView), only those in view
// exist; the others are recycled as the row scrolls. Every thumbnail has the size found at the
// first layout (thumbnail 0 fitted into 80 x 80 points, or 80 x 80), kept for the strip's life.
// A thumbnail is refreshed when the download notification of its page arrives:
// "NotificationImageDidDownloadAtIndex" redisplays visible thumbnails of that page that have
// no image yet, "kNotificationImageDidDownloadAtIndex2" every visible thumbnail of that page.
// The notifications may come from any thread; the work is done on the main thread.
//
// Main thread only otherwise. Build it with `make`; the data sources and the delegate are
// held weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/ImageScrollView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/ScrollView.h"

class ImageThumbView;
class TilingViewDataSource;

// Both operations are required.
class ImageThumbViewDataSource {
public:
    virtual ~ImageThumbViewDataSource() = default;
    virtual std::uint64_t thumbCountForImageThumbView(ImageThumbView& view) = 0;
    // Called on the main thread only.
    virtual PageObject thumbAtIndex(std::uint64_t index, ImageThumbView& view) = 0;
};

class ImageThumbViewDelegate {
public:
    virtual ~ImageThumbViewDelegate() = default;
    virtual void imageThumbViewThumbTappedAtIndex(ImageThumbView& view, std::uint64_t index) {
        (void)view;
        (void)index;
    }
    // "DidScroll", "gotSingleTap", "gotDoubleTap", "gotTwoFingerTap".
    virtual void imageThumbViewDidAction(ImageThumbView& view, const std::string& action) {
        (void)view;
        (void)action;
    }
    // Asked at every layout: the strip sits above the annotation tool bar while it shows.
    virtual bool isPsEditBarViewHidden() = 0;
};

class ImageThumbView : public ui::View, public ui::ScrollViewDelegate, public ImageScrollViewActionDelegate {
public:
    static constexpr double kThumbBox = 80;
    static constexpr double kSpacing = 6;
    static constexpr double kToolBarHeight = 48;
    static constexpr double kNotchedBottomInset = 34;
    static constexpr double kIndicatorDuration = 0.35;
    static constexpr const char* kImageDidDownloadNotification = "NotificationImageDidDownloadAtIndex";
    static constexpr const char* kImageDidDownloadNotification2 = "kNotificationImageDidDownloadAtIndex2";

    // initWithFrame: the background, the row, the indicator and the two observers.
    static std::shared_ptr<ImageThumbView> make(const cg::Rect& frame = {});
    explicit ImageThumbView(const cg::Rect& frame);  // use make
    ~ImageThumbView() override;

    // A size fitted into the 80-point box keeping its aspect; (0, 0) for an empty size.
    static cg::Size thumbSizeOfImageSize(cg::Size size);
    void updateThumbSizeIfNeeded();
    void updateLayout();
    void tileThumbs();
    void setSelectedIndex(std::uint64_t index);
    void indicateSelectedThumb();
    void makeVisibleSelectedThumb();
    cg::Rect frameForThumbAtIndex(std::uint64_t index) const;
    cg::Rect indicatorFrameForThumbAtIndex(std::uint64_t index) const;
    std::uint64_t thumbCount();
    PageObject thumbAtIndex(std::uint64_t index);
    bool isDisplayingThumbForIndex(std::uint64_t index) const;
    std::shared_ptr<ImageScrollView> dequeueRecycledThumb();
    void configureThumb(const std::shared_ptr<ImageScrollView>& thumb, std::uint64_t index);
    // Redisplays the visible thumbnails of the page that have no image yet.
    void updateThumbAtIndex(std::uint64_t index);

    // ScrollViewDelegate (the row).
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // ImageScrollViewActionDelegate (the thumbnails).
    void viewGotSingleTapAtPoint(ImageScrollView& view, cg::Point tapPoint) override;
    void viewGotDoubleTapAtPoint(ImageScrollView& view, cg::Point tapPoint) override;
    void viewGotTwoFingerTapAtPoint(ImageScrollView& view, cg::Point tapPoint) override;
    std::optional<std::string> gotSlideInfoFromPageNo(std::int64_t) override { return std::nullopt; }
    bool isMoving() override { return isMoving_; }

    // ---------------------------------------------------------------- accessors
    std::shared_ptr<ImageThumbViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<ImageThumbViewDataSource> d) { dataSource_ = std::move(d); }
    std::shared_ptr<TilingViewDataSource> tilingViewDataSource() const { return tilingViewDataSource_.lock(); }
    void setTilingViewDataSource(std::weak_ptr<TilingViewDataSource> d) { tilingViewDataSource_ = std::move(d); }
    std::shared_ptr<ImageThumbViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImageThumbViewDelegate> d) { delegate_ = std::move(d); }
    std::uint64_t selectedIndex() const { return selectedIndex_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& indicatorView() const { return indicatorView_; }
    const std::vector<std::shared_ptr<ImageScrollView>>& recycledThumbs() const { return recycledThumbs_; }
    const std::vector<std::shared_ptr<ImageScrollView>>& visibleThumbs() const { return visibleThumbs_; }
    double thumbWidth() const { return thumbWidth_; }
    double thumbHeight() const { return thumbHeight_; }

private:
    void buildSubviews();
    void redisplayVisibleThumbs(std::uint64_t index, bool onlyWithoutImage);
    void reportAction(const std::string& action);

    std::weak_ptr<ImageThumbViewDataSource> dataSource_;
    std::weak_ptr<TilingViewDataSource> tilingViewDataSource_;
    std::weak_ptr<ImageThumbViewDelegate> delegate_;
    std::uint64_t selectedIndex_ = 0;
    bool isMoving_ = false;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> indicatorView_;
    std::vector<std::shared_ptr<ImageScrollView>> recycledThumbs_;
    std::vector<std::shared_ptr<ImageScrollView>> visibleThumbs_;
    double thumbWidth_ = 0;
    double thumbHeight_ = 0;
    ns::ObserverToken downloadObserver_;
    ns::ObserverToken downloadObserver2_;
};
