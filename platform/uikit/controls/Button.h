#pragma once
// ui::Button: a control showing a title and/or an image on an optional background image, each
// set per control state, that reports taps through target-action (TouchUpInside).
//
// Per-state values: the value set for the exact current state (e.g. Highlighted|Selected) is
// used; when none was set, the Normal one. Title colours fall back further to the type's
// defaults: a system button draws its title in its tint colour (faded while highlighted, grey
// while disabled); a custom one in white. System buttons also draw their images as templates
// in that colour, unless the image says AlwaysOriginal.
//
// Layout: the content rect is the bounds inset by contentEdgeInsets; the image and the title
// (image first, then title) are placed side by side in it by the content alignments, then
// each moved in by its own edge insets (an element keeps its natural size, centred in what the
// insets leave, or shrinks to fit). The title is drawn by titleLabel and the image by
// imageView, subviews that the button keeps up to date; the background image and the glow of
// showsTouchWhenHighlighted are drawn by the button itself.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace ui {

enum class ButtonType {
    Custom,
    System,
    DetailDisclosure,
    InfoLight,
    InfoDark,
    ContactAdd,
    Close,
    RoundedRect = System
};

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    // A custom button with a frame.
    explicit Button(const cg::Rect& frame);
    ~Button() override;
    // The platform's buttonWithType: (zero frame; the glyph types come at 22 x 22).
    static std::shared_ptr<Button> make(ButtonType type);

    ButtonType buttonType() const { return type_; }

    // ---------------------------------------------------------------- per-state content
    void setTitle(const std::optional<std::string>& title, ControlState state);
    void setTitleColor(const std::optional<Color>& color, ControlState state);
    void setTitleShadowColor(const std::optional<Color>& color, ControlState state);
    void setImage(ImagePtr image, ControlState state);
    void setBackgroundImage(ImagePtr image, ControlState state);

    // With the fallback to Normal described above.
    std::optional<std::string> titleForState(ControlState state) const;
    std::optional<Color> titleColorForState(ControlState state) const;
    std::optional<Color> titleShadowColorForState(ControlState state) const;
    ImagePtr imageForState(ControlState state) const;
    ImagePtr backgroundImageForState(ControlState state) const;

    // For the current state(); currentTitleColor includes the type's defaults.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const;
    std::optional<Color> currentTitleShadowColor() const { return titleShadowColorForState(state()); }
    ImagePtr currentImage() const { return imageForState(state()); }
    ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

    // The label and image view the button draws its content with (made on first use).
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();

    // ---------------------------------------------------------------- layout and look
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(const EdgeInsets& insets);

    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on);
    // A custom button darkens its image while highlighted and fades it while disabled, unless
    // an image was set for that state or these are off.
    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool on);
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool on);
    bool reversesTitleShadowWhenHighlighted() const { return reversesShadow_; }
    void setReversesTitleShadowWhenHighlighted(bool on);

    virtual cg::Rect backgroundRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect contentRectForBounds(const cg::Rect& bounds) const;
    virtual cg::Rect titleRectForContentRect(const cg::Rect& contentRect) const;
    virtual cg::Rect imageRectForContentRect(const cg::Rect& contentRect) const;

    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    void drawRect(cg::Context& context, const cg::Rect& rect) override;
    void tintColorDidChange() override;

    // A button keeps one-finger single taps from the recognizers around it.
    bool preventsGestureRecognizer(const GestureRecognizer& recognizer) const override;

protected:
    void stateDidChange() override;

private:
    template <class T>
    static std::optional<T> lookup(const std::map<ControlState, T>& m, ControlState state);
    // Pushes the current title, colours and image into the subviews.
    void updateContent();
    void placeContent(const cg::Rect& contentRect, cg::Rect* imageRect, cg::Rect* titleRect) const;
    cg::Size titleSize() const;
    cg::Size imageSize() const;
    bool isGlyphType() const;
    void drawGlyph(cg::Context& context) const;

    ButtonType type_;
    std::map<ControlState, std::optional<std::string>> titles_;
    std::map<ControlState, std::optional<Color>> titleColors_;
    std::map<ControlState, std::optional<Color>> shadowColors_;
    std::map<ControlState, ImagePtr> images_;
    std::map<ControlState, ImagePtr> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool showsTouch_ = false;
    bool adjustsWhenHighlighted_ = true;
    bool adjustsWhenDisabled_ = true;
    bool reversesShadow_ = false;
    bool shadowFlipped_ = false;  // the title's shadow offset is reversed now
};

}  // namespace ui
