// The contact editor driven as a user would, against the emulator signed in as ann: opening a
// contact from its row, the form's fields, rows and frames, typing with the limits and the
// return chain, the growing fields, the access modes, cancel with its question, saving new and
// changed contacts with every result, the card photo's text kept or cleared, and the contact's
// share range with its group. The form is rendered to PNGs under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <chrono>

#include <condition_variable>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneBookEditRules.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/phonebook/ContactEditorTestSupport.h"
#include "tests/support/CaptionGap.h"
#include "tests/support/PersonsClick.h"

namespace {

using phonetest::child;
using phonetest::ContactEditorFlows;
using phonetest::markup;
using phonetest::photoText;
using phonetest::ScopedLanguage;
using Lines = std::vector<std::string>;
using namespace phonebook;

TEST_F(ContactEditorFlows, TheFormOfASeededContact) {
    const std::string photo = photoText();
    addContact("Sato", "さとう",
               child("name_mei", "Ken") + child("phonenumber1", "03-1111") + child("image", markup(photo)));
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->phoneBookIndex(), editor->phoneInfoOriginal()->keyid().value_or("?"));
    EXPECT_EQ(editor->titleItem()->title(), L("word_phone_edit"));
    EXPECT_FALSE(editor->titleItem()->isEnabled());
    EXPECT_TRUE(editor->saveItem()->isEnabled());
    ASSERT_EQ(editor->photoItems().size(), 4u);
    for (const auto& item : editor->photoItems()) {
        EXPECT_TRUE(item->isEnabled());
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::Control>(item->customView())->isEnabled());
    }
    EXPECT_EQ(editor->inputText(kFirstName), "Sato");
    EXPECT_EQ(editor->inputText(kLastName), "Ken");
    EXPECT_EQ(editor->inputText(kPhone1), "03-1111");

    // Frames of the form.
    EXPECT_EQ(editor->toolbar()->frame(), cg::Rect(0, 0, 540, 40));
    EXPECT_EQ(editor->mainScroll()->frame(), cg::Rect(0, 40, 540, 580));
    EXPECT_EQ(editor->cardPicBtn()->frame(), cg::Rect(0, 90, 540, 300));
    EXPECT_EQ(editor->inputControl(kFirstName)->frame(), cg::Rect(165, 402, 290, 30));
    EXPECT_EQ(editor->inputControl(kPhone3)->frame(), cg::Rect(165, 652, 290, 30));
    EXPECT_EQ(editor->inputControl(kMail1)->frame().origin, cg::Point(160, 695));
    // Personal range: no permission row. The table is as tall as its rows, the content 250 more.
    EXPECT_TRUE(editor->permissionBtn()->isHidden());
    EXPECT_EQ(editor->editTableView()->numberOfRowsInSection(0), 21);
    double rows = 0;
    for (long row = 0; row < 21; ++row) rows += editor->getheightForRowAtIndexPath({0, row});
    EXPECT_EQ(editor->editTableView()->frame().height(), rows);
    EXPECT_EQ(editor->mainScroll()->contentSize().height, rows + 250);
    // Each growing field's row is its height + 13; the postal code sits 19 below mail 3.
    const auto mail3 = editor->inputControl(kMail3)->frame();
    EXPECT_EQ(editor->getheightForRowAtIndexPath({0, 10}), mail3.height() + 13);
    EXPECT_EQ(editor->inputControl(kPostalCode)->frame().minY(), mail3.maxY() + 19);

    // The seeded photo shows (once decoded), padded to the card.
    ASSERT_TRUE(waitUntil([&] { return editor->cardImage() != nullptr; }));
    EXPECT_EQ(editor->cardImage()->pixelWidth(), 120);
    ASSERT_TRUE(editor->cardPicBtn()->image());
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelWidth(), 120);
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelHeight(), 67);  // 66.67 rounded up
    snapshot(*window, "contact_editor_change.png");

    // Nothing changed: Cancel closes at once.
    editor->cancelAction();
    settle();
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_FALSE(topEditor());
}

// The pictures fitToCard pads while one lives, with the thread that padded each.
class CardFittingLog {
public:
    CardFittingLog() {
        phonebook::setCardFittingObserverForTesting([this](const ui::Image& image) {
            std::lock_guard guard(lock_);
            fitted_.emplace_back(&image, std::this_thread::get_id());
        });
    }
    ~CardFittingLog() { phonebook::setCardFittingObserverForTesting({}); }
    CardFittingLog(const CardFittingLog&) = delete;
    CardFittingLog& operator=(const CardFittingLog&) = delete;
    // The threads that padded the picture.
    std::vector<std::thread::id> threadsOf(const ui::Image* image) const {
        std::lock_guard guard(lock_);
        std::vector<std::thread::id> out;
        for (const auto& [picture, thread] : fitted_)
            if (picture == image) out.push_back(thread);
        return out;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<const ui::Image*, std::thread::id>> fitted_;
};

// The contact's photo is decoded and padded to the card off the main thread (a camera's photo is
// many megapixels): the form is built with the placeholder card, which the padded photo replaces
// when it comes; the main thread pads nothing of the photo.
TEST_F(ContactEditorFlows, TheCardShowsThePlaceholderUntilThePhotoIsDecodedAndPaddedOffTheMainThread) {
    CardFittingLog fittings;
    auto item = std::make_shared<PhoneBookItem>();
    item->setImage(photoText());
    auto editor = PhoneBookEditController::initWithPhoneBookItem(item);
    editor->view();
    EXPECT_FALSE(editor->cardImage());
    ASSERT_TRUE(editor->cardPicBtn()->image());
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelWidth(), 540) << "the placeholder card";
    ASSERT_TRUE(waitUntil([&] { return editor->cardImage() != nullptr; }));
    EXPECT_EQ(editor->cardImage()->pixelWidth(), 120);
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelWidth(), 120);
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelHeight(), 67);
    EXPECT_FALSE(editor->cardImageChanged()) << "the stored photo is no change";
    const auto padders = fittings.threadsOf(editor->cardImage().get());
    ASSERT_EQ(padders.size(), 1u) << "the photo is padded once";
    EXPECT_NE(padders.front(), std::this_thread::get_id()) << "the photo was padded on the main thread";
}

// An editor closed while its photo is still being fitted on the worker is freed at once: the
// worker holds no reference to it, and the photo that comes later goes nowhere.
TEST_F(ContactEditorFlows, AnEditorClosedWhileItsPhotoIsFittedIsFreedAndGivenNothing) {
    std::mutex gate;
    std::condition_variable changed;
    bool fitting = false, release = false;
    // The worker's fitting is held; the main thread's (the placeholder card's) is not.
    phonebook::setCardFittingObserverForTesting([&](const ui::Image&) {
        if (ns::RunLoop::isMainThread()) return;
        std::unique_lock held(gate);
        fitting = true;
        changed.notify_all();
        changed.wait_for(held, std::chrono::seconds(60), [&] { return release; });
    });
    auto item = std::make_shared<PhoneBookItem>();
    item->setImage(photoText());
    auto editor = PhoneBookEditController::initWithPhoneBookItem(item);
    editor->view();
    {
        std::unique_lock held(gate);
        ASSERT_TRUE(changed.wait_for(held, std::chrono::seconds(60), [&] { return fitting; })) << "the photo was not fitted";
    }
    std::weak_ptr<PhoneBookEditController> closed = editor;
    editor.reset();
    const bool freed = closed.expired();
    {
        std::lock_guard held(gate);
        release = true;
        changed.notify_all();
    }
    // The worker's answer, if any, is served on the main thread before the observer goes.
    settle();
    phonebook::setCardFittingObserverForTesting({});
    EXPECT_TRUE(freed) << "the photo's worker keeps the closed editor alive";
}

TEST_F(ContactEditorFlows, CancelAsksAfterAChangeAndSendsNothing) {
    addContact("Sato", "さとう", child("phonenumber1", "03-1111"));
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    server_->server().clearRequests();
    ASSERT_TRUE(typeIntoField(*editor, kPhone1, "9"));
    EXPECT_EQ(editor->inputText(kPhone1), "03-11119");
    EXPECT_TRUE(editor->isContentsChanged());
    tapItem(*editor, editor->cancelItem());
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, L("menu_file_edit"));
    EXPECT_EQ(alert->message, L("message_question_editing_phone_destory"));
    EXPECT_EQ(alert->buttonTitles(), (Lines{L("alert_cancel"), L("button_destory")}));
    // Keep editing: the input stays.
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_cancel")));
    settle();
    ASSERT_EQ(topEditor(), editor);
    EXPECT_EQ(editor->inputText(kPhone1), "03-11119");
    editor->cancelAction();
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("button_destory")));
    settle();
    EXPECT_FALSE(topEditor());
    EXPECT_TRUE(writes().empty());
}

TEST_F(ContactEditorFlows, TheChangeTestCountsMemoPhotoPermissionAndDepartment) {
    const std::string key = addContact("Sato", "さとう", child("shareTarget1", sales_), "ann", 1);
    show();
    enter();
    struct Case {
        const char* what;
        std::function<void(PhoneBookEditController&)> change;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"nothing", [](PhoneBookEditController&) {}, false},
        {"the memo", [](PhoneBookEditController& e) { e.setInputText(kMemo, "call back"); }, true},
        {"the photo", [](PhoneBookEditController& e) { e.setCardImage(nullptr); }, true},
        {"the switch on and off",
         [](PhoneBookEditController& e) {
             for (bool on : {true, false}) {
                 e.permissionBtn()->setOn(on);
                 e.shareRange()->permissionClick(*e.permissionBtn());
             }
         },
         false},
        {"the switch", [](PhoneBookEditController& e) {
             e.permissionBtn()->setOn(true);
             e.shareRange()->permissionClick(*e.permissionBtn());
         },
         true},
        {"the department alone", [](PhoneBookEditController& e) { e.shareRange()->selectArrayResult({"none"}); }, true},
        {"the range", [](PhoneBookEditController& e) { e.segControl()->setSelectedSegmentIndex(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = openContact("Sato");
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->phoneInfo()->keyid(), key);
        c.change(*editor);
        EXPECT_EQ(editor->isContentsChanged(), c.changed);
        editor->alertViewTag(0, 0);
        settle();
        ASSERT_FALSE(topEditor());
    }
}

TEST_F(ContactEditorFlows, TypingLimitsReturnChainAndGrowingFields) {
    addContact("Sato", "さとう");
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    // A paste beyond the limit keeps what fits; an emoji at the cut stays whole.
    editor->setInputText(kFirstName, "");
    ASSERT_TRUE(typeIntoField(*editor, kFirstName, ""));
    ASSERT_TRUE(ui::TestInput::paste(std::string(40, 'x')));
    EXPECT_EQ(editor->inputText(kFirstName), std::string(30, 'x'));
    ASSERT_TRUE(ui::TestInput::typeText("y"));
    EXPECT_EQ(editor->inputText(kFirstName), std::string(30, 'x'));
    editor->setInputText(kCompany, std::string(63, 'c'));
    ASSERT_TRUE(typeIntoField(*editor, kCompany, ""));
    ASSERT_TRUE(ui::TestInput::paste("\xF0\x9F\x98\x80!"));
    EXPECT_EQ(editor->inputText(kCompany), std::string(63, 'c'));

    // Return: first name -> second name; mail 3 -> postal code without a line break; the address
    // takes line breaks.
    ASSERT_TRUE(typeIntoField(*editor, kFirstName, ""));
    ASSERT_TRUE(ui::TestInput::pressReturn());
    EXPECT_TRUE(editor->inputControl(kLastName)->isFirstResponder());
    ASSERT_TRUE(typeIntoField(*editor, kMail3, "a@example.com"));
    ASSERT_TRUE(ui::TestInput::pressReturn());
    EXPECT_TRUE(editor->inputControl(kPostalCode)->isFirstResponder());
    EXPECT_EQ(editor->inputText(kMail3), "a@example.com");

    // A taller address moves the fields below it by as much, and nothing above it.
    const double mail1 = editor->inputControl(kMail1)->frame().minY();
    const auto address = editor->inputControl(kAddress)->frame();
    const double company = editor->inputControl(kCompany)->frame().minY();
    const double memo = editor->inputControl(kMemo)->frame().minY();
    ASSERT_TRUE(typeIntoField(*editor, kAddress, "1-2 Chiyoda"));
    ASSERT_TRUE(ui::TestInput::pressReturn());
    ASSERT_TRUE(ui::TestInput::typeText("Tokyo"));
    EXPECT_EQ(editor->inputText(kAddress), "1-2 Chiyoda\nTokyo");
    const double grown = editor->inputControl(kAddress)->frame().height() - address.height();
    EXPECT_GT(grown, 10);
    EXPECT_EQ(editor->inputControl(kMail1)->frame().minY(), mail1);
    EXPECT_EQ(editor->inputControl(kAddress)->frame().minY(), address.minY());
    EXPECT_DOUBLE_EQ(editor->inputControl(kCompany)->frame().minY(), company + grown);
    EXPECT_DOUBLE_EQ(editor->inputControl(kMemo)->frame().minY(), memo + grown);
    EXPECT_DOUBLE_EQ(editor->getheightForRowAtIndexPath({0, 12}), editor->inputControl(kAddress)->frame().height() + 13);
    // The field was scrolled above the keyboard: its bottom at most 288 below the visible top.
    const auto frame = editor->inputControl(kAddress)->frame();
    EXPECT_LE(frame.maxY() - editor->mainScroll()->contentOffset().y, 288 + 1);
    EXPECT_GT(editor->mainScroll()->contentOffset().y, 0);
    ASSERT_TRUE(typeIntoField(*editor, kMemo, "first\nsecond\nthird"));
    settle();
    snapshot(*window, "contact_editor_grown.png");
    editor->alertViewTag(0, 0);
    settle();
}

// On a desktop (an attached keyboard covers nothing) a clicked field stays where it is, so the
// next click lands in the field the person aims at; a field that takes the keyboard outside the
// form's visible part (by Return) is still scrolled into view.
TEST_F(ContactEditorFlows, WithAnAttachedKeyboardAClickedFieldStaysWhereItIs) {
    auto editor = openSatoWithAnAttachedKeyboard();
    ASSERT_TRUE(editor);
    for (int field : {kPhone2, kPostalCode, kCompany}) {
        SCOPED_TRACE(field);
        // The field well down in the visible form, below what an on-screen keyboard leaves.
        const auto control = editor->inputControl(field);
        const double top = control->convertRectToView(control->bounds(), editor->mainScroll().get()).minY();
        editor->mainScroll()->setContentOffset(cg::Point(0, std::max(0.0, top - 400)));
        settle();
        const cg::Point before = editor->mainScroll()->contentOffset();
        ui::TestInput::tap(control);
        settle();
        EXPECT_TRUE(control->isFirstResponder());
        EXPECT_EQ(editor->mainScroll()->contentOffset(), before) << "the form did not move under the pointer";
    }
    // Return from the postal code field moves the keyboard to the address, out of view below.
    editor->mainScroll()->setContentOffset(cg::Point(0, 0));
    settle();
    editor->inputControl(kPostalCode)->becomeFirstResponder();
    settle();
    ASSERT_TRUE(ui::TestInput::pressReturn());
    settle();
    const auto address = editor->inputControl(kAddress);
    ASSERT_TRUE(address->isFirstResponder());
    const double visibleBottom = editor->mainScroll()->contentOffset().y + editor->mainScroll()->bounds().height();
    EXPECT_LE(address->frame().maxY(), visibleBottom + 1) << "scrolled into view";
    ui::Keyboard::setHardwareKeyboard(false);
    editor->alertViewTag(0, 0);
    settle();
}

// Filled with the mouse as a person fills it on a desktop: each click (the button held 60 to
// 150 ms, 0.3 s after the last key; the form's scroll view holds its content's touches for
// 0.15 s) moves the caret to the field clicked, a growing name field or a line field, before the
// next key.
TEST_F(ContactEditorFlows, EachKeyAfterAClickLandsInTheClickedField) {
    auto editor = openSatoWithAnAttachedKeyboard();
    ASSERT_TRUE(editor);
    const std::pair<int, const char*> clicks[] = {{kFirstName, "Ta"}, {kLastName, "Ta"}, {kPhone1, "03"},
                                                  {kFirstName, "naka"}, {kPhone1, "-1234"}, {kLastName, "ro"}};
    // A field taking the caret puts it after its text.
    std::map<int, std::string> expected;
    for (const auto& [field, typed] : clicks) expected[field] = editor->inputText(field);
    std::size_t n = 0;
    for (const auto& [field, typed] : clicks) {
        const double held = testsupport::kPersonsHeldSeconds[n++ % std::size(testsupport::kPersonsHeldSeconds)];
        SCOPED_TRACE(std::string(typed) + " after a click held " + std::to_string(held) + " s");
        testsupport::personsClick(editor->inputControl(field), held);
        EXPECT_TRUE(editor->inputControl(field)->isFirstResponder());
        ASSERT_TRUE(ui::TestInput::typeText(typed));
        expected[field] += typed;
    }
    for (const auto& [field, text] : expected) EXPECT_EQ(editor->inputText(field), text) << field;
    EXPECT_EQ(expected[kPhone1], "03-1234");
    ui::Keyboard::setHardwareKeyboard(false);
    editor->alertViewTag(0, 0);
    settle();
}

// A click anywhere on a field's row takes that field: on its caption, on the field, and in the
// room right of it up to the row's end; the keys that follow land in it.
TEST_F(ContactEditorFlows, AClickAnywhereOnAFieldsRowTakesThatField) {
    auto editor = openSatoWithAnAttachedKeyboard();
    ASSERT_TRUE(editor);
    const auto scroll = editor->mainScroll();
    for (int field : {kFirstName, kLastName, kPhone1, kMail1, kAddress}) {
        const auto control = editor->inputControl(field);
        ASSERT_TRUE(control);
        const cg::Rect frame = control->convertRectToView(control->bounds(), scroll.get());
        scroll->setContentOffset(cg::Point(0, std::max(0.0, frame.minY() - 200)));
        settle();
        const double y = frame.midY();
        for (const double x : {30.0, frame.minX() + 4, frame.midX(), frame.maxX() + 20, scroll->bounds().width() - 20}) {
            SCOPED_TRACE("field " + std::to_string(field) + " clicked at x " + std::to_string(x));
            // Another field has the caret first.
            editor->inputControl(field == kFirstName ? kLastName : kFirstName)->becomeFirstResponder();
            settle();
            const std::string before = editor->inputText(field);
            ui::TestInput::wait(0.3);
            auto touch = ui::TestInput::touchDown(scroll, cg::Point(x, y));
            ui::TestInput::wait(0.1);
            ui::TestInput::touchUp(touch);
            settle();
            EXPECT_TRUE(control->isFirstResponder());
            ASSERT_TRUE(ui::TestInput::typeText("7"));
            EXPECT_EQ(editor->inputText(field), before + "7");
        }
    }
    ui::Keyboard::setHardwareKeyboard(false);
    editor->alertViewTag(0, 0);
    settle();
}

TEST_F(ContactEditorFlows, SavesAChangedContactByPutKeepingItsPhotoText) {
    const std::string photo = photoText();
    const std::string key =
        addContact("Sato", "さとう", child("phonenumber1", "03-1111") + child("image", markup(photo)));
    show();
    enter();
    manager_->setCurrentGroupIndex(1);
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    server_->server().clearRequests();
    editor->setInputText(kPhone1, "03-2222");
    editor->setInputText(kPostalCode, "  123\t");
    tapItem(*editor, editor->saveItem());
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    ASSERT_TRUE(waitUntil([this] { return requestLines().size() >= 3; }));
    settle();
    EXPECT_EQ(requestLines(), (Lines{"PUT /PHONEBOOK/" + key, "GET /PHONEBOOKGROUP", "GET /PHONEBOOK"}));
    EXPECT_EQ(manager_->currentGroupIndex(), 0);
    EXPECT_EQ(phone_->overlayTexts, Lines{L("word_saving")});
    EXPECT_EQ(stored(key, "phonenumber1"), "03-2222");
    EXPECT_EQ(stored(key, "mailnumber"), "123");
    // The photo travels back byte for byte.
    EXPECT_EQ(stored(key, "image"), markup(photo));
}

TEST_F(ContactEditorFlows, ANewContactFromTheSheetsIsPostedAndListed) {
    addGroup("Friends");  // the phone book offers a new contact once groups are read
    show();
    enter();
    auto config = commonAppDelegate::config();
    ui::TestInput::tap(screen->buttonNewContact());
    settle();
    ASSERT_TRUE(ui::ScreenInspector::tapButton(config->shareRangePerson()));
    ASSERT_TRUE(waitUntil([] { return topEditor() != nullptr; }));
    settle();
    auto editor = topEditor();
    EXPECT_EQ(editor->phoneBookIndex(), "-1");
    EXPECT_FALSE(editor->segControl()->isEnabled());
    EXPECT_EQ(editor->authLabel()->text(), config->shareRangePerson());
    EXPECT_EQ(editor->editTableView()->numberOfRowsInSection(0), 21);
    EXPECT_TRUE(editor->inputText(kFirstName).empty());
    ASSERT_TRUE(editor->cardPicBtn()->image());
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelWidth(), 540);  // the placeholder card
    snapshot(*window, "contact_editor_new.png");

    // No name: refused before any overlay or request, the family name takes the keyboard.
    server_->server().clearRequests();
    const int shown = phone_->shown.load();
    editor->saveAction();
    settle();
    EXPECT_EQ(alertText(), L("menu_file_edit") + " / " + L("message_please_input_full_name"));
    EXPECT_EQ(phone_->shown.load(), shown);
    EXPECT_TRUE(requestLines().empty());
    EXPECT_TRUE(editor->inputControl(kFirstName)->isFirstResponder());
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    settle();

    // A given name alone suffices.
    ASSERT_TRUE(typeIntoField(*editor, kLastName, "Hanako"));
    ASSERT_TRUE(typeIntoField(*editor, kReading, "hanako"));
    tapItem(*editor, editor->saveItem());
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    ASSERT_TRUE(waitUntil([this] { return screen->dataArray().size() == 1; }));
    settle();
    ASSERT_EQ(writes(), Lines{"POST /PHONEBOOK/"});
    const auto keys = records_->contactKeys("ACME");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(stored(keys[0], "name_mei"), "Hanako");
    EXPECT_EQ(stored(keys[0], "image"), "");  // no photo: no text
    EXPECT_EQ(stored(keys[0], "kanaIndex"), std::to_string(CalendarDataManager::getKanaIndexFromString("hanako")));
    // Listed under its tab (the letter tabs of an English interface: H).
    ASSERT_EQ(screen->dataArray().size(), 1u);
    EXPECT_EQ(screen->dataArray()[0]->kanaIndex() / 100,
              CalendarDataManager::getKanaIndexFromStringForEnglish("hanako") / 100);
}

TEST_F(ContactEditorFlows, EveryResultOfTheSaveWithPairedOverlays) {
    const std::string key = addContact("Sato", "さとう");
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    struct Case {
        const char* what;
        std::function<void()> force;
        std::string alert;
    };
    const std::vector<Case> cases = {
        {"26", [this] {
             server_->server().setFault("/PHONEBOOK/", emu::Fault{400, "<Error><Code>InvalidArgument</Code></Error>"});
         },
         L("message_error_bad_requst_400") + " / "},
        {"27", [this] { server_->server().setFault("/PHONEBOOK/", emu::Fault{400, "<Error><Code>Other</Code></Error>"}); },
         L("message_network_error_ex_css") + " / "},
        {"19", [this] { server_->server().setFault("/PHONEBOOK/", emu::Fault{500, ""}); },
         L("warning") + " / " + L("update_phonebook_failed")},
        {"3", [] { CurrentNetworkStatus::setDebug(true); }, L("Network Error") + " / " + L("Can't connect to network.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScreenInspector::clearAlertLog();
        c.force();
        editor->setInputText(kPostalCode, " \t456 ");
        editor->saveAction();
        settle();
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_TRUE(overlayDone());
        // Trimmed in the field also after a failure.
        EXPECT_EQ(editor->inputText(kPostalCode), "456");
        if (ui::ScreenInspector::currentAlert()) {
            ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
        }
        settle();
        // The editor stays with the user's input.
        EXPECT_EQ(topEditor(), editor);
        server_->server().clearFaults();
        server_->server().setRequestListener(nullptr);
        requestCancelFlag.store(false);
        CurrentNetworkStatus::setDebug(false);
    }
    EXPECT_EQ(stored(key, "mailnumber").value_or(""), "");
    editor->saveAction();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    EXPECT_EQ(stored(key, "mailnumber"), "456");
}

// A server that takes the save and holds it unanswered (the request time an hour): the overlay
// offers its Cancel, which ends the save at once. The person is told once that the change may or
// may not have reached the server, the editor stays open with what was typed and nothing is
// reported as saved, the book is read again, and the server's late answer changes nothing; Save
// then saves.
TEST_F(ContactEditorFlows, TheOverlaysCancelEndsASaveTheServerHoldsAndKeepsTheEditor) {
    const std::string key = addContact("Sato", "さとう", child("phonenumber1", "03-1111"));
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    editor->setInputText(kPhone1, "03-2222");
    const auto held = cancelHeldWrite("PUT", "/PHONEBOOK/", [&] { tapItem(*editor, editor->saveItem()); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the save offers no Cancel of its own";
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && OverlayWait::liveCount() == 0; }));
    settle();
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(alertsSince(held).empty()) << "said before the server's answer told";
    EXPECT_EQ(requestsSince(held), (Lines{"GET /PHONEBOOKGROUP", "GET /PHONEBOOK"})) << "the book was not read again";
    EXPECT_EQ(topEditor(), editor) << "the editor was closed";
    EXPECT_EQ(editor->inputText(kPhone1), "03-2222");

    // Save again before the server's answer: refused and said, nothing sent.
    server_->server().clearRequests();
    tapItem(*editor, editor->saveItem());
    settle();
    EXPECT_EQ(alertsSince(held), Lines{OverlayWrite::awaitedText() + " / "});
    EXPECT_NE(alertsSince(held).back().find("Sato"), std::string::npos) << "the refusal does not name what is awaited";
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    settle();
    for (const auto& r : server_->server().requests()) EXPECT_NE(r.method, "PUT") << "saved a second time";
    EXPECT_EQ(topEditor(), editor);

    // The late answer: the server has the change; said, and the editor closes as on a save.
    ASSERT_TRUE(answerLate(held));
    ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(stored(key, "phonenumber1"), "03-2222");
    EXPECT_EQ(alertsSince(held).back(), writeMadeLine());
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    for (const auto& r : server_->server().requests()) EXPECT_NE(r.method, "PUT") << "saved a second time";
}

// While a stopped save's outcome is awaited, only a write that could make the same thing again
// waits for it: the same contact's Save is refused (said, naming it; the editor stays) and a write
// naming no target too (it may change anything), while a write to another contact (as its editor
// or the book's delete names it) and one of another kind go. Once the outcome is learned every one
// goes (here: the server refused the stopped save late, and the editor's Save again saves).
TEST_F(ContactEditorFlows, AStoppedSaveHoldsBackOnlyTheWritesToItsOwnRecord) {
    const std::string sato = addContact("Sato", "さとう", child("phonenumber1", "03-1111"));
    const std::string tanaka = addContact("Tanaka", "たなか", child("phonenumber1", "06-1111"));
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    ui::ScreenInspector::clearAlertLog();
    editor->setInputText(kPhone1, "03-2222");
    // Refused late (a 500): the editor stays for its Save again once that is known.
    const auto held = cancelHeldWrite("PUT", "/PHONEBOOK/", [&] { tapItem(*editor, editor->saveItem()); }, 500);
    ASSERT_EQ(held.cancels, 1);
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && OverlayWait::liveCount() == 0; }));
    settle();

    // Sato's editor, a phone number typed and saved: whether the save went (the server holding
    // the number) or was refused (said, naming Sato; nothing sent, the editor open with what was
    // typed).
    auto saveSato = [&] {
        const std::string phone = "09-1001";
        editor->setInputText(kPhone1, phone);
        server_->server().clearRequests();
        const std::size_t alerts = ui::ScreenInspector::presentedAlerts().size();
        tapItem(*editor, editor->saveItem());
        const auto closed = [&] { return !editor->presentingViewController(); };
        if (!waitUntil([&] { return closed() || ui::ScreenInspector::presentedAlerts().size() > alerts; })) return false;
        if (closed()) return waitUntil([this] { return overlayDone(); }) && stored(sato, "phonenumber1") == phone;
        settle();
        const auto said = ui::ScreenInspector::presentedAlerts().back().info;
        EXPECT_EQ(said.title, OverlayWrite::awaitedText({phonebook::contactWriteTarget(sato)}));
        EXPECT_NE(said.title.find("Sato"), std::string::npos) << "the refusal does not name what is awaited";
        EXPECT_TRUE(writes().empty()) << "sent while refused";
        EXPECT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
        settle();
        EXPECT_EQ(topEditor(), editor);
        EXPECT_EQ(editor->inputText(kPhone1), phone);
        return false;
    };
    // A write made here, with the targets its screen names for it.
    auto writeHere = [](std::vector<std::string> targets) {
        bool ran = false;
        const bool done = OverlayWrite::here([&] { ran = true; }, {.targets = std::move(targets)});
        if (!ran) {
            settle();
            EXPECT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok"))) << "refused unsaid";
            settle();
        }
        EXPECT_EQ(done, ran);
        return ran;
    };
    struct Row {
        const char* what;
        std::function<bool(bool awaited)> write;
        bool waits;  // for the stopped save while its outcome is awaited
    };
    const Row rows[] = {
        {"the same contact (its editor's Save again)", [&](bool) { return saveSato(); }, true},
        {"another contact", [&](bool) { return writeHere({phonebook::contactWriteTarget(tanaka)}); }, false},
        {"another kind (a folder)", [&](bool) { return writeHere({"/FILE/Notes/Minutes"}); }, false},
        {"a write naming no target", [&](bool) { return writeHere({}); }, true},
    };
    for (const bool awaited : {true, false}) {
        SCOPED_TRACE(awaited ? "outcome awaited" : "outcome learned");
        if (!awaited) {
            // The late answer: the server refused Sato's first change; said as not made.
            ASSERT_TRUE(answerLate(held));
            ASSERT_TRUE(waitUntil([&] { return !alertsSince(held).empty() && alertsSince(held).back() == writeNotMadeLine(); }));
            EXPECT_EQ(stored(sato, "phonenumber1"), "03-1111");
            settle();
            ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
            settle();
        }
        EXPECT_EQ(OverlayWrite::outcomeAwaited(), awaited);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            EXPECT_EQ(row.write(awaited), !(awaited && row.waits));
        }
    }
}

// The wait for a stopped save's outcome is bounded: a server that holds the save past
// kOutcomeAwaitedAtMostSeconds (the clock flies while the client is idle; the request time far
// above it) has it said as unknown then, the book read again, and the next save goes; the late
// answer that comes after says nothing more.
TEST_F(ContactEditorFlows, AStoppedSaveUnansweredPastTheBoundIsSaidUnknownAndWritesGoAgain) {
    const std::string key = addContact("Sato", "さとう", child("phonenumber1", "03-1111"));
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    datatest::ScopedRequestTime longWait(100 * OverlayWrite::kOutcomeAwaitedAtMostSeconds);
    ASSERT_TRUE(longWait.set());
    auto clock = std::make_shared<ns::ManualClock>(ns::now(), true);
    ns::ScopedClock scopedClock(clock);
    const double stoppedAt = ns::now();
    ui::ScreenInspector::clearAlertLog();
    editor->setInputText(kPhone1, "03-2222");
    const auto held = cancelHeldWrite("PUT", "/PHONEBOOK/", [&] { tapItem(*editor, editor->saveItem()); });
    ASSERT_EQ(held.cancels, 1);
    ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_GE(ns::now() - stoppedAt, OverlayWrite::kOutcomeAwaitedAtMostSeconds);
    EXPECT_EQ(alertsSince(held), Lines{datatest::writeUnknownLine()});
    EXPECT_FALSE(held.answered->load());
    EXPECT_FALSE(OverlayWrite::outcomeAwaited());
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
    settle();
    EXPECT_EQ(topEditor(), editor) << "the editor was closed";

    // The late answer: nothing more said.
    ASSERT_TRUE(answerLate(held));
    settle();
    EXPECT_EQ(alertsSince(held), Lines{datatest::writeUnknownLine()});
    EXPECT_EQ(stored(key, "phonenumber1"), "03-2222");
    // The next save goes.
    server_->server().clearFaults();
    server_->server().clearRequests();
    tapItem(*editor, editor->saveItem());
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    EXPECT_EQ(alertsSince(held), Lines{datatest::writeUnknownLine()});
}

// A new contact whose save the server answers after the Cancel: refused late (a 500), said as
// not made, and only then is the editor's Save offered; made late, said as made, and the editor
// closes as on a save (nothing offered that would make it a second time). Either way the book
// holds the contact once. A Save again meanwhile is refused, and its refusal is read before the
// outcome is said: said over it, the outcome's close took the refusal for the editor, and the
// editor stayed to make the contact a second time.
TEST_F(ContactEditorFlows, AStoppedNewContactIsSaidAsTheServerAnsweredLateAndMadeOnce) {
    struct Case {
        const char* what;
        int lateStatus;  // 0: the route's own answer (made)
        bool refusalUp;  // a Save again refused, its alert still up when the answer comes
    };
    const Case cases[] = {{"refused late", 500, false},
                          {"made late", 0, false},
                          {"made late, a Save again's refusal up", 0, true},
                          {"refused late, a Save again's refusal up", 500, true}};
    addGroup("Friends");  // the phone book offers a new contact once groups are read
    show();
    enter();
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string first = "Hanako" + std::to_string(++round);
        const std::size_t before = records_->contactKeys("ACME").size();
        ui::TestInput::tap(screen->buttonNewContact());
        settle();
        ASSERT_TRUE(ui::ScreenInspector::tapButton(commonAppDelegate::config()->shareRangePerson()));
        ASSERT_TRUE(waitUntil([] { return topEditor() != nullptr; }));
        settle();
        auto editor = topEditor();
        ASSERT_TRUE(editor);
        editor->setInputText(kLastName, "Suzuki");
        editor->setInputText(kFirstName, first);
        ui::ScreenInspector::clearAlertLog();
        const auto held =
            cancelHeldWrite("POST", "/PHONEBOOK/", [&] { tapItem(*editor, editor->saveItem()); }, c.lateStatus);
        ASSERT_EQ(held.cancels, 1);
        ASSERT_TRUE(waitUntil([this] { return overlayDone() && OverlayWait::liveCount() == 0; }));
        EXPECT_TRUE(alertsSince(held).empty());
        EXPECT_EQ(topEditor(), editor) << "the editor was closed before the answer told";
        Lines said;
        if (c.refusalUp) {
            tapItem(*editor, editor->saveItem());
            settle();
            ASSERT_EQ(alertsSince(held).size(), 1u) << "the Save again was not refused";
            said.push_back(alertsSince(held).front());
        }
        ASSERT_TRUE(answerLate(held));
        ASSERT_TRUE(waitUntil([] { return !OverlayWrite::outcomeAwaited(); }));
        if (c.refusalUp) {
            for (int i = 0; i < 5; ++i) settle();
            EXPECT_EQ(alertsSince(held), said) << "the outcome was said over the refusal";
            ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
        }
        ASSERT_TRUE(waitUntil([&] { return alertsSince(held).size() == said.size() + 1; }));
        settle();
        const bool made = c.lateStatus == 0;
        said.push_back(made ? writeMadeLine() : writeNotMadeLine());
        EXPECT_EQ(alertsSince(held), said);
        ASSERT_TRUE(ui::ScreenInspector::tapButton(L("alert_ok")));
        settle();
        server_->server().clearFaults();
        if (made) {
            ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); })) << "the editor stayed for a second save";
        } else {
            ASSERT_EQ(topEditor(), editor) << "the editor was closed";
            EXPECT_EQ(records_->contactKeys("ACME").size(), before);
            tapItem(*editor, editor->saveItem());
            ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
        }
        EXPECT_EQ(records_->contactKeys("ACME").size(), before + 1) << "not made once";
    }
}

TEST_F(ContactEditorFlows, AccessModesOfOtherUsersContacts) {
    addContact("Viewer", "びゅー", child("editpermission", "0", "integer"), "bob", 2);
    addContact("Shared", "しぇあ", child("editpermission", "1", "integer"), "bob", 2);
    show();
    enter();
    auto editor = openContact("Viewer");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleItem()->title(), L("view_contact"));
    EXPECT_TRUE(editor->cancelItem()->isEnabled());
    EXPECT_FALSE(editor->saveItem()->isEnabled());
    for (const auto& item : editor->photoItems()) {
        EXPECT_FALSE(item->isEnabled());
        EXPECT_FALSE(std::dynamic_pointer_cast<ui::Control>(item->customView())->isEnabled());
    }
    for (int field = 0; field < kFieldCount; ++field) {
        if (auto line = lineField(*editor, field)) {
            EXPECT_FALSE(line->isEnabled()) << field;
        }
        if (auto view = growingField(*editor, field)) {
            EXPECT_FALSE(view->isEditable()) << field;
        }
    }
    EXPECT_FALSE(editor->isContentsChanged());
    snapshot(*window, "contact_editor_view_only.png");
    editor->cancelAction();
    settle();
    ASSERT_FALSE(topEditor());

    editor = openContact("Shared");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleItem()->title(), L("word_phone_edit"));
    EXPECT_TRUE(editor->saveItem()->isEnabled());
    EXPECT_FALSE(editor->segControl()->isEnabled());
    EXPECT_FALSE(editor->permissionBtn()->isEnabled());
    EXPECT_FALSE(editor->groupSelectBtn()->isEnabled());
    EXPECT_TRUE(lineField(*editor, kFirstName)->isEnabled());
    // Others may change the photo of a contact they may edit.
    for (const auto& item : editor->photoItems()) EXPECT_TRUE(item->isEnabled());
    // Saving under the owner's permission marks the record so.
    server_->server().clearRequests();
    editor->saveAction();
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    EXPECT_EQ(editor->phoneInfo()->shareedit(), 1);
}

TEST_F(ContactEditorFlows, TheContactsShareRangeChoosesItsGroup) {
    const std::string team = addGroupOf("Team A", 1, sales_);
    addGroupOf("Team B", 1, sales_);
    addGroupOf("All hands", 2);
    addGroupOf("Mine", 0);
    addContact("Sato", "さとう", child("shareTarget1", sales_) + child("groupIndex", team), "ann", 1);
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    auto config = commonAppDelegate::config();
    EXPECT_EQ(editor->authLabel()->text(), "Sales");
    EXPECT_EQ(editor->groupSelectBtn()->text(), "Team A");
    EXPECT_FALSE(editor->permissionBtn()->isHidden());
    EXPECT_EQ(editor->editTableView()->numberOfRowsInSection(0), 22);
    auto groupNames = [this] {
        Lines out;
        for (const auto& g : manager_->phoneGroupArray()) out.push_back(g->groupName().value_or(""));
        return out;
    };
    const std::string createNew = L("create_new_phonegroup");
    auto has = [&](const std::string& name) {
        const auto names = groupNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_EQ(groupNames().size(), 3u);
    EXPECT_TRUE(has("Team A") && has("Team B"));
    EXPECT_EQ(groupNames().back(), createNew);

    // Company: the company groups, the first one chosen.
    editor->segControl()->setSelectedSegmentIndex(2);
    settle();
    EXPECT_EQ(editor->authLabel()->text(), config->shareRangeCompany());
    ASSERT_FALSE(groupNames().empty());
    EXPECT_EQ(groupNames().back(), createNew);
    EXPECT_EQ(editor->groupSelectBtn()->text(), groupNames().front());
    EXPECT_EQ(editor->pickerRowIndex(), 0);
    EXPECT_TRUE(has("All hands"));
    EXPECT_FALSE(has("Team A"));

    // Departments: the picker opens from the middle of the control; one id comes back.
    tapInForm(*editor, editor->segControl(), cg::Point(150, 15));
    ASSERT_TRUE(editor->shareRange()->picker());
    EXPECT_EQ(editor->shareRange()->picker()->maxIndex(), 1);
    editor->shareRange()->selectArrayResult({sales_});
    settle();
    EXPECT_EQ(editor->authLabel()->text(), "Sales ");
    EXPECT_EQ(editor->shareRange()->selectArray(), Lines{sales_});
    EXPECT_EQ(editor->groupSelectBtn()->text(), groupNames().front());
    EXPECT_TRUE(has("Team A"));
    // A department without groups offers the create-new row only.
    editor->shareRange()->selectArrayResult({"unknown"});
    EXPECT_EQ(groupNames(), Lines{createNew});
    EXPECT_EQ(editor->groupSelectBtn()->text(), createNew);
    editor->alertViewTag(0, 0);
    settle();
}

TEST_F(ContactEditorFlows, ClosingThePickerRestoresTheRangeAndItsFirstGroup) {
    addGroupOf("Mine", 0);
    addGroupOf("Also mine", 0);
    addContact("Sato", "さとう");
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->segControl()->selectedSegmentIndex(), 0);
    tapInForm(*editor, editor->segControl(), cg::Point(150, 15));
    ASSERT_TRUE(editor->shareRange()->picker());
    EXPECT_FALSE(editor->permissionBtn()->isHidden());
    ns::NotificationCenter::defaultCenter().post(ShareRangeBlock::kChgAuthCancel);
    settle();
    EXPECT_EQ(editor->segControl()->selectedSegmentIndex(), 0);
    EXPECT_TRUE(editor->permissionBtn()->isHidden());
    EXPECT_EQ(editor->pickerRowIndex(), 0);
    EXPECT_EQ(editor->groupSelectBtn()->text(), manager_->phoneGroupArray().at(0)->groupName().value_or("?"));
    editor->alertViewTag(0, 0);
    settle();
}

// The label of a row of the form's table whose text is `text`, and the row's content view.
std::pair<std::shared_ptr<ui::View>, std::shared_ptr<ui::Label>> formCaption(PhoneBookEditController& editor,
                                                                              const std::string& text) {
    const auto table = editor.editTableView();
    for (long row = 0; row < table->numberOfRowsInSection(0); ++row) {
        const auto cell = table->cellForRowAtIndexPath({0, row});
        if (!cell) continue;
        for (const auto& view : cell->contentView()->subviews()) {
            auto label = std::dynamic_pointer_cast<ui::Label>(view);
            if (label && label->text() == text) return {cell->contentView(), label};
        }
    }
    return {nullptr, nullptr};
}

TEST_F(ContactEditorFlows, TheOwnerAndTheRangeStandApartFromTheirCaptions) {
    addContact("Sato", "さとう", child("name_mei", "Ken"));
    show();
    enter();
    auto editor = openContact("Sato");
    ASSERT_TRUE(editor);
    // The owner's name and the range are plain texts (bold, the owner) right after right-aligned
    // captions without a colon: a gap narrower than a word's space reads as one phrase.
    const auto [ownerRow, ownerCaption] = formCaption(*editor, L("word_owner_is2"));
    ASSERT_TRUE(ownerCaption);
    std::shared_ptr<ui::Label> owner;
    for (const auto& view : ownerRow->subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(view);
        if (label && label != ownerCaption) owner = label;
    }
    ASSERT_TRUE(owner && !owner->text().empty());
    const auto [shareRow, shareCaption] = formCaption(*editor, L("word_share_range_is2"));
    ASSERT_TRUE(shareCaption);
    ASSERT_EQ(editor->authLabel()->superview(), shareRow);
    ASSERT_FALSE(editor->authLabel()->text().empty());
    for (const auto& [row, caption, value] : {std::tuple{ownerRow, ownerCaption, owner},
                                              std::tuple{shareRow, shareCaption, editor->authLabel()}}) {
        const auto gap = testsupport::captionInkGap(*row, *caption, *value);
        ASSERT_TRUE(gap) << caption->text();
        EXPECT_GE(*gap, 12) << caption->text();
    }
    editor->cancelAction();
    settle();
}

TEST_F(ContactEditorFlows, TheFormInJapanese) {
    ScopedLanguage japanese("ja");
    addContact("佐藤", "さとう", child("name_mei", "健") + child("address", "東京都千代田区\n1-2-3"));
    show();
    enter();
    auto editor = openContact("佐藤");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleItem()->title(), ns::localizedString("word_phone_edit"));
    EXPECT_NE(ns::localizedString("word_phone_edit"), "word_phone_edit");
    snapshot(*window, "contact_editor_change_ja.png");
    editor->alertViewTag(0, 0);
    settle();
}

}  // namespace
