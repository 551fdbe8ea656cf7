// The plain memo editor against the emulator, driven by taps and typing: its screen in each
// state (new, opened, read-only; keyboard up and down), the focus tracking, the limits of the
// name and the body, Cancel with and without changes, and Save: a new memo queued into the memo
// folder under its completed name, an opened one re-queued under its path and name unchanged,
// both found on the server once the queue runs; a Save the device refuses (its store full or
// read-only) keeps the editor open with what was typed, and Save again queues it once.
#include <gtest/gtest.h>

#include <regex>

#include "Classes/memo/MemoEditViewController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controls/Label.h"
#include "tests/memo/MemoScreenTestSupport.h"

namespace {

using memotest::MemoScreenTest;
using ui::TestInput;

class MemoEditorTest : public MemoScreenTest {
protected:
    // An empty request opens the editor for a new memo. It is presented before it is returned, so
    // callers can tap and type at once.
    std::shared_ptr<MemoEditViewController> newEditor() {
        auto editor = make<MemoEditViewController>(OpenerScreenKind::MemoEditViewController, {});
        present(editor);
        return editor;
    }
    static std::vector<std::string> itemTitles(const MemoEditViewController& editor) {
        std::vector<std::string> titles;
        // Flexible spaces appear as "|", so one comparison covers the titles, their order and the
        // spacing between them.
        for (const auto& item : editor.toolbar()->items()) titles.push_back(item->isFlexibleSpace() ? "|" : item->title());
        return titles;
    }
};

TEST_F(MemoEditorTest, ANewMemoShowsATimeNameAndTheBodyTakesTheKeyboard) {
    auto editor = newEditor();
    // The toolbar ends at 20 + 40 = 60, where the table starts; 60 + 708 fills the screen height
    // of 768.
    EXPECT_EQ(editor->toolbar()->frame(), (cg::Rect{0, 20, 1024, 40}));
    EXPECT_EQ(itemTitles(*editor), (std::vector<std::string>{ns::localizedString("alert_cancel"), "|",
                                                             ns::localizedString("word_memo_edit"), "|",
                                                             ns::localizedString("button_save")}));
    // The flexible spaces are items too, so Save sits at index 4 and not 2.
    EXPECT_EQ(editor->toolbar()->items()[4], editor->buttonSave());
    EXPECT_FALSE(editor->buttonTitle()->isEnabled());
    EXPECT_EQ(editor->editTableView()->frame(), (cg::Rect{0, 60, 1024, 708}));
    EXPECT_EQ(editor->fileNameLabel()->frame(), (cg::Rect{50, 99, 85, 38}));
    EXPECT_EQ(editor->fileNameTextField()->frame(), (cg::Rect{134, 105, 837, 24}));
    // The default name is made from the time, so it is matched by pattern: 14 digits, an
    // underscore, three digits and the extension.
    EXPECT_TRUE(std::regex_match(editor->fileNameTextField()->text(), std::regex("\\d{14}_\\d{3}\\.txt")))
        << editor->fileNameTextField()->text();
    // The body took the focus on its first display: keyboard up, short body row.
    EXPECT_TRUE(editor->detailTextField()->isFirstResponder());
    EXPECT_TRUE(editor->keyboardUp());
    // The first-display flag is already used up by the automatic focus.
    EXPECT_FALSE(editor->isFirstView());
    EXPECT_EQ(editor->detailTextField()->frame(), (cg::Rect{48, 139, 927, 200}));
    // The row is a little taller than the text view in it: 208 for 200 here, and 594 for 585 once
    // the keyboard is down.
    EXPECT_EQ(editor->editTableView()->rectForRowAtIndexPath({0, 1}).height(), 208);
    snapshot("memo-editor-new.png");

    // Focus moves to the name: nothing moves; away from both: keyboard down, long body.
    TestInput::tap(editor->fileNameTextField());
    // The two cursor flags change places while keyboardUp stays true. Treating the loss of focus
    // in the body as a closing keyboard would make the layout jump on this tap.
    EXPECT_TRUE(editor->cursorInTextField());
    EXPECT_FALSE(editor->cursorInTextView());
    EXPECT_TRUE(editor->keyboardUp());
    // Here neither field takes over the focus, which is what lowers the keyboard and lengthens the
    // body.
    editor->fileNameTextField()->resignFirstResponder();
    EXPECT_FALSE(editor->keyboardUp());
    EXPECT_EQ(editor->detailTextField()->frame(), (cg::Rect{48, 139, 927, 585}));
    EXPECT_EQ(editor->editTableView()->rectForRowAtIndexPath({0, 1}).height(), 594);
    snapshot("memo-editor-keyboard-down.png");
    TestInput::tap(editor->detailTextField());
    EXPECT_TRUE(editor->keyboardUp());
    EXPECT_TRUE(editor->cursorInTextView());
}

TEST_F(MemoEditorTest, TypedAndPastedTextStopsAtTheLimits) {
    auto editor = newEditor();
    auto name = editor->fileNameTextField();
    TestInput::tap(name);
    name->setText("");
    ASSERT_TRUE(TestInput::paste(std::string(300, 'n')));
    // Cut to 196 units, so that .txt still fits within the limit of 200.
    EXPECT_EQ(name->text(), std::string(196, 'n'));
    // The typing is delivered, so the call returns true; it is the editor's limit that leaves the
    // text unchanged.
    ASSERT_TRUE(TestInput::typeText("z"));
    EXPECT_EQ(name->text(), std::string(196, 'n'));
    // Name edits are no body change: Cancel closes without asking.
    EXPECT_FALSE(editor->contentChanged());

    // A paste that would pass 100000 units is refused whole; typing fills the last place.
    auto body = editor->detailTextField();
    // Setting the text from code does not count as a change by the user, as the check after the
    // refused paste confirms. That lets the test start one unit below the limit.
    body->setText(std::string(99'999, 'b'));
    TestInput::tap(body);
    body->setSelectedRange({99'999, 0});
    ASSERT_TRUE(TestInput::paste("ab"));
    // 99,999 + 2 would be 100,001. Unlike the name, the body is not cut to fit: neither letter of
    // the paste goes in.
    EXPECT_EQ(ns::utf16Length(body->text()), 99'999u);
    EXPECT_FALSE(editor->contentChanged());
    ASSERT_TRUE(TestInput::typeText("c"));
    EXPECT_EQ(ns::utf16Length(body->text()), 100'000u);
    // The change flag follows accepted edits, so the refused paste left it false and this letter
    // sets it.
    EXPECT_TRUE(editor->contentChanged());
}

TEST_F(MemoEditorTest, CancelAsksOnlyAboutBodyChanges) {
    auto editor = newEditor();
    TestInput::tap(editor->fileNameTextField());
    // The typed letter changes the name, not the body, so Cancel closes at once and the name is
    // dropped without a question.
    ASSERT_TRUE(TestInput::typeText("x"));
    tapItem(editor->toolbar(), editor->buttonCancel());
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_FALSE(shown(editor));

    // The first editor is closed by now, so the body case needs a fresh one.
    editor = newEditor();
    TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(TestInput::typeText("draft"));
    tapItem(editor->toolbar(), editor->buttonCancel());
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("warning"));
    EXPECT_EQ(alert->message, ns::localizedString("message_question_editing_memo_destory"));
    // Cancel inside the alert means to go on editing: the editor and the draft must both survive
    // it, and the question must come up again on the next try.
    ASSERT_TRUE(answer(ns::localizedString("alert_cancel")));
    EXPECT_TRUE(shown(editor));
    EXPECT_EQ(editor->detailTextField()->text(), "draft");
    tapItem(editor->toolbar(), editor->buttonCancel());
    ASSERT_TRUE(answer(ns::localizedString("button_destory")));
    EXPECT_FALSE(shown(editor));
    // Discarding a draft must not leave an upload behind.
    EXPECT_TRUE(queuedUploads().empty());
}

TEST_F(MemoEditorTest, SavingANewMemoQueuesItIntoTheMemoFolderAndTheQueueSendsIt) {
    auto editor = newEditor();
    auto name = editor->fileNameTextField();
    TestInput::tap(name);
    // Empties the default time name, so that what is typed becomes the whole name and not an
    // addition to it.
    name->setText("");
    ASSERT_TRUE(TestInput::typeText("groceries"));
    TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(TestInput::typeText("milk\neggs"));
    tapItem(editor->toolbar(), editor->buttonSave());
    EXPECT_FALSE(shown(editor));

    // Today's memo folder, as the demo server holds it.
    const std::string folder = "/FILE/Memo/" + Path::partialTodayPathFromDate();
    // The folder is created on the server side by the test, before the queue is started, so the
    // upload finds it there.
    tree().addFolder(demo(), "/FOLDER/Memo/" + Path::partialTodayPathFromDate());
    const auto queued = queuedUploads();
    // Save has only queued the memo so far. The entry can be examined at leisure because sending
    // starts with startBatch below.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].displayName, "groceries.txt");
    EXPECT_EQ(queued[0].kind, MemoEditViewController::kUploadType);
    // The typed line feed is turned into CR LF when the memo is queued, so the server later
    // receives exactly these bytes.
    EXPECT_EQ(queued[0].body, "milk\r\neggs");
    EXPECT_EQ(queued[0].remoteFileName, folder + "/groceries.txt");

    StorageServiceLogic::startBatch(true);
    // Waits for the file to exist, which also makes the dereference on the next step valid.
    ASSERT_TRUE(waitFor([&] { return tree().content(demo(), folder + "/groceries.txt").has_value(); }));
    EXPECT_EQ(*tree().content(demo(), folder + "/groceries.txt"), "milk\r\neggs");
}

TEST_F(MemoEditorTest, AnInvalidNameKeepsTheEditorOpenAndSendsNothing) {
    auto editor = newEditor();
    // The slash is put in from code; the name is judged when Save is tapped.
    editor->fileNameTextField()->setText("a/b");
    TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(TestInput::typeText("x"));
    tapItem(editor->toolbar(), editor->buttonSave());
    const auto alerts = NeighbourServices::recordedAlerts();
    // One alert is expected, and the editor stays open so that the name can be corrected without
    // losing the body.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, ns::localizedString("message_word_can_not_use_for_file_folder_name"));
    EXPECT_TRUE(shown(editor));
    EXPECT_TRUE(queuedUploads().empty());
}

TEST_F(MemoEditorTest, AnOpenedMemoIsSavedUnchangedUnderItsOwnPathAndName) {
    const std::string key = "/FILE/Notes/shopping.txt";
    // Relies on the demo tree holding this file: the content is dereferenced without a check.
    const std::string text = *tree().content(demo(), key);
    auto editor = make<MemoEditViewController>(OpenerScreenKind::MemoEditViewController,
                                               opened(key, "shopping.txt", text));
    present(editor);
    EXPECT_EQ(editor->fileNameTextField()->text(), "shopping.txt");
    // The name of an opened memo is fixed, so saving cannot turn into a rename or a second file.
    EXPECT_FALSE(editor->fileNameTextField()->isEnabled());
    EXPECT_EQ(editor->detailTextField()->text(), text);
    snapshot("memo-editor-opened.png");
    // Nothing was edited, yet Save still queues the memo. It does not depend on the change flag as
    // Cancel does.
    tapItem(editor->toolbar(), editor->buttonSave());
    EXPECT_FALSE(shown(editor));
    const auto queued = queuedUploads();
    ASSERT_EQ(queued.size(), 1u);
    // The opened key is reused as it is, not rebuilt from today's folder as for a new memo.
    EXPECT_EQ(queued[0].remoteFileName, key);
    EXPECT_EQ(queued[0].displayName, "shopping.txt");
    EXPECT_EQ(queued[0].kind, 2);
    StorageServiceLogic::startBatch(true);
    // An empty queue means the upload was dealt with, so the requests are read after that and not
    // before.
    ASSERT_TRUE(waitFor([&] { return queuedUploads().empty(); }));
    const auto puts = requests("PUT", "/FILE/Notes/shopping.txt");
    ASSERT_FALSE(puts.empty());
}

TEST_F(MemoEditorTest, AReadOnlyMemoHasNoSaveAndItsBodyTakesNoInput) {
    struct Case {
        std::optional<std::string> author;
        std::string title;
        double width;
    };
    // No author and an empty author must look the same: the plain read-only title and width 0. A
    // real name selects the title with the owner and the fixed width.
    const Case cases[] = {
        {std::nullopt, ns::localizedString("word_memo_reference_readonly"), 0},
        // A listing with an empty owner name: no empty "Owner:" part.
        {std::string(""), ns::localizedString("word_memo_reference_readonly"), 0},
        {std::string("Alice Example"),
         ns::format(ns::localizedString("custom_memo_reference_owner_is"), "Alice Example"),
         MemoEditViewController::kTitleWidthWithAuthor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The last argument opens the memo read-only; the author is set afterwards because it
        // varies by case.
        auto request = opened("/FILE/Notes/shopping.txt", "shopping.txt", "list", true);
        request.author = c.author;
        auto editor = make<MemoEditViewController>(OpenerScreenKind::MemoEditViewController, request);
        present(editor);
        EXPECT_FALSE(editor->buttonSave());
        // Cancel, space, title, space: the Save item is left out altogether, not disabled.
        EXPECT_EQ(editor->toolbar()->items().size(), 4u);
        EXPECT_EQ(editor->buttonTitle()->title(), c.title);
        EXPECT_EQ(editor->buttonTitle()->width(), c.width);
        EXPECT_FALSE(editor->detailTextField()->isEditable());
        // The body takes no focus here, so it has the long frame of the keyboard-down state from
        // the start.
        EXPECT_EQ(editor->detailTextField()->frame(), (cg::Rect{48, 139, 927, 585}));
        TestInput::tap(editor->detailTextField());
        // Typing returns false because the tap gave the focus to nothing. This differs from a
        // refused edit, where the input is delivered and then dropped.
        EXPECT_FALSE(TestInput::typeText("x"));
        EXPECT_EQ(editor->detailTextField()->text(), "list");
        // The case without an author takes no picture; the empty one and the named one go to
        // separate files.
        if (c.author) snapshot(c.author->empty() ? "memo-editor-no-owner.png" : "memo-editor-read-only.png");
        tapItem(editor->toolbar(), editor->buttonCancel());
        EXPECT_FALSE(ui::ScreenInspector::currentAlert());
        EXPECT_FALSE(shown(editor));
    }
    // The editable titles.
    EXPECT_EQ(MemoEditViewController::titleText(false, std::nullopt), ns::localizedString("word_memo_edit"));
    EXPECT_EQ(MemoEditViewController::titleText(false, std::string()), ns::localizedString("word_memo_edit"));
    // A name of blanks counts as no owner too, so the title has no empty owner part.
    EXPECT_EQ(MemoEditViewController::titleText(false, std::string(" ")),
              ns::localizedString("word_memo_edit"));
    EXPECT_EQ(MemoEditViewController::titleText(false, std::string("Bob")),
              ns::format(ns::localizedString("custom_memo_edit_owner_is"), "Bob"));
    EXPECT_TRUE(queuedUploads().empty());
}

// A Save the device refuses (its temporary store full, or read-only) keeps the editor open with
// everything typed, the queue's alert saying why; once there is room, Save again queues it once.
TEST_F(MemoEditorTest, ASaveTheDeviceRefusesKeepsTheEditorOpenAndSaveAgainQueuesItOnce) {
    using memotest::StoreRefusal;
    // The cases cross the two refusals with the two ways of opening the editor, since a new and an
    // opened memo get their path and name differently.
    struct Case {
        const char* name;
        StoreRefusal refusal;
        bool opened;
    };
    const Case cases[] = {{"full, new memo", StoreRefusal::full, false},
                          {"full, opened memo", StoreRefusal::full, true},
                          {"read-only, new memo", StoreRefusal::readOnly, false},
                          {"read-only, opened memo", StoreRefusal::readOnly, true}};
    const std::string key = "/FILE/Notes/shopping.txt";
    // Declared outside the loop, so it keeps collecting over the cases; it is cleared after each
    // refusal to show that the second Save says nothing.
    memotest::ShownClientAlerts said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<MemoEditViewController> editor;
        if (c.opened) {
            editor = make<MemoEditViewController>(OpenerScreenKind::MemoEditViewController,
                                                  opened(key, "shopping.txt", "list"));
            present(editor);
        } else {
            editor = newEditor();
            TestInput::tap(editor->fileNameTextField());
            editor->fileNameTextField()->setText("");
            ASSERT_TRUE(TestInput::typeText("site visit"));
        }
        TestInput::tap(editor->detailTextField());
        // Moves the caret to the end, so the typed words are appended: "list" becomes "list and
        // the crane".
        editor->detailTextField()->setSelectedRange({ns::utf16Length(editor->detailTextField()->text()), 0});
        ASSERT_TRUE(TestInput::typeText(" and the crane"));
        const std::string typed = editor->detailTextField()->text();
        // The name the queue and the alert use. For the new memo it is the completed one, while
        // the field itself still shows "site visit" after the refusal.
        const std::string name = c.opened ? "shopping.txt" : "site visit.txt";

        // The store refuses from here until release(), so the typing above is untouched by it and
        // just the first Save meets it.
        memotest::RefusingStore store(c.refusal);
        tapItem(editor->toolbar(), editor->buttonSave());
        EXPECT_TRUE(shown(editor));
        EXPECT_EQ(editor->detailTextField()->text(), typed);
        EXPECT_EQ(editor->fileNameTextField()->text(), c.opened ? "shopping.txt" : "site visit");
        EXPECT_TRUE(said.saidNotQueued(name)) << ::testing::PrintToString(said.messages());
        EXPECT_EQ(alertMessage(), ns::localizedFormat("message_upload_not_queued", name));
        // A refused Save must leave nothing half queued, or the second Save would make two
        // entries.
        EXPECT_TRUE(queuedUploads().empty());
        // Not queued, so not "being uploaded": the memo opens again as it was.
        EXPECT_FALSE(commonAppDelegate::isUploading(key));
        if (c.refusal == StoreRefusal::full && c.opened) snapshot("memo-editor-save-refused-full.png");
        // Read, the alert goes: the editor is still there with the text.
        ASSERT_TRUE(answer("OK"));
        // Lets the run loop turn for half a second after the alert is answered, so that a delayed
        // close of the editor would show up here.
        turn(0.5);
        EXPECT_TRUE(shown(editor));
        EXPECT_EQ(editor->detailTextField()->text(), typed);
        said.clear();

        store.release();
        tapItem(editor->toolbar(), editor->buttonSave());
        EXPECT_FALSE(shown(editor));
        const auto queued = queuedUploads();
        // Exactly one entry after two taps on Save: the second stands in for the first and does
        // not add to it.
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].displayName, name);
        // The typed text has no line feed, so the queued body equals it without the CR LF
        // conversion.
        EXPECT_EQ(queued[0].body, typed);
        EXPECT_TRUE(said.messages().empty());
        auto client = commonAppDelegate::cloudSrv();
        ASSERT_TRUE(client);
        // Clears what this case queued. The next case expects an empty queue after its refused
        // Save and a single entry after the good one.
        ASSERT_TRUE(client->cancelCommand(nullptr));
        // Takes the uploading mark off the key as well; left in place, it would fail the
        // isUploading check of the next case.
        commonAppDelegate::object()->removeUploadingFile(key);
    }
}

}  // namespace
