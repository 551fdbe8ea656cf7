// The long-touch menu: the ordered titles of the sheet for a table of entries (tree, lock holder,
// access, rights, trash, kind), and the hand-over of the chosen title.
#include <gtest/gtest.h>

#include "Classes/data/AppConfig.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/browser/RulesTestSupport.h"
#include "tests/support/RunLoopTurn.h"

namespace browsertest {
namespace {

class LongTouchMenuTest : public RulesTest {
protected:
    // Turns the shortcut, lock, trash, briefcase and mail functions on, so that an item missing
    // from a menu is missing because of the entry and not because of a switch. The base SetUp runs
    // first and the settings made here come on top of it.
    void SetUp() override {
        RulesTest::SetUp();
        config_->setHasShortCut(true);
        config_->setHasFileLock(true);
        config_->setCanUseTrash(true);
        config_->setCurrentServerVersion(std::string("2.6.0"));
        record->setEnableOfflineBriefCase(true);
        record->setDisableOfflineBriefCase(false);
        record->setEnableMail(true);
    }
    // The menu depends on the folder shown as well as on the entry, so the current folder is set
    // before the menu is asked for. Titles alone are compared here; the actions have a test of
    // their own.
    std::vector<std::string> titles(const std::shared_ptr<fileInformation>& entry, const std::string& currentDir) {
        browser->setCurrentDir(Make(currentDir));
        std::vector<std::string> out;
        for (const auto& item : browser->longTouchMenu(entry)) out.push_back(item.title);
        return out;
    }
    static std::vector<std::string> texts(std::initializer_list<const char*> keys) {
        std::vector<std::string> out;
        for (const char* key : keys) out.push_back(ns::localizedString(key));
        return out;
    }
};

TEST_F(LongTouchMenuTest, TitlesInOrderForEachKindOfEntry) {
    // The combined item is a format text filled with the title for showing a file, so it cannot
    // come from texts() and is put in separately.
    const std::string lockAndOpen = ns::format(ns::localizedString("custom_locking"), ns::localizedString("menu_file_show"));
    struct Case {
        const char* what;
        std::shared_ptr<fileInformation> entry;
        std::string currentDir;
        std::vector<std::string> expected;
    };
    // Position 7 is right after "menu_file_lock", the seventh title of the list this is applied
    // to. Adding a title before that one means moving this number too.
    auto withLock = [&](std::vector<std::string> v) {
        v.insert(v.begin() + 7, lockAndOpen);
        return v;
    };
    // A text file starts with edit, a PDF with show. A lock held by "alice" takes away rename,
    // delete and cut, while one held by "demo", the user of these tests, keeps them and adds the
    // unlock items. An empty list means that no menu is offered.
    const std::vector<Case> cases = {
        {"own text file", Make("/FILE/a.txt"), "UK_MYFOLDER",
         texts({"menu_file_edit", "menu_file_rename", "menu_file_delete", "menu_cut", "menu_file_copy",
                "menu_copy_path_to_clipboard", "menu_file_mail_send", "menu_file_open_other_app", "menu_file_shortcut_add",
                "menu_store_in_briefcase"})},
        {"shared PDF locked by another", Make("/SHAREFILE/Team/a.pdf").lock("alice"), "/SHAREFOLDER/Team",
         texts({"menu_file_show", "menu_file_copy", "menu_copy_path_to_clipboard", "menu_file_mail_send",
                "menu_file_open_other_app", "menu_file_shortcut_add", "menu_store_in_briefcase"})},
        {"shared PDF locked by me", Make("/SHAREFILE/Team/a.pdf").lock("demo"), "/SHAREFOLDER/Team",
         texts({"menu_file_show", "menu_file_rename", "menu_file_delete", "menu_cut", "menu_file_copy",
                "menu_copy_path_to_clipboard", "menu_file_unlock", "menu_file_edit_allow", "menu_file_mail_send",
                "menu_file_open_other_app", "menu_file_shortcut_add", "menu_store_in_briefcase"})},
        {"shared PDF nobody holds", Make("/SHAREFILE/Team/a.pdf").permission(1), "/SHAREFOLDER/Team",
         withLock(texts({"menu_file_show", "menu_file_rename", "menu_file_delete", "menu_cut", "menu_file_copy",
                         "menu_copy_path_to_clipboard", "menu_file_lock", "menu_file_edit_forbidden",
                         "menu_file_mail_send", "menu_file_open_other_app", "menu_file_shortcut_add",
                         "menu_store_in_briefcase"}))},
        {"read-only file", Make("/FILE/a.txt").readOnly(), "UK_MYFOLDER",
         texts({"menu_file_show", "menu_file_copy", "menu_copy_path_to_clipboard", "menu_file_mail_send",
                "menu_file_open_other_app", "menu_file_shortcut_add", "menu_store_in_briefcase"})},
        {"file in the trash", Make("/FILE/.Trash./a.txt").full("/.Trash./a.txt"), "/FOLDER/.Trash.",
         texts({"menu_restore", "menu_show_original_location", "menu_copy_path_to_clipboard", "menu_cut",
                "menu_file_delete"})},
        {"plain folder", Make("/FOLDER/Docs"), "UK_MYFOLDER",
         texts({"menu_file_rename", "menu_file_shortcut_add", "menu_set_upfolder", "menu_copy_path_to_clipboard",
                "menu_file_delete", "menu_cut"})},
        {"the upload entry", Make("/FILE/up.txt").kind(16), "UK_MYFOLDER", {}},
        {"a file being copied", Make("/FILE/a.txt").copying("1"), "UK_MYFOLDER", {}},
        {"the offline root", Make("UK_OFFLINEFOLDER").offline(), "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(titles(c.entry, c.currentDir), c.expected) << c.what;

    // Without the trash a folder loses its delete item and keeps the rest in the same order.
    config_->setCanUseTrash(false);
    EXPECT_EQ(titles(Make("/FOLDER/Docs"), "UK_MYFOLDER"),
              texts({"menu_file_rename", "menu_file_shortcut_add", "menu_set_upfolder", "menu_copy_path_to_clipboard",
                     "menu_cut"}));
}

// Asks the configuration for its part of the menu, without the items the browser adds. That is why
// cut, the path copy, the shortcut and the briefcase items appear in none of these lists.
TEST_F(LongTouchMenuTest, FilePolicyRemovalRules) {
    struct Case {
        const char* what;
        bool disabled;
        std::shared_ptr<fileInformation> entry;
        std::vector<std::string> expected;
    };
    // Entries that differ in one mark show what it removes: owner(0) loses rename and delete, but
    // not when the file is also a briefcase file. copying("0") leaves four items, whereas
    // copying("1") in the test above leaves no menu at all.
    const std::vector<Case> cases = {
        {"R1 unknown kind", false, Make("/FILE/a.xyz"),
         texts({"menu_file_rename", "menu_file_delete", "menu_file_copy", "menu_file_mail_send", "menu_file_open_other_app"})},
        {"R1 a sound without a known kind", false, Make("/FILE/a.m4a").kind(0),
         texts({"menu_file_show", "menu_file_rename", "menu_file_delete", "menu_file_copy", "menu_file_mail_send",
                "menu_file_open_other_app"})},
        {"R2 function switched off", true, Make("/FILE/a.pdf"), texts({"menu_file_show", "menu_file_open_other_app"})},
        {"R3 not the owner", false, Make("/FILE/a.pdf").owner(0),
         texts({"menu_file_show", "menu_file_copy", "menu_file_mail_send", "menu_file_open_other_app"})},
        {"R3 not the owner of a briefcase file", false, Make("/FILE/a.pdf").owner(0).briefcase(),
         texts({"menu_file_show", "menu_file_rename", "menu_file_delete", "menu_file_copy", "menu_file_mail_send",
                "menu_file_open_other_app"})},
        {"R5 a shortcut", false, Make("/FILE/a.pdf.fvrt").kind(21),
         texts({"menu_file_show", "menu_file_rename", "menu_file_delete", "menu_file_copy", "menu_file_open_other_app"})},
        {"R6 an offline copy", false, Make("/FILE/a.pdf").offline(), texts({"menu_file_show", "menu_file_open_other_app"})},
        {"R8 a running copy", false, Make("/FILE/a.pdf").copying("0"),
         texts({"menu_file_show", "menu_file_copy", "menu_file_mail_send", "menu_file_open_other_app"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config_->longTouchMenuItems(c.disabled, false, "TABID_FOLDER", c.entry, false), c.expected) << c.what;

    // R8 also removes the combined lock item, which begins with the "menu_file_locking" text.
    const auto shared = config_->longTouchMenuItems(false, true, "TABID_FOLDER", Make("/SHAREFILE/T/a.pdf").copying("0"), false);
    // rfind with position 0 can match at the start alone, so a result other than 0 means that the
    // title does not begin with the lock text.
    for (const auto& title : shared) EXPECT_NE(title.rfind(ns::localizedString("menu_file_locking"), 0), 0u) << title;
    EXPECT_EQ(shared, texts({"menu_file_show", "menu_file_copy", "menu_file_mail_send", "menu_file_open_other_app"}));
}

TEST_F(LongTouchMenuTest, ChoosingATitleHandsItToTheDispatcher) {
    browser->setCurrentDir(Make("UK_MYFOLDER"));
    std::shared_ptr<fileInformation> file = Make("/FILE/a.txt");
    // The dispatcher is handed a title and no entry; it acts on the long-touched one, so this has
    // to be set before an item's action runs.
    browser->setLongTouchedInfo(file);
    auto items = browser->longTouchMenu(file);
    // The first and the last item are both used below, and they have to be different ones.
    ASSERT_GE(items.size(), 2u);
    // A policy item reaches the dispatcher on the next turn of the main loop.
    items[0].action();
    // Nothing has arrived yet: the action has queued the hand-over, and serveQueued runs it. Code
    // that calls a policy item must not count on its effect right away.
    EXPECT_TRUE(browser->menuHandOvers().empty());
    testsupport::serveQueued();
    ASSERT_EQ(browser->menuHandOvers().size(), 1u);
    EXPECT_EQ(browser->menuHandOvers()[0].tag, 100);
    EXPECT_EQ(browser->menuHandOvers()[0].buttonIndex, 0);
    EXPECT_EQ(browser->menuHandOvers()[0].option->at("TITLE_MENU"), ns::localizedString("menu_file_edit"));
    // ... and the dispatcher opens the long-touched file.
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0].first->uk(), std::optional<std::string>("/FILE/a.txt"));
    // The browser's own items hand over at once.
    items.back().action();
    ASSERT_EQ(browser->menuHandOvers().size(), 2u);
    EXPECT_EQ(browser->menuHandOvers()[1].option->at("TITLE_MENU"), ns::localizedString("menu_store_in_briefcase"));
    // The long touch remembers its entry even when no sheet is shown.
    auto upload = Make("/FILE/up.txt").kind(16);
    // An entry of kind 16 has an empty menu, as the table above shows. It is stored all the same,
    // so code that reads the long-touched entry later finds this one and not the file touched
    // before it.
    browser->openLongTouch(upload);
    EXPECT_EQ(browser->longTouchedInfo(), upload.e);
}

}  // namespace
}  // namespace browsertest
