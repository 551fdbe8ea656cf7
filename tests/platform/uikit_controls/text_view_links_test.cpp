// Detected links in a read-only text view: found in the text, hit by a tap on their words and
// handed to the opener, unless the delegate keeps them; no link reacts while editing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/platform/uikit_controls/InputFixture.h"

namespace uitest {
namespace {

using ui::TestInput;

std::vector<std::string>& opened() {
    static std::vector<std::string> urls;
    return urls;
}

bool recordOpen(const std::string& url) {
    opened().push_back(url);
    return true;
}

class LinkDelegate : public ui::TextViewDelegate {
public:
    std::vector<std::string> asked;
    bool allow = true;
    bool textViewShouldInteractWithURL(ui::TextView&, const std::string& url, ns::Range range) override {
        asked.push_back(url + " @" + std::to_string(range.location));
        return allow;
    }
};

class TextViewLinksTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        opened().clear();
        ui::TextView::setURLOpener(&recordOpen);
        text = std::make_shared<ui::TextView>(cg::Rect{0, 0, 300, 200});
        text->setEditable(false);
        text->setDataDetectorTypes(ui::DataDetectorTypes::All);
        text->setText("Docs: https://example.com/help\nCall 03-1234-5678 now");
        text->setDelegate(delegate);
        root->addSubview(text);
    }
    void TearDown() override {
        ui::TextView::setURLOpener(nullptr);
        InputTest::TearDown();
        ui::Keyboard::reset();
    }
    // The middle of a link's first character box.
    cg::Point pointIn(const ns::DataDetectorMatch& link) const {
        cg::Rect a = text->caretRectForPosition(link.range.location);
        cg::Rect b = text->caretRectForPosition(link.range.location + 1);
        return {(a.minX() + b.minX()) / 2, a.midY()};
    }

    std::shared_ptr<ui::TextView> text;
    std::shared_ptr<LinkDelegate> delegate = std::make_shared<LinkDelegate>();
};

TEST_F(TextViewLinksTest, ATappedLinkIsHandedOver) {
    const auto& links = text->detectedLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, "https://example.com/help");
    EXPECT_EQ(links[1].url, "tel:0312345678");

    TestInput::tap(text, pointIn(links[1]));
    TestInput::wait(0.5);
    TestInput::tap(text, pointIn(links[0]));
    EXPECT_EQ(delegate->asked,
              (std::vector<std::string>{"tel:0312345678 @36", "https://example.com/help @6"}));
    EXPECT_EQ(opened(), (std::vector<std::string>{"tel:0312345678", "https://example.com/help"}));
    // Plain words are no link.
    EXPECT_FALSE(text->linkAtPoint(pointIn({0, {0, 4}, "Docs", ""})));
    EXPECT_FALSE(text->isFirstResponder());
}

TEST_F(TextViewLinksTest, TheDelegateCanKeepALinkAndEditingTextHasNone) {
    delegate->allow = false;
    TestInput::tap(text, pointIn(text->detectedLinks()[0]));
    EXPECT_EQ(delegate->asked.size(), 1u);
    EXPECT_TRUE(opened().empty());

    // Changing the text finds the links again.
    text->setText("no links here");
    EXPECT_TRUE(text->detectedLinks().empty());
    text->setText("see www.example.org");
    ASSERT_EQ(text->detectedLinks().size(), 1u);

    // An editable text view takes the tap for editing.
    delegate->allow = true;
    text->setEditable(true);
    TestInput::tap(text, pointIn(text->detectedLinks()[0]));
    EXPECT_TRUE(text->isFirstResponder());
    EXPECT_TRUE(opened().empty());

    // Without detector types nothing is detected.
    text->setEditable(false);
    text->setDataDetectorTypes(ui::DataDetectorTypes::None);
    EXPECT_TRUE(text->detectedLinks().empty());
}

TEST_F(TextViewLinksTest, ALinkBrokenInsideItsAddressIsHitOnBothLines) {
    // The address does not fit after "Details: " and breaks after its "//". Cut after "exa", the
    // text would still fit on one line: the caret is placed in the layout of the whole text.
    const ui::Font font = ui::Font::systemFont(26);
    text->setFrame({0, 0, 591, 200});
    text->setFont(font);
    text->setText("Maintenance tonight. Details: https://status.example/notice or call us");
    const auto& links = text->detectedLinks();
    ASSERT_EQ(links.size(), 1u);
    const ns::DataDetectorMatch link = links[0];
    const cg::Rect start = text->caretRectForPosition(link.range.location);
    const cg::Rect secondLine = text->caretRectForPosition(link.range.location + 8);  // after "https://"
    const cg::Rect end = text->caretRectForPosition(link.range.end());
    ASSERT_GT(secondLine.minY(), start.minY());
    EXPECT_EQ(end.minY(), secondLine.minY());
    // The caret after the address stands after all of its second line's part.
    EXPECT_NEAR(end.minX() - secondLine.minX(), ui::sizeWithFont("status.example/notice", font).width, 1.0);

    // The blank right of "https://" is no part of the link; the address's last letter is.
    const double firstLineEnd = start.minX() + ui::sizeWithFont("https://", font).width;
    EXPECT_FALSE(text->linkAtPoint({firstLineEnd + 20, start.midY()}));
    TestInput::tap(text, {end.minX() - 4, end.midY()});
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://status.example/notice"}));
}

}  // namespace
}  // namespace uitest
