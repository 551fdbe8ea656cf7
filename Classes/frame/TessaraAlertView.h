#pragma once
// TessaraAlertView: the base of the application's own dialogs: a full-screen view with a dimmed
// backdrop and, in its middle, a rounded panel (dialogView, tag 9001) holding the caller's
// content view (containerView) and a row of equal-width buttons along its bottom. A button tap
// is reported to the delegate, then to onButtonTouchUpInside, with the button's index (its tag).
// By default the dialog is its own delegate and closes itself on any button.
//
// Keyboard: owners call keyboardWillShow / keyboardWillHide from their text field callbacks; only
// the counter's steps 0 -> 1 and 1 -> 0 move the panel (up by keyboardShowUpLength and back).
// Rotation: owners call willAnimateRotationToInterfaceOrientationForTessara, which re-centres the
// panel for the new screen and lifts it again while the keyboard is up.
//
// Lifecycle: created, configured (content, titles, delegate), shown once, closed once; after the
// close animation it is in no view. Main thread only. The delegate is held weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"
#include "platform/uikit/controllers/Orientation.h"

namespace ui {
class Button;
class Window;
}
class TessaraAlertView;

class TessaraAlertViewDelegate {
public:
    virtual ~TessaraAlertViewDelegate() = default;
    virtual void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) = 0;
};

class TessaraAlertView : public ui::View, public TessaraAlertViewDelegate {
public:
    static constexpr int kDialogViewTag = 9001;

    // frame = the parent's frame (parentView set) or the main screen bounds; one button "Close";
    // keyboard tops 20 (phone) and 88 (tablet).
    explicit TessaraAlertView(const std::shared_ptr<ui::View>& parentView = nullptr);
    ~TessaraAlertView() override;

    // Shows in the application delegate's main window.
    void show(ui::InterfaceOrientation orientation);
    void show(ui::InterfaceOrientation orientation, const std::shared_ptr<ui::Window>& window);
    void close();

    // The action of every button.
    void tessaradialogButtonTouchUpInside(ui::Button& button);
    // The dialog's own delegate implementation: closes it.
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    std::shared_ptr<ui::View> createContainerView();
    void addButtonsToView(ui::View& panel);

    void keyboardWillShow();
    void keyboardWillHide();
    void TransFormWhenKeyboardShow();
    double keyboardShowUpLength() const;
    void willAnimateRotationToInterfaceOrientationForTessara();
    void willAnimateRotationToInterfaceOrientationForCustom(ui::InterfaceOrientation orientation);
    void reSetTessaraViewFrame();
    void applyMotionEffects();

    // --- configuration and state
    std::uint64_t dialogInitTop() const { return dialogInitTop_; }
    std::int64_t keyBoardShowRetainCount() const { return keyBoardShowRetainCount_; }
    double dialogViewInitHeight() const { return dialogViewInitHeight_; }
    ui::InterfaceOrientation initOrientation() const { return initOrientation_; }
    const std::shared_ptr<ui::View>& parentView() const { return parentView_; }
    const std::shared_ptr<ui::View>& dialogView() const { return dialogView_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    void setContainerView(const std::shared_ptr<ui::View>& view) { containerView_ = view; }
    void setSubView(const std::shared_ptr<ui::View>& view) { setContainerView(view); }
    // nullptr when none; the dialog itself unless replaced.
    TessaraAlertViewDelegate* delegate() const;
    void setDelegate(std::weak_ptr<TessaraAlertViewDelegate> delegate);
    const std::vector<std::string>& buttonTitles() const { return buttonTitles_; }
    void setButtonTitles(std::vector<std::string> titles) { buttonTitles_ = std::move(titles); }
    bool useMotionEffects() const { return useMotionEffects_; }
    void setUseMotionEffects(bool on) { useMotionEffects_ = on; }
    double keyboardDefaultTopPhone = 20;
    double keyboardDefaultTopPad = 88;
    std::function<void(TessaraAlertView& dialog, std::int64_t buttonIndex)> onButtonTouchUpInside;

    // The shared layout values, set each time a panel is built.
    static double buttonHeight();
    static double separatorHeight();
    // The panel's border and separator grey, the gradient's stops.
    static ui::Color borderColor();
    static std::vector<ui::Color> gradientColors();

private:
    std::shared_ptr<ui::View> parentView_;
    std::shared_ptr<ui::View> dialogView_;
    std::shared_ptr<ui::View> containerView_;
    std::weak_ptr<TessaraAlertViewDelegate> delegate_;
    bool delegateIsSelf_ = true;
    std::vector<std::string> buttonTitles_{"Close"};
    bool useMotionEffects_ = false;
    std::uint64_t dialogInitTop_ = 0;
    std::int64_t keyBoardShowRetainCount_ = 0;
    double dialogViewInitHeight_ = 0;
    ui::InterfaceOrientation initOrientation_ = ui::InterfaceOrientation::Unknown;
};
