/*
 * Lays out three controls that build on each other: a scrolling text, an image beside that text,
 * and the same with a title line. Setters hand the value to the part that owns it, and
 * updateMetrics turns the current sizes into frames. A new frame travels downwards: the outer
 * control places its scroll label, whose own setFrame then centres the text again. Fonts and texts
 * live in the inner label, so replacing a part also replaces what it showed.
 */
#include "Classes/frame/ImageLabel.h"

#include <algorithm>

#include "platform/graphics/Text.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

// ---------------------------------------------------------------- ScrollLabel

ScrollLabel::ScrollLabel() { setBackgroundColor(ui::Color::clear()); }

std::shared_ptr<ScrollLabel> ScrollLabel::create() {
    auto scroll = std::make_shared<ScrollLabel>();
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    scroll->setLabel(label);
    return scroll;
}

ScrollLabel::~ScrollLabel() { label_.reset(); }

// The content size is the size of the text, so a text wider than the frame can scroll. The label
// is centred vertically: a text 20 high in a frame 40 high starts at y 10, and a taller text gets
// a negative y and overhangs equally above and below.
void ScrollLabel::updateMetrics() {
    cg::Size size{0, 0};
    if (label_) size = ui::sizeWithFont(label_->text(), label_->font());
    setContentSize(size);
    if (label_) label_->setFrame({0, (frame().height() - size.height) / 2, size.width, size.height});
}

void ScrollLabel::setFont(const ui::Font& font) {
    if (label_) label_->setFont(font);
    updateMetrics();
}

ui::Font ScrollLabel::font() const { return label_ ? label_->font() : ui::Font::systemFont(17); }

void ScrollLabel::setText(const std::string& text) {
    if (label_) label_->setText(text);
    updateMetrics();
}

std::string ScrollLabel::text() const { return label_ ? label_->text() : std::string{}; }

void ScrollLabel::setLabel(const std::shared_ptr<ui::Label>& label) {
    // Setting the same label again must not take it out of the view and put it back.
    if (label_ == label) return;
    if (label_) label_->removeFromSuperview();
    label_ = label;
    updateMetrics();
    if (label_) addSubview(label_);
}

void ScrollLabel::setFrame(const cg::Rect& frame) {
    ui::ScrollView::setFrame(frame);
    // With an empty frame the last metrics stay; the next frame with both sides non-zero centres
    // the label again.
    if (frame.size.width != 0 && frame.size.height != 0) updateMetrics();
}

// ---------------------------------------------------------------- ImageLabel

ImageLabel::ImageLabel() = default;

// Sets the frame only; the image and text parts come from commonInit, which create calls
// afterwards.
ImageLabel::ImageLabel(const cg::Rect& frame) : ui::View(frame) {}

std::shared_ptr<ImageLabel> ImageLabel::create(const cg::Rect& frame) {
    auto label = std::make_shared<ImageLabel>(frame);
    label->commonInit();
    return label;
}

ImageLabel::~ImageLabel() {
    imageView_.reset();
    scrollLabel_.reset();
}

// initialized_ is still false while the parts go in, so their setters skip the layout and one pass
// at the end does it.
void ImageLabel::commonInit() {
    setImageView(std::make_shared<ui::ImageView>());
    setScrollLabel(ScrollLabel::create());
    initialized_ = true;
    updateMetrics();
}

void ImageLabel::updateMetrics() {
    const cg::Rect bounds = this->bounds();
    if (bounds.width() == 0 || bounds.height() == 0 || !imageView_ || !scrollLabel_) return;
    // Bounds of 100 by 44 give a working area of 96 by 40 at (2, 2).
    const cg::Rect work{bounds.origin.x + 2, bounds.origin.y + 2, bounds.width() - 4, bounds.height() - 4};
    // For 96 by 40 the side becomes 40 and is stored, so a later resize keeps it. Passing 0 to
    // setImageSideLength makes it derive again from the current size.
    if (imageSideLength_ <= 0) imageSideLength_ = std::min(work.size.width, work.size.height);

    const double boxW = imageSideLength_;
    const double boxH = work.size.height;
    cg::Rect imageRect{work.origin.x, work.origin.y, boxW, boxH};
    if (auto image = imageView_->image()) {
        const cg::Size size = image->size();
        double w = size.width, h = size.height;
        // Images are only shrunk, never enlarged. An 80 by 20 image in a 40 by 40 box has the
        // ratio min(0.5, 2) = 0.5 and becomes 40 by 10, placed 15 below the top of the box. The
        // tests for w and h above 0 keep the divisions valid.
        if ((w > boxW || h > boxH) && w > 0 && h > 0) {
            const double ratio = std::min(boxW / w, boxH / h);
            w *= ratio;
            h *= ratio;
        }
        imageRect = {work.origin.x + (boxW - w) / 2, work.origin.y + (boxH - h) / 2, w, h};
    }
    imageView_->setFrame(imageRect);
    // The text starts 2 points after the box: with side 40 in the 96 wide area, x is 44 and the
    // width 54.
    scrollLabel_->setFrame({work.origin.x + imageSideLength_ + 2, work.origin.y,
                            work.size.width - imageSideLength_ - 2, work.size.height});
}

void ImageLabel::setImageView(const std::shared_ptr<ui::ImageView>& imageView) {
    if (imageView_ == imageView) return;
    if (imageView_) imageView_->removeFromSuperview();
    imageView_ = imageView;
    if (imageView_) addSubview(imageView_);
    if (initialized_) updateMetrics();
}

void ImageLabel::setScrollLabel(const std::shared_ptr<ScrollLabel>& scrollLabel) {
    if (scrollLabel_ == scrollLabel) return;
    if (scrollLabel_) scrollLabel_->removeFromSuperview();
    scrollLabel_ = scrollLabel;
    if (scrollLabel_) addSubview(scrollLabel_);
    if (initialized_) updateMetrics();
}

void ImageLabel::setImage(ui::ImagePtr image) {
    if (imageView_) imageView_->setImage(std::move(image));
    // The image's frame depends on its size, so a new image needs a new layout.
    updateMetrics();
}

ui::ImagePtr ImageLabel::image() const { return imageView_ ? imageView_->image() : nullptr; }

void ImageLabel::setFont(const ui::Font& font) {
    // ScrollLabel measures itself again and its outer frame does not depend on the font, so no
    // layout is needed here.
    if (scrollLabel_) scrollLabel_->setFont(font);
}

ui::Font ImageLabel::font() const { return scrollLabel_ ? scrollLabel_->font() : ui::Font::systemFont(17); }

void ImageLabel::setText(const std::string& text) {
    if (scrollLabel_) scrollLabel_->setText(text);
}

std::string ImageLabel::text() const { return scrollLabel_ ? scrollLabel_->text() : std::string{}; }

void ImageLabel::setFrame(const cg::Rect& frame) {
    // The base call comes first because updateMetrics reads the new bounds.
    ui::View::setFrame(frame);
    updateMetrics();
}

void ImageLabel::setImageSideLength(double length) {
    imageSideLength_ = length;
    updateMetrics();
}

// ---------------------------------------------------------------- Image2Label

Image2Label::Image2Label() = default;

Image2Label::Image2Label(const cg::Rect& frame) : ImageLabel(frame) {}

std::shared_ptr<Image2Label> Image2Label::create(const cg::Rect& frame) {
    auto label = std::make_shared<Image2Label>(frame);
    label->commonInit();
    return label;
}

void Image2Label::commonInit() {
    // The base version ends with a virtual updateMetrics call that lands in this class while
    // titleLabel_ is still null, which is why that method tests for it.
    ImageLabel::commonInit();
    setTitleLabel(std::make_shared<ui::Label>());
}

Image2Label::~Image2Label() { titleLabel_.reset(); }

void Image2Label::updateMetrics() {
    // The base pass gives the scroll label the full text area again, so the halving below starts
    // from the whole height: 40 becomes 20 for the title and 20 for the text under it.
    ImageLabel::updateMetrics();
    if (!titleLabel_ || titleLabel_->text().empty()) return;
    // With empty bounds the base pass sets no frames, and halving the old one again would shrink
    // the text at each call.
    if (bounds().width() == 0 || bounds().height() == 0 || !scrollLabel()) return;
    const cg::Rect r = scrollLabel()->frame();
    titleLabel_->setFrame({r.origin.x, r.origin.y, r.size.width, r.size.height / 2});
    scrollLabel()->setFrame({r.origin.x, r.origin.y + r.size.height / 2, r.size.width, r.size.height / 2});
}

void Image2Label::setTitleLabel(const std::shared_ptr<ui::Label>& label) {
    if (titleLabel_ == label) return;
    if (titleLabel_) titleLabel_->removeFromSuperview();
    titleLabel_ = label;
    if (titleLabel_) addSubview(titleLabel_);
}

void Image2Label::setTitleText(const std::string& text) {
    if (titleLabel_) titleLabel_->setText(text);
}
