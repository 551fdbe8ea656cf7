// The availability rules: each predicate over a table of entries (kind, tree, lock holder, access,
// rights, offline state, server version), and the tab, network and clipboard conditions.
#include <gtest/gtest.h>

#include "Classes/data/AppConfig.h"
#include "Classes/data/Settings.h"
#include "platform/net/Reachability.h"
#include "tests/browser/RulesTestSupport.h"

namespace browsertest {
namespace {

using Entry = std::shared_ptr<fileInformation>;

// One table line, filled by position from a braced list, so the order label, entry, expected
// answer has to stay as it is for the tables below to keep their meaning.
struct Row {
    const char* what;
    Entry entry;
    bool expected;
};

// Runs one predicate over a whole table. The vector type is spelled out instead of deduced, which
// is what lets callers pass a braced list of rows directly.
template <typename Predicate>
void expectRows(const std::vector<Row>& rows, Predicate predicate) {
    // EXPECT rather than ASSERT, so a wrong row does not hide the ones after it. The label is
    // printed on failure because the predicate's bare true or false would not tell which entry was
    // meant.
    for (const Row& row : rows) EXPECT_EQ(predicate(row.entry), row.expected) << row.what;
}

// Delete and rename share one table, while cut gets its own because it answers differently for
// some of the same entries: a folder in favourites or inside the trash may be cut but neither
// deleted nor renamed through these menus.
TEST_F(RulesTest, FolderDeleteRenameAndCutOfFolders) {
    // Depth decides within the shared tree: /SHAREFOLDER/Team is the shared folder itself and is
    // refused, /SHAREFOLDER/Team/Docs lies one level inside it and is accepted. Confidential
    // folders are refused by three separate marks: the id's suffix, an isALCSubFolder option and
    // the isConfidential option.
    const std::vector<Row> rows = {
        {"plain personal folder", Make("/FOLDER/Docs"), true},
        {"folder one level inside a shared folder", Make("/SHAREFOLDER/Team/Docs"), true},
        {"the shared folder itself", Make("/SHAREFOLDER/Team"), false},
        {"a fixed root", Make("UK_MYFOLDER"), false},
        {"the slide root by path", Make("/FOLDER/.MySlide."), false},
        {"backup folder", Make("/FOLDER/BackupFolder"), false},
        {"below the backup folder", Make("/FOLDER/BackupFolder/x"), false},
        {"favourites", Make("/FOLDER/.Favorite./x"), false},
        {"the trash", Make("/FOLDER/.Trash."), false},
        {"in the trash", Make("/FOLDER/.Trash./old"), false},
        {"read-only", Make("/FOLDER/Docs").readOnly(), false},
        {"offline copy", Make("/FOLDER/Docs").offline(), false},
        {"confidential root", Make("/SHAREFOLDER/Team/C", "x_confidential_distribution"), false},
        {"below confidential", Make("/SHAREFOLDER/Team/C/D").option("isALCSubFolder2"), false},
        {"marked confidential", Make("/SHAREFOLDER/Team/C").option("isConfidential"), false},
        {"a file", Make("/FILE/a.txt"), false},
    };
    expectRows(rows, [this](const Entry& e) { return browser->canFolderShowDeleteMenu(e); });
    // The same rows as for delete, so the two rules must agree on each of them. If one is meant to
    // change alone, the table has to be split first.
    expectRows(rows, [this](const Entry& e) { return browser->canFolderShowRenameMenu(e); });

    // For files, ownership and locks count as well. The shared file locked by "demo" may be cut
    // and the one locked by "alice" may not, so it is the lock's holder that matters, not that a
    // lock exists.
    const std::vector<Row> cut = {
        {"plain folder", Make("/FOLDER/Docs"), true},
        {"favourites folder", Make("/FOLDER/.Favorite./x"), true},
        {"the trash", Make("/FOLDER/.Trash."), false},
        {"the shared folder itself", Make("/SHAREFOLDER/Team"), false},
        {"folder in the trash", Make("/FOLDER/.Trash./old"), true},
        {"own file", Make("/FILE/a.txt"), true},
        {"someone else's file", Make("/FILE/a.txt").owner(0), false},
        {"someone else's briefcase file", Make("/FILE/a.txt").owner(0).briefcase().offline(), false},
        {"file in the trash", Make("/FILE/.Trash./a.txt"), true},
        {"shared file locked by another", Make("/SHAREFILE/Team/a.txt").lock("alice"), false},
        {"shared file locked by me", Make("/SHAREFILE/Team/a.txt").lock("demo"), true},
        {"read-only shared file locked by another", Make("/SHAREFILE/Team/a.txt").lock("alice").readOnly(), false},
        {"file being copied", Make("/FILE/a.txt").copying("0"), false},
        {"read-only shared file", Make("/SHAREFILE/Team/a.txt").readOnly(), false},
        {"backup file", Make("/FILE/BackupFolder/a.txt"), true},
    };
    expectRows(cut, [this](const Entry& e) { return browser->canShowCutMenu(e); });
}

// A folder below one the policy lists as read-only is read-only too, also when its own record is
// not flagged (a search hit, a shortcut's target, the clipboard); a sibling whose name only starts
// like the read-only or the backup folder's is a plain folder.
TEST_F(RulesTest, FoldersBelowAPolicysReadOnlyFolderAndLookalikeSiblings) {
    // The read-only folders have to be recorded in the settings before any predicate runs, since
    // the entries checked below carry no read-only flag of their own.
    auto settings = commonAppDelegate::settings();
    ASSERT_TRUE(settings);
    settings->processReadOnlyOfFileInfo(Make("/FOLDER/Locked").readOnly(), false);
    settings->processReadOnlyOfFileInfo(Make("/SHAREFOLDER/Team/Frozen").readOnly(), false);
    // An ASSERT, because the refusals expected below rest on both paths having been recorded;
    // without them the later failures would only mislead.
    ASSERT_EQ(settings->readonlyPaths().size(), 2u);
    // The siblings guard against a bare prefix comparison: "/FOLDER/Locked2" begins with
    // "/FOLDER/Locked" yet is not below it, whereas "/FOLDER/Locked/Sub" is. A match must
    // therefore end at a path separator.
    const std::vector<Row> rows = {
        {"below a read-only personal folder", Make("/FOLDER/Locked/Sub"), false},
        {"deeper below it", Make("/FOLDER/Locked/Sub/Deeper"), false},
        {"below a read-only shared folder", Make("/SHAREFOLDER/Team/Frozen/Sub"), false},
        {"a sibling that starts like the read-only folder", Make("/FOLDER/Locked2"), true},
        {"a sibling that starts like the backup folder", Make("/FOLDER/BackupFolder2"), true},
        {"below that sibling", Make("/FOLDER/BackupFolder2/x"), true},
    };
    expectRows(rows, [this](const Entry& e) { return browser->canFolderShowDeleteMenu(e); });
    expectRows(rows, [this](const Entry& e) { return browser->canFolderShowRenameMenu(e); });
    // Cut and upload selection go through the same rows as delete and rename, so an inherited
    // read-only state has to reach all four rules.
    expectRows(rows, [this](const Entry& e) { return browser->canShowCutMenu(e); });
    expectRows(rows, [this](const Entry& e) { return browser->canBeSelectedAsUploadFolder(e); });
}

TEST_F(RulesTest, RestoreCopyPathUploadFolderAndShortcuts) {
    // Files can be restored from any depth of the personal trash, folders only when they lie
    // directly in it: /FOLDER/.Trash./old passes, /FOLDER/.Trash./old/sub does not. The read-only
    // flag blocks a file here but not a folder.
    expectRows(
        {
            {"file directly in the personal trash", Make("/FILE/.Trash./a.txt"), true},
            {"file deeper in the personal trash", Make("/FILE/.Trash./old/a.txt"), true},
            {"folder directly in the personal trash", Make("/FOLDER/.Trash./old"), true},
            {"folder deeper in the personal trash", Make("/FOLDER/.Trash./old/sub"), false},
            {"file directly in a shared trash", Make("/SHAREFILE/Team/.Trash./a.txt"), true},
            {"folder directly in a shared trash", Make("/SHAREFOLDER/Team/.Trash./old"), true},
            {"the trash itself", Make("/FOLDER/.Trash."), false},
            {"a file outside the trash", Make("/FILE/a.txt"), false},
            {"read-only file in the trash", Make("/FILE/.Trash./a.txt").readOnly(), false},
            {"read-only folder in the trash", Make("/FOLDER/.Trash./old").readOnly(), true},
        },
        [this](const Entry& e) { return browser->canShowRevertMenu(e); });
    // Both files and folders have a path to copy, but an offline file, a root and anything
    // confidential are refused.
    expectRows(
        {
            {"file", Make("/FILE/a.txt"), true},
            {"offline file", Make("/FILE/a.txt").offline(), false},
            {"folder", Make("/FOLDER/Docs"), true},
            {"root", Make("UK_SHAREFOLDER"), false},
            {"confidential", Make("/SHAREFOLDER/T/C", "a_confidential_distribution"), false},
            {"below confidential", Make("/SHAREFOLDER/T/C/D").option("isALCSubFolder1"), false},
        },
        [this](const Entry& e) { return browser->canShowCopyPathMenu(e); });
    // The two roots differ: the personal root accepts uploads itself, while in the shared tree a
    // shared folder has to be chosen first.
    expectRows(
        {
            {"personal folder", Make("/FOLDER/Docs"), true},
            {"personal root", Make("UK_MYFOLDER"), true},
            {"shared folder", Make("/SHAREFOLDER/Team"), true},
            {"shared root", Make("UK_SHAREFOLDER"), false},
            {"today entry", Make("UK_TODAYALBUM"), false},
            {"offline root", Make("UK_OFFLINEFOLDER"), false},
            {"offline copy", Make("/FOLDER/Docs").offline(), false},
            {"backup", Make("/FOLDER/BackupFolder"), false},
            {"favourites", Make("UK_FVRTFOLDER"), false},
        },
        [this](const Entry& e) { return browser->canBeSelectedAsUploadFolder(e); });
    expectRows(
        {
            {"folder", Make("/FOLDER/Docs"), true},
            {"file", Make("/SHAREFILE/T/a.pdf"), true},
            {"personal root", Make("UK_MYFOLDER"), false},
            {"inside favourites", Make("/FOLDER/.Favorite./x"), false},
            {"offline briefcase root", Make("UK_OFFLINE_BRIEFCASEFOLDER"), false},
        },
        [this](const Entry& e) { return browser->canFvrtWhenLongTouch(e); });
    // Switched off last, because it changes the configuration for the rest of the test. The same
    // folder was accepted in the first row above, so the refusal comes from this setting alone.
    config_->setHasShortCut(false);
    EXPECT_FALSE(browser->canFvrtWhenLongTouch(Make("/FOLDER/Docs")));
}

TEST_F(RulesTest, EditableAndTheTabSwitches) {
    // Another owner's file becomes editable through its permission, as the second and third rows
    // differ in nothing else. These rows run before the album tab is disabled below.
    expectRows(
        {
            {"own text file", Make("/FILE/a.txt"), true},
            {"others' text file with permission", Make("/FILE/a.txt").owner(0).permission(1), true},
            {"others' text file", Make("/FILE/a.txt").owner(0), false},
            {"offline text file", Make("/FILE/a.txt").offline(), false},
            {"read-only text file", Make("/FILE/a.txt").readOnly(), false},
            {"a PDF", Make("/FILE/a.pdf"), false},
        },
        [this](const Entry& e) { return browser->editable(e); });
    record->setDisableAlbum(1);
    // With only the album disabled, the tabs on either side of it in this list show that the
    // switch affects no other kind and that the answer follows the current selection.
    for (auto [kind, disabled] : std::vector<std::pair<FinderScreen::TabKind, bool>>{
             {FinderScreen::TabKind::Folder, false}, {FinderScreen::TabKind::Album, true}, {FinderScreen::TabKind::Memo, false}}) {
        browser->selectedKind = kind;
        EXPECT_EQ(browser->isDisabled(), disabled);
        // The very file that was editable above is refused while its tab is disabled, so editable
        // depends on the selected tab as well as on the entry.
        EXPECT_EQ(browser->editable(Make("/FILE/a.txt")), !disabled);
    }
    // The loop left the memo tab selected, so the kind is set again before each of these checks.
    browser->selectedKind = FinderScreen::TabKind::Album;
    EXPECT_TRUE(browser->checkDisabled());
    browser->selectedKind = FinderScreen::TabKind::Folder;
    EXPECT_FALSE(browser->checkDisabled());

    // Asked before this test sets a duplicated file: the answer is then true. Afterwards it
    // follows the file's owner and permission, as for editable.
    EXPECT_TRUE(browser->duplicatedFileEditable());
    browser->setDuplicatedFile(Make("/FILE/a.txt").owner(0));
    EXPECT_FALSE(browser->duplicatedFileEditable());
    browser->setDuplicatedFile(Make("/FILE/a.txt").owner(0).permission(1));
    EXPECT_TRUE(browser->duplicatedFileEditable());
}

TEST_F(RulesTest, MakeAndDeleteFolderFollowTheNetwork) {
    // These answers hold with the network up; the override further down turns the first of them
    // around.
    expectRows(
        {
            {"personal folder", Make("/FOLDER/Docs"), true},
            {"shared root", Make("UK_SHAREFOLDER"), false},
            {"a folder without id", Make("/FOLDER/Docs", ""), false},
            {"the trash", Make("/FOLDER/.Trash."), false},
            {"confidential", Make("/SHAREFOLDER/T", "s_confidential_distribution"), false},
            {"read-only", Make("/SHAREFOLDER/T").readOnly(), false},
        },
        [this](const Entry& e) { return browser->canMakeDir(e); });
    // Being empty is required but not enough: the shared folder itself and a folder in the trash
    // are refused even when empty.
    expectRows(
        {
            {"empty folder inside a shared folder", Make("/SHAREFOLDER/Team/Docs").empty(), true},
            {"the shared folder itself", Make("/SHAREFOLDER/Team").empty(), false},
            {"a folder that is not empty", Make("/SHAREFOLDER/Team/Docs"), false},
            {"empty personal folder", Make("/FOLDER/Docs").empty(), true},
            {"empty folder in the trash", Make("/FOLDER/.Trash./x").empty(), false},
        },
        [this](const Entry& e) { return browser->canDeleteDir(e); });
    // The override is static and not tied to a scope, so it applies to everything after it in this
    // test. That is why the tables above come first.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    // This folder and the empty one on the next line were both accepted above, so only the lost
    // connection can explain the refusals.
    EXPECT_FALSE(browser->canMakeDir(Make("/FOLDER/Docs")));
    EXPECT_FALSE(browser->canDeleteDir(Make("/FOLDER/Docs").empty()));
    clip(Make("/FILE/a.txt"));
    EXPECT_FALSE(browser->canPasteInDir(Make("/FOLDER/Docs")));
    // The browser's current folder is set to match the folder asked about before the visibility of
    // paste is checked.
    browser->setCurrentDir(Make("/FOLDER/Docs"));
    EXPECT_TRUE(browser->canShowPasteInDir(Make("/FOLDER/Docs"))) << "shown, but disabled";
}

TEST_F(RulesTest, PasteIsShownAndAllowedByWhereTheClipboardEntryCameFrom) {
    // The target is kept as a path and made into an entry inside the loop, where one object serves
    // both as the current folder and as the argument.
    struct Case {
        const char* what;
        Entry clipboard;
        std::string current;
        bool shown;
        bool allowed;
    };
    // Shown and allowed are independent answers. A folder cut from /FOLDER/A/x is not offered
    // paste in /FOLDER/A, where it already is, though pasting counts as allowed; a file in
    // favourites is offered paste but not allowed it. Between shared folders the first level
    // counts: A/x may go to A/y but not to B/y.
    const std::vector<Case> cases = {
        {"cut folder into itself", Make("/FOLDER/A").cut(), "/FOLDER/A", false, true},
        {"cut folder below itself", Make("/FOLDER/A").cut(), "/FOLDER/A/sub", false, true},
        {"cut folder back where it was", Make("/FOLDER/A/x").cut(), "/FOLDER/A", false, true},
        {"cut personal top folder back to My folder", Make("/FOLDER/A").cut(), "UK_MYFOLDER", false, true},
        {"copied folder into itself", Make("/FOLDER/A"), "/FOLDER/A", true, true},
        {"cut file back where it was", Make("/FILE/A/a.txt").full("/A/a.txt").cut(), "/FOLDER/A", false, true},
        {"cut shared file elsewhere", Make("/SHAREFILE/T/a.txt").full("/T/a.txt").cut(), "/SHAREFOLDER/U", true, true},
        {"cut shared folder within its shared folder", Make("/SHAREFOLDER/A/x").cut(), "/SHAREFOLDER/A/y", true, true},
        {"cut shared folder into another shared folder", Make("/SHAREFOLDER/A/x").cut(), "/SHAREFOLDER/B/y", true, false},
        {"cut personal folder into a shared folder", Make("/FOLDER/P").cut(), "/SHAREFOLDER/B/y", true, true},
        {"a file into favourites", Make("/FILE/a.txt"), "/FOLDER/.Favorite.", true, false},
        {"a shortcut into favourites", Make("/FILE/a.pdf.fvrt").kind(21), "/FOLDER/.Favorite.", true, true},
        {"anything into the trash", Make("/FILE/a.txt"), "/FOLDER/.Trash.", true, false},
    };
    for (const Case& c : cases) {
        // Each case replaces the clipboard entry of the one before, so the cases do not depend on
        // their order.
        clip(c.clipboard);
        Entry dir = Make(c.current);
        browser->setCurrentDir(dir);
        EXPECT_EQ(browser->canShowPasteInDir(dir), c.shown) << c.what;
        EXPECT_EQ(browser->canPasteInDir(dir), c.allowed) << c.what;
    }
    // Another tab than the folder tab takes only what was taken in it.
    clip(Make("/FILE/a.txt"), 0);
    Entry dir = Make("/FOLDER/Photos");
    browser->setCurrentDir(dir);
    browser->selectedKind = FinderScreen::TabKind::Album;
    // The entry was taken in tab 0, so with tab 1 selected paste is hidden. Going back to index 0
    // below shows it again with nothing else changed.
    browser->selectedIndex = 1;
    EXPECT_FALSE(browser->canShowPasteInDir(dir));
    browser->selectedIndex = 0;
    EXPECT_TRUE(browser->canShowPasteInDir(dir));
    // An empty clipboard hides paste even in the matching tab, so the rule has to cope with a null
    // source entry.
    manager_->setCopyingSourceFileInfo(nullptr);
    EXPECT_FALSE(browser->canShowPasteInDir(dir));
}

}  // namespace
}  // namespace browsertest
