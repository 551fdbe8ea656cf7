#pragma once
// The image-and-text labels:
// - ScrollLabel: a scroll view around one single-line label; a text longer than the control
//   can be scrolled sideways.
// - ImageLabel: an image in a square box (imageSideLength; 0 takes the smaller side of the
//   working area at the first layout and keeps it) followed by a ScrollLabel; the working area
//   is the bounds inset by 2; nothing is laid out while the width or height is 0.
// - Image2Label: an ImageLabel whose text area is split into a title line above and the scroll
//   label below while the title is not empty.
// Each control lays its parts out again in updateMetrics. Make them with create(): the parts are
// added once the control is held by a shared_ptr. Main thread only.

#include <memory>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace ui {
class Label;
class ImageView;
}

class ScrollLabel : public ui::ScrollView {
public:
    ScrollLabel();
    static std::shared_ptr<ScrollLabel> create();
    ~ScrollLabel() override;

    void updateMetrics();
    void setFont(const ui::Font& font);
    ui::Font font() const;
    void setText(const std::string& text);
    std::string text() const;
    void setLabel(const std::shared_ptr<ui::Label>& label);
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void setFrame(const cg::Rect& frame) override;

private:
    std::shared_ptr<ui::Label> label_;
};

class ImageLabel : public ui::View {
public:
    ImageLabel();
    explicit ImageLabel(const cg::Rect& frame);
    ~ImageLabel() override;
    static std::shared_ptr<ImageLabel> create(const cg::Rect& frame = {});

    virtual void updateMetrics();
    void setImageView(const std::shared_ptr<ui::ImageView>& imageView);
    void setScrollLabel(const std::shared_ptr<ScrollLabel>& scrollLabel);
    void setImage(ui::ImagePtr image);
    ui::ImagePtr image() const;
    void setFont(const ui::Font& font);
    ui::Font font() const;
    void setText(const std::string& text);
    std::string text() const;
    void setFrame(const cg::Rect& frame) override;
    void setImageSideLength(double length);
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ScrollLabel>& scrollLabel() const { return scrollLabel_; }
    double imageSideLength() const { return imageSideLength_; }

protected:
    virtual void commonInit();

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ScrollLabel> scrollLabel_;
    double imageSideLength_ = 0;
    bool initialized_ = false;
};

class Image2Label : public ImageLabel {
public:
    Image2Label();
    explicit Image2Label(const cg::Rect& frame);
    ~Image2Label() override;
    static std::shared_ptr<Image2Label> create(const cg::Rect& frame = {});

    void updateMetrics() override;
    void setTitleLabel(const std::shared_ptr<ui::Label>& label);
    // Only sets the text; the split takes effect at the next layout.
    void setTitleText(const std::string& text);
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

protected:
    void commonInit() override;

private:
    std::shared_ptr<ui::Label> titleLabel_;
};
