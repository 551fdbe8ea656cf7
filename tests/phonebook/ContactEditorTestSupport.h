#pragma once
// The contact editor against the emulator signed in as ann: opening a listed contact's editor,
// the stored children of a contact, the writes sent, alerts, taps on the form and its toolbar,
// and record markup for seeded contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Classes/phonebook/CustomPhoneBookTextView.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/phonebook/PhoneBookTestSupport.h"

namespace phonetest {

// A small photo as a record stores it: JPEG in 76-column Base64 with CR LF.
inline std::string photoText() {
    auto image = ui::Image::render(cg::Size(120, 60), 1.0, true, [](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::rgba(0.1, 0.5, 0.2, 1));
        ctx.fillRect(cg::Rect(0, 0, 120, 60));
    });
    return stringEncodedWithBase64(*image->jpegData(0.5));
}

// The text as record markup: a carriage return is written as a character reference, since an
// XML reader turns a raw CR LF into LF.
inline std::string markup(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') {
            out += "&#13;";
        } else {
            out += c;
        }
    }
    return out;
}

class ContactEditorFlows : public PhoneBookScreenTest {
protected:
    void TearDown() override {
        server_->server().setRequestListener(nullptr);
        requestCancelFlag.store(false);
        CurrentNetworkStatus::setDebug(false);
        PhoneBookScreenTest::TearDown();
    }
    static std::shared_ptr<PhoneBookEditController> topEditor() {
        return std::dynamic_pointer_cast<PhoneBookEditController>(ui::ScreenInspector::topViewController());
    }
    // A contact "Sato" listed, the phone book shown, and its editor opened on a desktop (an
    // attached keyboard, which covers nothing of the form).
    std::shared_ptr<PhoneBookEditController> openSatoWithAnAttachedKeyboard() {
        addContact("Sato", "さとう");
        show();
        enter();
        auto editor = openContact("Sato");
        if (editor) ui::Keyboard::setHardwareKeyboard(true);
        return editor;
    }
    // The editor of a listed contact, opened by tapping its row.
    std::shared_ptr<PhoneBookEditController> openContact(const std::string& sei) {
        const auto names = contactNames();
        const auto at = std::find(names.begin(), names.end(), sei);
        EXPECT_NE(at, names.end()) << sei;
        if (at == names.end()) return nullptr;
        screen->didSelectRowAtIndexPath(*screen->listTableView(), {0, static_cast<long>(at - names.begin())});
        EXPECT_TRUE(waitUntil([] { return topEditor() != nullptr; }));
        settle();
        return topEditor();
    }
    // The stored text of one child of a contact on the server.
    std::optional<std::string> stored(const std::string& key, const std::string& name) const {
        const auto xml = records_->contactXml("ACME", key);
        if (!xml) return std::nullopt;
        const auto open = xml->find("<" + name + " ");
        const auto openEnd = open == std::string::npos ? open : xml->find('>', open);
        if (openEnd == std::string::npos) return std::nullopt;
        if ((*xml)[openEnd - 1] == '/') return std::string();
        const auto close = xml->find("</" + name + ">", openEnd);
        return xml->substr(openEnd + 1, close - openEnd - 1);
    }
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& line : requestLines()) {
            if (line.rfind("GET ", 0) != 0) out.push_back(line);
        }
        return out;
    }
    static std::string alertText() {
        const auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->title + " / " + alert->message : std::string("(none)");
    }
    static std::string L(const char* key) { return ns::localizedString(key); }
    static std::shared_ptr<ui::TextField> lineField(PhoneBookEditController& editor, int field) {
        return std::dynamic_pointer_cast<ui::TextField>(editor.inputControl(field));
    }
    static std::shared_ptr<CustomPhoneBookTextView> growingField(PhoneBookEditController& editor, int field) {
        return std::dynamic_pointer_cast<CustomPhoneBookTextView>(editor.inputControl(field));
    }
    // Scrolls the form so that the view shows, then taps it (at a point of its own).
    static void tapInForm(PhoneBookEditController& editor, const std::shared_ptr<ui::View>& view,
                          std::optional<cg::Point> point = std::nullopt) {
        const cg::Rect inForm = view->convertRectToView(view->bounds(), editor.mainScroll().get());
        editor.mainScroll()->setContentOffset(cg::Point(0, std::max(0.0, inForm.minY() - 100)));
        if (point) {
            ui::TestInput::tap(view, *point);
        } else {
            ui::TestInput::tap(view);
        }
        settle();
    }
    // The keyboard to a field, then the text typed.
    static bool typeIntoField(PhoneBookEditController& editor, int field, const std::string& text) {
        tapInForm(editor, editor.inputControl(field));
        return editor.inputControl(field)->isFirstResponder() && ui::TestInput::typeText(text);
    }
    // A tap on a toolbar item, where the bar shows it.
    static void tapItem(PhoneBookEditController& editor, const std::shared_ptr<ui::BarButtonItem>& item) {
        editor.toolbar()->layoutIfNeeded();
        const cg::Rect frame = editor.toolbar()->frameForItem(*item);
        ASSERT_GT(frame.width(), 0);
        ui::TestInput::tap(editor.toolbar(), cg::Point(frame.midX(), frame.midY()));
        settle();
    }
    std::string addGroupOf(const std::string& name, int range, const std::string& target = "") {
        return records_->addGroup("ACME", emu::RecordSeed{"ann", child("groupName", name) +
                                                                     child("shareRange", std::to_string(range), "integer") +
                                                                     (target.empty() ? "" : child("shareTarget1", target))});
    }
};

}  // namespace phonetest
