// What screens get from the controllers through the views: a tapped link in a text view opens
// through the application, and a form sheet keeps the keyboard up unless its controller lets
// resigning dismiss it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace testsupport {
namespace {

using ui::Keyboard;
using ui::TestInput;

class ScreenHooksTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        screen = make("Screen");
        show(screen);
    }
    std::shared_ptr<RecordingController> screen;
};

TEST_F(ScreenHooksTest, ATappedLinkOpens) {
    auto text = std::make_shared<ui::TextView>(cg::Rect{100, 100, 400, 100});
    text->setEditable(false);
    text->setDataDetectorTypes(ui::DataDetectorTypes::Link);
    text->setText("Help: https://example.com/help");
    screen->view()->addSubview(text);
    ui::ApplicationDriver::registerURLScheme("https");

    const auto& link = text->detectedLinks().at(0);
    cg::Rect caret = text->caretRectForPosition(link.range.location + 3);
    TestInput::tap(text, caret.center());
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs(),
              (std::vector<std::string>{"https://example.com/help"}));
}

// A form sheet, optionally letting resignation hide the keyboard.
class Sheet : public RecordingController {
public:
    Sheet(std::shared_ptr<CallLog> log, bool letsDismiss)
        : RecordingController("Sheet", std::move(log)), lets_(letsDismiss) {
        setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    }
    bool disablesAutomaticKeyboardDismissal() const override { return !lets_; }

private:
    bool lets_;
};

TEST_F(ScreenHooksTest, AFormSheetKeepsTheKeyboardUnlessItsControllerLetsItGo) {
    std::vector<std::string> notes;
    ns::ObserverToken hide(
        ns::NotificationCenter::defaultCenter(),
        ns::NotificationCenter::defaultCenter().addObserver(
            ui::KeyboardWillHideNotification, [&](const ns::Notification&) { notes.push_back("willHide"); }));
    for (bool letsDismiss : {false, true}) {
        SCOPED_TRACE(letsDismiss ? "lets dismiss" : "keeps");
        notes.clear();
        Keyboard::reset();
        auto sheet = std::make_shared<Sheet>(log, letsDismiss);
        screen->presentViewController(sheet, false);
        auto field = std::make_shared<ui::TextField>(cg::Rect{20, 20, 200, 30});
        sheet->view()->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        EXPECT_TRUE(Keyboard::isVisible());
        ASSERT_TRUE(field->resignFirstResponder());
        EXPECT_EQ(Keyboard::isVisible(), !letsDismiss);
        EXPECT_EQ(notes.size(), letsDismiss ? 1u : 0u);
        sheet->dismissViewController(false);  // the keyboard goes with the sheet
        EXPECT_FALSE(Keyboard::isVisible());
        EXPECT_EQ(notes.size(), 1u);
    }

    // A field still editing when its sheet goes takes the keyboard along too.
    Keyboard::reset();
    auto sheet = std::make_shared<Sheet>(log, false);
    screen->presentViewController(sheet, false);
    auto editing = std::make_shared<ui::TextField>(cg::Rect{20, 20, 200, 30});
    sheet->view()->addSubview(editing);
    ASSERT_TRUE(editing->becomeFirstResponder());
    sheet->dismissViewController(false);
    EXPECT_FALSE(editing->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());

    // Outside a form sheet resigning always hides it.
    notes.clear();
    auto field = std::make_shared<ui::TextField>(cg::Rect{20, 20, 200, 30});
    screen->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(notes, (std::vector<std::string>{"willHide"}));
}

}  // namespace
}  // namespace testsupport
