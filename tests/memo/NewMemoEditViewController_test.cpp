// The binder memo editor against the emulator, driven by taps and typing: its screen in each
// state (new, opened and viewing, editing, duplicated, read-only; keyboard up and down), the two
// bars, Save of a new memo (one synchronous write, "REFRESH_CONTENT", closing 0.1 s later; kept
// open with its text when the server fails), the update after choosing another binder (the move,
// then one upload), duplicate, delete (also failing), copy, the insertions of date, time and a
// path picked in the file picker, and the discard that puts the binder back; a Save the device
// refuses (the server's memo as it was, the edit kept) and Saves while the server is gone and back
// (the memo in its binder, once, with the newest text).
#include <gtest/gtest.h>

#include "Classes/browser/FileSelectViewController.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/MemoBottomView.h"
#include "Classes/memo/SelectBinderViewController.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "tests/memo/MemoScreenTestSupport.h"
#include "tests/support/PortHold.h"

namespace {

using memotest::MemoScreenTest;
using ui::TestInput;
using Editor = NewMemoEditViewController;

constexpr const char* kMemoId = "mem0123456789ABCDEF0123456789ABCDEF";

class BinderMemoEditorTest : public MemoScreenTest {
protected:
    void SetUp() override {
        MemoScreenTest::SetUp();
        tree().addFolder(demo(), "/FOLDER/.MEMO./Site notes/" + month());
        tree().addFolder(demo(), "/FOLDER/.MEMO./Weekly plans/" + month());
    }
    static std::string month() { return Path::partialCurrentMouthPathFromDate(); }
    std::shared_ptr<Editor> newEditor() {
        auto editor = make<Editor>(OpenerScreenKind::NewMemoEditViewController, {});
        present(editor);
        return editor;
    }
    // A memo of "Site notes" in the current month, opened as the binder opener opens it.
    std::shared_ptr<Editor> openedEditor(const std::string& text, bool readOnly = false) {
        openedKey = "/FILE/.MEMO./Site notes/" + month() + "/" + kMemoId + text;
        tree().addFile(demo(), openedKey, text);
        auto editor = make<Editor>(OpenerScreenKind::NewMemoEditViewController, opened(openedKey, text, text, readOnly));
        present(editor);
        return editor;
    }
    static bool visible(const std::shared_ptr<ui::View>& view) { return view && !view->isHidden(); }
    static std::string binderTitle(const Editor& editor) {
        return editor.currentBinder()->titleForState(ui::ControlStates::Normal).value_or("");
    }
    void tapOperation(const Editor& editor, int tag) { TestInput::tap(editor.oprationsView()->button(static_cast<std::size_t>(tag))); }
    void tapInsert(const Editor& editor, int tag) { TestInput::tap(editor.memoEditExtention()->button(static_cast<std::size_t>(tag))); }
    // Waits for the 0.1 s close.
    bool closedSoon(const std::shared_ptr<Editor>& editor) {
        return waitFor([&] { return !shown(editor); }, 5);
    }

    static void expectNear(const cg::Rect& a, const cg::Rect& b) {
        EXPECT_NEAR(a.minX(), b.minX(), 1e-9);
        EXPECT_NEAR(a.minY(), b.minY(), 1e-9);
        EXPECT_NEAR(a.width(), b.width(), 1e-9);
        EXPECT_NEAR(a.height(), b.height(), 1e-9);
    }
    // The memos of a binder's current month.
    std::vector<std::string> monthMemos(const std::string& binder) { return memoFiles(binder + "/" + month()); }

    std::string openedKey;
};

TEST_F(BinderMemoEditorTest, ANewMemoIsWrittenAtOnceIntoTheCurrentBinderAndTheListsReload) {
    auto editor = newEditor();
    EXPECT_EQ(editor->buttonTitle()->title(), ns::localizedString("binder_new_note"));
    EXPECT_EQ(editor->toolbar()->items()[4], editor->buttonSave());
    EXPECT_TRUE(editor->fileNameTextField()->isHidden());
    EXPECT_TRUE(editor->fileNameLabel()->isHidden());
    EXPECT_EQ(editor->currentBinder()->frame(), (cg::Rect{20, 100, 800, 40}));
    EXPECT_EQ(binderTitle(*editor), "Site notes " + ns::localizedString("greater_than"));
    EXPECT_EQ(editor->oldBinderName(), std::optional<std::string>("Site notes"));
    // Body focused, keyboard up: the insert bar over it, no operations bar.
    EXPECT_TRUE(editor->detailTextField()->isFirstResponder());
    EXPECT_TRUE(editor->keyboardUp());
    EXPECT_EQ(editor->memoEditExtention()->frame(), (cg::Rect{704, 96, 320, 42}));
    EXPECT_TRUE(visible(editor->memoEditExtention()));
    EXPECT_FALSE(visible(editor->memoEditExtention()->btnRight()));
    EXPECT_FALSE(visible(editor->oprationsView()));
    EXPECT_TRUE(editor->buttonSave()->isEnabled());
    snapshot("binder-memo-editor-new.png");

    // An empty body is refused.
    tapItem(editor->toolbar(), editor->buttonSave());
    EXPECT_EQ(alertMessage(), ns::localizedString("blank_memo_saved"));
    closeAlerts();
    EXPECT_TRUE(shown(editor));

    TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(TestInput::typeText("Crane arrives at 9"));
    emuServer_->clearRequests();
    tapItem(editor->toolbar(), editor->buttonSave());
    EXPECT_EQ(refreshes, 1);
    ASSERT_TRUE(closedSoon(editor));
    const auto files = monthMemos("Site notes");
    std::vector<std::string> written;
    for (const auto& file : files)
        if (file.find("Crane") != std::string::npos) written.push_back(file);
    ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(files);
    EXPECT_EQ(tree().content(demo(), written[0]), std::optional<std::string>("Crane arrives at 9"));
    // One request wrote it, at once: nothing waits on the queue.
    EXPECT_EQ(requests("POST", "/MEMOFILE/").size() + requests("PUT", "/MEMOFILE/").size(), 1u);
    EXPECT_TRUE(queuedUploads().empty());
}

TEST_F(BinderMemoEditorTest, AFailedWriteKeepsTheEditorOpenWithItsText) {
    for (int status : {500, 413}) {
        SCOPED_TRACE(status);
        auto editor = newEditor();
        TestInput::tap(editor->detailTextField());
        ASSERT_TRUE(TestInput::typeText("keep me"));
        emu::Fault fault;
        fault.status = status;
        emuServer_->setFault("/MEMOFILE/", fault);
        tapItem(editor->toolbar(), editor->buttonSave());
        turn(0.3);
        EXPECT_EQ(alertMessage(), ns::localizedString("message_save_failed_please_try_again"));
        closeAlerts();
        EXPECT_TRUE(shown(editor));
        EXPECT_EQ(editor->detailTextField()->text(), "keep me");
        EXPECT_EQ(binderTitle(*editor), "Site notes " + ns::localizedString("greater_than"));
        EXPECT_EQ(refreshes, 0);
        emuServer_->clearFaults();
        root_->dismissViewController(false);
        turn();
    }
}

TEST_F(BinderMemoEditorTest, InsertionsGoInFrontOfTheSelection) {
    auto editor = newEditor();
    auto body = editor->detailTextField();
    tapInsert(*editor, 0);
    EXPECT_EQ(ns::utf16Length(body->text()), 11u);
    EXPECT_EQ(body->text().back(), ' ');
    tapInsert(*editor, 1);
    EXPECT_EQ(ns::utf16Length(body->text()), 19u);
    EXPECT_EQ(body->selectedRange(), (ns::Range{19, 0}));
    EXPECT_TRUE(editor->contentChanged());

    // A selected word stays; the time goes in front of it.
    body->setText("see word");
    body->setSelectedRange({4, 4});
    tapInsert(*editor, 1);
    EXPECT_EQ(ns::utf16Length(body->text()), 16u);
    EXPECT_EQ(ns::substringFromIndex(body->text(), 12), "word");
    EXPECT_EQ(body->selectedRange(), (ns::Range{12, 0}));

    // The path: the file picker as a form sheet, its answer inserted at the caret.
    body->setText("at ");
    body->setSelectedRange({3, 0});
    tapInsert(*editor, 2);
    turn();
    auto picker = std::dynamic_pointer_cast<FileSelectViewController>(editor->presentedViewController());
    ASSERT_TRUE(picker) << ui::ScreenInspector::describeScreen();
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    snapshot("binder-memo-editor-file-picker.png");
    SelectViewController::PathSelection chosen;
    chosen.path = "/My Folder/Notes/shopping.txt";
    picker->alertViewTag(SelectViewController::kTagInsertPath, 0, chosen);
    turn(0.5);
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_EQ(body->text(), "at /My Folder/Notes/shopping.txt");
    EXPECT_TRUE(body->isFirstResponder());
}

TEST_F(BinderMemoEditorTest, TheBarsFitTheirWidthsAndTitles) {
    for (double width : {320.0, 400.0, 600.0}) {
        SCOPED_TRACE(width);
        auto bar = MemoBottomView::make(cg::Rect{0, 0, width, 36}, MemoBottomView::kTypeOperations);
        const MemoBottomView& operations = *bar;
        const double q = width / 4;
        for (int i = 0; i < 4; ++i)
            expectNear(operations.button(static_cast<std::size_t>(i))->frame(), {i * q, 0, q - 1 + (i == 3 ? 1 : 0), 36});
        auto insertBar = MemoBottomView::make(cg::Rect{0, 0, width, 42}, MemoBottomView::kTypeInsert);
        MemoBottomView& insert = *insertBar;
        const double w = q - 1, t = w / 3;
        expectNear(insert.btnLeft()->frame(), {0, 0, w - t, 42});
        expectNear(insert.btnMidLeft()->frame(), {q - t, 0, w - t, 42});
        expectNear(insert.btnMidRight()->frame(), {2 * q - 2 * t, 0, w + t, 42});
        expectNear(insert.btnRight()->frame(), {3 * q - t, 0, w + t + 1, 42});
        // Titles of differing widths: fitted and packed 40 points before the right edge.
        insert.btnLeft()->setTitle(std::string("Day"), ui::ControlStates::Normal);
        insert.btnMidLeft()->setTitle(std::string("Clock time"), ui::ControlStates::Normal);
        insert.btnMidRight()->setTitle(std::string("A file path"), ui::ControlStates::Normal);
        const cg::Rect right = insert.btnRight()->frame();
        insert.reSetFrameAutoReSize();
        EXPECT_EQ(insert.btnRight()->frame(), right);
        EXPECT_DOUBLE_EQ(insert.btnMidRight()->frame().maxX(), width - 40);
        EXPECT_DOUBLE_EQ(insert.btnMidLeft()->frame().maxX(), insert.btnMidRight()->frame().minX());
        EXPECT_DOUBLE_EQ(insert.btnLeft()->frame().maxX(), insert.btnMidLeft()->frame().minX());
        EXPECT_LT(insert.btnLeft()->frame().width(), insert.btnMidLeft()->frame().width());
        EXPECT_GT(insert.btnLeft()->frame().width(), 20);
        EXPECT_EQ(insert.btnLeft()->frame().height(), 42);
    }
}

TEST_F(BinderMemoEditorTest, AnOpenedMemoEditedAfterChoosingAnotherBinderMovesThereWithOneUpload) {
    auto editor = openedEditor("old plan");
    // Viewing: operations bar, no insert bar, Save disabled, the binder fixed, body read-only.
    EXPECT_EQ(editor->buttonTitle()->title(), "");
    EXPECT_TRUE(visible(editor->oprationsView()));
    EXPECT_EQ(editor->oprationsView()->frame(), (cg::Rect{320, 732, 400, 36}));
    EXPECT_FALSE(visible(editor->memoEditExtention()));
    EXPECT_FALSE(editor->buttonSave()->isEnabled());
    EXPECT_FALSE(editor->currentBinder()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->detailTextField()->isEditable());
    EXPECT_EQ(editor->detailTextField()->text(), "old plan");
    EXPECT_FALSE(editor->keyboardUp());
    EXPECT_EQ(editor->detailTextField()->frame(), (cg::Rect{48, 139, 927, 585}));
    // A reload of the table (as the keyboard's coming and going makes) leaves it read-only.
    editor->editTableView()->reloadData();
    EXPECT_FALSE(editor->detailTextField()->isEditable());
    snapshot("binder-memo-editor-opened.png");

    // Saving without a change closes without a request.
    emuServer_->clearRequests();
    tapOperation(*editor, 0);
    tapItem(editor->toolbar(), editor->buttonSave());
    ASSERT_TRUE(closedSoon(editor));
    EXPECT_TRUE(requests("PUT", "/").empty());
    EXPECT_TRUE(requests("POST", "/").empty());

    editor = openedEditor("old plan");
    tapOperation(*editor, 0);
    EXPECT_TRUE(visible(editor->memoEditExtention()));
    EXPECT_FALSE(visible(editor->oprationsView()));
    EXPECT_TRUE(editor->buttonSave()->isEnabled());
    EXPECT_FALSE(editor->oprationsView()->btnMidLeft()->isEnabled());
    EXPECT_DOUBLE_EQ(editor->oprationsView()->btnMidLeft()->alpha(), 0.3);
    EXPECT_TRUE(editor->detailTextField()->isFirstResponder());
    EXPECT_TRUE(editor->keyboardUp());
    snapshot("binder-memo-editor-editing.png");

    manager_->setCurrentBinderName(std::string("Weekly plans"));
    editor->refreshBinderLabel();
    ASSERT_TRUE(TestInput::typeText(" v2"));
    emuServer_->clearRequests();
    StorageServiceLogic::startBatch(true);
    tapItem(editor->toolbar(), editor->buttonSave());
    ASSERT_TRUE(closedSoon(editor));
    EXPECT_EQ(refreshes, 1);
    const std::string moved = "/FILE/.MEMO./Weekly plans/" + month() + "/" + kMemoId + "old%20plan%20v2";
    ASSERT_TRUE(waitFor([&] { return tree().content(demo(), moved) == std::optional<std::string>("old plan v2"); }));
    EXPECT_TRUE(monthMemos("Site notes").empty());
    EXPECT_EQ(monthMemos("Weekly plans"), std::vector<std::string>{moved});
    std::size_t uploads = 0;
    for (const auto& r : emuServer_->requests())
        if (r.method == "PUT" && !r.header("x-qvr-move-src")) ++uploads;
    EXPECT_EQ(uploads, 1u);
}

TEST_F(BinderMemoEditorTest, DuplicateSavesASecondMemoAndLeavesTheFirst) {
    auto editor = openedEditor("minutes");
    tapOperation(*editor, 2);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_memo_copy"));
    ASSERT_TRUE(answer("OK"));
    EXPECT_FALSE(editor->remoteFileUrl());
    EXPECT_TRUE(editor->contentChanged());
    EXPECT_TRUE(editor->buttonSave()->isEnabled());
    EXPECT_TRUE(visible(editor->memoEditExtention()));
    EXPECT_FALSE(visible(editor->oprationsView()));
    snapshot("binder-memo-editor-duplicated.png");
    tapItem(editor->toolbar(), editor->buttonSave());
    ASSERT_TRUE(closedSoon(editor));
    const auto files = monthMemos("Site notes");
    ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
    EXPECT_NE(std::find(files.begin(), files.end(), openedKey), files.end());
    EXPECT_EQ(tree().content(demo(), openedKey), std::optional<std::string>("minutes"));
}

TEST_F(BinderMemoEditorTest, DeleteClosesAndReloadsEvenWhenTheServerFails) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        refreshes = 0;
        auto editor = openedEditor(fails ? "stays" : "goes");
        if (fails) {
            emu::Fault fault;
            fault.status = 500;
            emuServer_->setFault("/FILE/.MEMO./", fault);
        }
        tapOperation(*editor, 1);
        EXPECT_EQ(alertMessage(), ns::localizedString("message_memo_delete"));
        ASSERT_TRUE(answer("OK"));
        EXPECT_FALSE(shown(editor));
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(tree().find(demo(), openedKey).has_value(), fails);
        // The failure was said; a deletion that worked says nothing.
        EXPECT_EQ(NeighbourServices::recordedAlerts().size(), fails ? 1u : 0u);
        ui::ScreenInspector::clearAlertLog();
        NeighbourServices::clearRecordedAlerts();
        emuServer_->clearFaults();
    }
}

TEST_F(BinderMemoEditorTest, CopyPutsTheTextOnThePasteboardAndReadOnlyOffersOnlyCopy) {
    auto editor = openedEditor("call the crane company", true);
    EXPECT_FALSE(editor->buttonSave());
    for (int tag = 0; tag < 3; ++tag) {
        EXPECT_FALSE(editor->oprationsView()->button(static_cast<std::size_t>(tag))->isEnabled()) << tag;
        EXPECT_DOUBLE_EQ(editor->oprationsView()->button(static_cast<std::size_t>(tag))->alpha(), 0.3);
    }
    EXPECT_TRUE(editor->oprationsView()->btnRight()->isEnabled());
    snapshot("binder-memo-editor-read-only.png");
    tapOperation(*editor, 1);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    tapOperation(*editor, 3);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_memo_paste"));
    ASSERT_TRUE(answer("OK"));
    EXPECT_EQ(ui::Pasteboard::general().string(), std::optional<std::string>("call the crane company"));
    EXPECT_TRUE(shown(editor));
    tapItem(editor->toolbar(), editor->buttonCancel());
    EXPECT_FALSE(shown(editor));
    EXPECT_EQ(tree().find(demo(), openedKey).has_value(), true);
}

TEST_F(BinderMemoEditorTest, DiscardPutsBackTheBinderThatWasCurrent) {
    auto editor = newEditor();
    manager_->setCurrentBinderName(std::string("Weekly plans"));
    TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(TestInput::typeText("draft"));
    tapItem(editor->toolbar(), editor->buttonCancel());
    // The binder screens reload at once, before the answer.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_question_editing_memo_destory"));
    ASSERT_TRUE(answer(ns::localizedString("button_destory")));
    EXPECT_FALSE(shown(editor));
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Site notes"));

    // Without changes Cancel closes at once and keeps the binder chosen.
    editor = newEditor();
    manager_->setCurrentBinderName(std::string("Weekly plans"));
    tapItem(editor->toolbar(), editor->buttonCancel());
    EXPECT_FALSE(shown(editor));
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>("Weekly plans"));
}

TEST_F(BinderMemoEditorTest, WithoutACurrentBinderTheDefaultBinderIsMadeFirst) {
    manager_->setCurrentBinderName(std::nullopt);
    auto editor = newEditor();
    const std::string binder = ns::localizedString("word_default_binder");
    EXPECT_EQ(manager_->currentBinderName(), std::optional<std::string>(binder));
    EXPECT_EQ(binderTitle(*editor), binder + " " + ns::localizedString("greater_than"));
    EXPECT_TRUE(tree().find(demo(), "/FOLDER/.MEMO./" + binder).has_value());

    // When it cannot be made (it exists), no binder becomes current and Save sends nothing.
    root_->dismissViewController(false);
    turn();
    manager_->setCurrentBinderName(std::nullopt);
    editor = newEditor();
    EXPECT_FALSE(manager_->currentBinderName());
    closeAlerts();
    NeighbourServices::clearRecordedAlerts();
    TestInput::tap(editor->detailTextField());
    ASSERT_TRUE(TestInput::typeText("nowhere"));
    emuServer_->clearRequests();
    tapItem(editor->toolbar(), editor->buttonSave());
    turn(0.3);
    EXPECT_TRUE(shown(editor));
    EXPECT_TRUE(requests("POST", "/MEMOFILE/").empty());
    EXPECT_EQ(editor->detailTextField()->text(), "nowhere");
}

// The memos below the binder root of a user, by key path, in any binder.
std::vector<std::string> allMemos(emu::FolderTree& tree, const emu::UserRef& user) {
    std::vector<std::string> out;
    for (const auto& path : tree.listing(user, "/FOLDER/.MEMO."))
        if (path.back() != '/') out.push_back("/FILE" + path);
    return out;
}

// A binder memo's Save the device refuses (its temporary store full, or read-only): the server's
// memo stays as it was (its name and its text), the editor stays open with the edit, and the
// queue's alert names the memo by its first line, cut. Save again once there is room queues the
// text once, and the queue puts it into the binder under the name of its new text.
TEST_F(BinderMemoEditorTest, ASaveTheDeviceRefusesLeavesTheServersMemoAsItWasAndKeepsTheEdit) {
    using memotest::StoreRefusal;
    memotest::ShownClientAlerts said;
    for (StoreRefusal refusal : {StoreRefusal::full, StoreRefusal::readOnly}) {
        SCOPED_TRACE(refusal == StoreRefusal::full ? "full" : "read-only");
        const std::string old = refusal == StoreRefusal::full ? "old plan" : "old list";
        auto editor = openedEditor(old);
        const auto before = allMemos(tree(), demo());
        tapOperation(*editor, 0);
        ASSERT_TRUE(TestInput::typeText(" v2\n" + std::string(600, 'z')));
        const std::string typed = editor->detailTextField()->text();

        memotest::RefusingStore store(refusal);
        tapItem(editor->toolbar(), editor->buttonSave());
        // The editor's own decision, whatever covers it: no close on a refused save.
        EXPECT_FALSE(editor->closeScheduled()) << "the editor chose to close on an update the device refused";
        turn(0.3);
        const std::string shownName = old + " v2\u2026";
        EXPECT_EQ(alertMessage(), ns::localizedFormat("message_upload_not_queued", shownName));
        if (refusal == StoreRefusal::full) snapshot("binder-memo-editor-save-refused-full.png");
        ASSERT_TRUE(answer("OK"));
        turn(0.3);
        EXPECT_TRUE(shown(editor));
        EXPECT_EQ(editor->detailTextField()->text(), typed);
        EXPECT_EQ(editor->remoteFileUrl(), std::optional<std::string>(openedKey));
        EXPECT_EQ(allMemos(tree(), demo()), before);
        EXPECT_EQ(tree().content(demo(), openedKey), std::optional<std::string>(old));
        EXPECT_TRUE(queuedUploads().empty());
        said.clear();

        store.release();
        tapItem(editor->toolbar(), editor->buttonSave());
        ASSERT_TRUE(closedSoon(editor));
        ASSERT_EQ(queuedUploads().size(), 1u);
        StorageServiceLogic::startBatch(true);
        ASSERT_TRUE(waitFor([&] { return queuedUploads().empty(); }));
        StorageServiceLogic::forceStopBatch();
        std::vector<std::string> now = allMemos(tree(), demo());
        std::vector<std::string> added;
        for (const auto& memo : now)
            if (std::find(before.begin(), before.end(), memo) == before.end()) added.push_back(memo);
        ASSERT_EQ(added.size(), 1u) << ::testing::PrintToString(now);
        const std::string named = "/FILE/.MEMO./Site notes/" + month() + "/" + kMemoId + urlEncoded(old + " v2");
        EXPECT_EQ(added[0].rfind(named, 0), 0u) << added[0];
        EXPECT_EQ(tree().content(demo(), added[0]), std::optional<std::string>(
                                                        ns::replacingOccurrences(typed, "\n", "\r\n")));
        EXPECT_FALSE(tree().find(demo(), openedKey).has_value());
        EXPECT_TRUE(said.messages().empty()) << ::testing::PrintToString(said.messages());
    }
}

// A binder memo edited and saved while the server is gone, then, with the server back and the
// binder state emptied (as a binder listing that failed meanwhile leaves it), edited again on top
// of the upload still waiting and saved: the memo stays in its binder, once, with the newest text.
TEST_F(BinderMemoEditorTest, AMemoSavedWhileTheServerIsGoneStaysInItsBinderWithTheNewestText) {
    auto editor = openedEditor("old plan");
    tapOperation(*editor, 0);
    ASSERT_TRUE(TestInput::typeText(" v2"));
    const auto port = static_cast<std::uint16_t>(emuServer_->port());
    emuServer_->stop();
    // Held while the server is gone, so that no other test process's server takes the port.
    testsupport::PortHold gone(port);
    tapItem(editor->toolbar(), editor->buttonSave());
    closeAlerts();
    ASSERT_TRUE(closedSoon(editor));
    auto queued = queuedUploads();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].body, "old plan v2");
    EXPECT_EQ(queued[0].remoteFileName, Path::urlPathFromPath(openedKey).value_or(""));

    gone.release();
    emuServer_->start();
    // As a binder listing that failed meanwhile leaves it.
    manager_->setCurrentBinderName(std::nullopt);
    closeAlerts();
    NeighbourServices::clearRecordedAlerts();
    editor = make<Editor>(OpenerScreenKind::NewMemoEditViewController, opened(openedKey, "old plan", "old plan"));
    present(editor);
    EXPECT_EQ(binderTitle(*editor), "Site notes " + ns::localizedString("greater_than"));
    tapOperation(*editor, 0);
    editor->detailTextField()->setText("");
    ASSERT_TRUE(TestInput::typeText("old plan v3"));
    tapItem(editor->toolbar(), editor->buttonSave());
    ASSERT_TRUE(closedSoon(editor));
    EXPECT_TRUE(NeighbourServices::recordedAlerts().empty());
    ASSERT_EQ(queuedUploads().size(), 2u);

    StorageServiceLogic::startBatch(true);
    ASSERT_TRUE(waitFor([&] { return queuedUploads().empty(); }));
    std::vector<std::string> memos;
    for (const auto& memo : allMemos(tree(), demo()))
        if (memo.find(kMemoId) != std::string::npos) memos.push_back(memo);
    ASSERT_EQ(memos.size(), 1u) << ::testing::PrintToString(allMemos(tree(), demo()));
    EXPECT_EQ(memos[0].rfind("/FILE/.MEMO./Site notes/" + month() + "/" + kMemoId, 0u), 0u) << memos[0];
    EXPECT_EQ(tree().content(demo(), memos[0]), std::optional<std::string>("old plan v3"));
    // No binder of an empty name's year: only the two binders there were.
    std::vector<std::string> binders;
    for (const auto& path : tree().listing(demo(), "/FOLDER/.MEMO."))
        if (path.back() == '/' && std::count(path.begin(), path.end(), '/') == 3) binders.push_back(path);
    EXPECT_EQ(binders, (std::vector<std::string>{"/.MEMO./Site notes/", "/.MEMO./Weekly plans/"}));
}

}  // namespace
