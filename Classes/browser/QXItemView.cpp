// One cover of the cover-flow strip.
#include "Classes/browser/QXItemView.h"

#include <algorithm>

QXItemView::QXItemView(const cg::Rect& frame) : ui::View(frame) {}

std::shared_ptr<QXItemView> QXItemView::create(const cg::Rect& frame) {
    auto cover = std::make_shared<QXItemView>(frame);
    cover->setOpaque(true);
    cover->setBackgroundColor(std::nullopt);
    cover->makeImageView();
    return cover;
}

void QXItemView::makeImageView() {
    imageView_ = std::make_shared<ui::ImageView>(frame());
    imageView_->setOpaque(true);
    addSubview(imageView_);
}

void QXItemView::setNumber(std::int64_t number) {
    number_ = number;
    horizontalPosition_ = static_cast<double>(number) * kCoverSpacing;
}

void QXItemView::setImage(const ui::ImagePtr& image, double originalImageHeight, double reflectionFraction) {
    imageView_->setImage(image);
    verticalPosition_ = originalImageHeight * reflectionFraction * 0.5;
    originalImageHeight_ = originalImageHeight;
    const cg::Size size = image ? image->size() : cg::Size{0, 0};
    // A cover already placed stands turned in 3-D: its size is set on its bounds, where the turn
    // does not distort it (its place follows from the strip's placement).
    if (layer()->transform().isIdentity()) {
        setFrame(cg::Rect{0, 0, size.width, size.height});
    } else {
        setBounds(cg::Rect{0, 0, size.width, size.height});
        imageView_->setFrame(cg::Rect{0, 0, size.width, size.height});
    }
}

void QXItemView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    if (imageView_) imageView_->setFrame(frame);
}

cg::Size QXItemView::calculateNewSize(cg::Size original, cg::Size boundingBox) {
    if (!(original.width > 0) || !(original.height > 0)) return boundingBox;
    const double ratio = std::min(boundingBox.width / original.width, boundingBox.height / original.height);
    return {original.width * ratio, original.height * ratio};
}
