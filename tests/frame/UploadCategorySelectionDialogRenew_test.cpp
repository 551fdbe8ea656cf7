// The upload-folder dialogs: which categories each lists, what a tick and OK store in the
// settings record, the refusals with nothing ticked, the reset's confirmation (OK and cancel),
// the preset ticks of the reset list, and the class-keyed registry the dialogs share.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"
#include "Classes/frame/UploadCategorySelectionDialogRenewClear.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

// The opening screen: keeps the dialog it is told of, as the settings screen and browser do.
class DialogOwner : public UploadCategorySelectionDialogRenewDelegate {
public:
    // The dialogs call this with themselves when shown and with null when closed, so one dialog
    // opened and closed leaves two entries in the list and no current dialog.
    void reSetTessaraAlertView(std::shared_ptr<TessaraAlertView> dialog) override {
        told.push_back(dialog);
        current = dialog;
    }
    ui::InterfaceOrientation getViewControllerInterfaceOrientation() override {
        return ui::InterfaceOrientation::LandscapeLeft;
    }
    std::vector<std::shared_ptr<TessaraAlertView>> told;
    std::shared_ptr<TessaraAlertView> current;
};

class UploadFolderDialogsTest : public FrameTest {
protected:
    // The home folder is switched before the record and the settings are made, so whatever looks
    // it up from here on finds the temporary one. The protected store gets a path in the same
    // folder.
    void SetUp() override {
        FrameTest::SetUp();
        ns::FileManager::setHomeDirectory(home_.str());
        ConfigInfo::Setup setup;
        setup.protectedStore = std::make_shared<ns::ProtectedStore>(home_.str() + "/keys");
        setup.protectedItemName = "test.ConfigInfo";
        record = std::make_shared<ConfigInfo>(setup);
        delegate->setConfigDefine(record);
        settings = std::make_shared<Settings>();
        delegate->setSettings(settings);
        // The callback holds a bare pointer to the fixture, so it must be removed again before the
        // fixture goes; TearDown does that first.
        observer_ = ns::NotificationCenter::defaultCenter().addObserver(
            UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset,
            [this](const ns::Notification&) { ++resets; });
    }
    // Destroying the singletons makes the next test start with new dialog objects, without ticks
    // or an owner from this one. The home folder is given back last, after the settings are
    // released.
    void TearDown() override {
        ns::NotificationCenter::defaultCenter().removeObserver(observer_);
        Singleton::destroyAllSingletons();
        FrameTest::TearDown();
        settings.reset();
        ns::FileManager::setHomeDirectory("");
    }

    // Null once the dialog has closed, because the owner was then told null; tests use that to see
    // that the list has gone.
    std::shared_ptr<SelectDialogBase> list() const {
        return std::dynamic_pointer_cast<SelectDialogBase>(owner->current);
    }
    // Row 0 is the row for all categories, and the listed categories start at row 1. The layout
    // pass comes first so that the table has made its cells. A list must be open, since the result
    // of list() is used unchecked.
    std::shared_ptr<ui::TableViewCell> cell(long row) const {
        list()->tableview()->layoutIfNeeded();
        return list()->tableview()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    std::string rowText(long row) const {
        auto label =
            std::dynamic_pointer_cast<ui::Label>(cell(row)->viewWithTag(SelectDialogBase::kTextLabelTag));
        return label ? label->text() : "<none>";
    }
    std::string rowInfo(long row) const {
        auto label =
            std::dynamic_pointer_cast<ui::Label>(cell(row)->viewWithTag(SelectDialogBase::kInfoLabelTag));
        return label ? label->text() : "<none>";
    }
    // A row without a check button counts as not ticked.
    bool ticked(long row) const {
        auto check =
            std::dynamic_pointer_cast<ui::Button>(cell(row)->viewWithTag(SelectDialogBase::kCheckButtonTag));
        return check && check->isSelected();
    }
    // The tap goes to the check button inside the cell, not to the cell. A failed assertion leaves
    // only this helper; the calling test goes on.
    void tick(long row) const {
        auto check =
            std::dynamic_pointer_cast<ui::Button>(cell(row)->viewWithTag(SelectDialogBase::kCheckButtonTag));
        ASSERT_TRUE(check) << row;
        TestInput::tap(check);
    }
    // The dialog's buttons are told apart by tag: 0 is OK and 1 is cancel. The settling afterwards
    // lets the closing or the following alert finish before the test looks.
    void pressListButton(int index) const {
        auto dialog = list();
        ASSERT_TRUE(dialog);
        for (const auto& v : dialog->dialogView()->subviews()) {
            // The cast comes before the tag, so a view of another kind with the same tag is passed
            // over.
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->tag() == index) {
                TestInput::tap(b);
                settle();
                return;
            }
        }
        // Reached only when no button matched, because a match returns from the loop.
        FAIL() << "no button " << index;
    }
    static std::string alertMessage() {
        auto info = ScreenInspector::currentAlert();
        return info ? info->message : "<no alert>";
    }
    // The arguments follow the category indexes: 0 album, 1 memo, 2 recorder, 3 favourites. Both
    // nullopt and an empty string read back as "" in folders().
    void setFolders(std::optional<std::string> album, std::optional<std::string> memo,
                    std::optional<std::string> recorder, std::optional<std::string> favourites) {
        record->setUploadFolderOfAlbum(std::move(album));
        record->setUploadFolderOfMemo(std::move(memo));
        record->setUploadFolderOfRecorder(std::move(recorder));
        record->setUploadFolderOfFvrt(std::move(favourites));
    }
    // The stored folders of the four categories ("" for none).
    std::vector<std::string> folders() const {
        return {record->uploadFolderOfAlbum().value_or(""), record->uploadFolderOfMemo().value_or(""),
                record->uploadFolderOfRecorder().value_or(""), record->uploadFolderOfFvrt().value_or("")};
    }

    // Declared before the record, the settings and the owner, so it is destroyed after them and
    // the folder outlives the objects that may use it.
    testsupport::TempDir home_;
    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<DialogOwner> owner = std::make_shared<DialogOwner>();
    // Counts the notifications that a finished set or reset posts; refusals and cancels must leave
    // it as it is.
    int resets = 0;
    ns::NotificationCenter::ObserverId observer_ = 0;
};

TEST_F(UploadFolderDialogsTest, SetDialogOffersTheAllowedCategoriesAndStoresTheTickedOnes) {
    // Without the album, the rows are 0 for all, 1 memo, 2 recorder and 3 favourites. The recorder
    // has moved up from row 3 to row 2, so the dialog must map a row through its shortened list to
    // find the category.
    record->setDisableAlbum(1);
    UploadCategorySelectionDialogRenew::showWithTmpUploadFolder("/FOLDER/Projects/2026", "2026", owner);
    settle();
    ASSERT_TRUE(list());
    EXPECT_EQ(owner->told.size(), 1u);
    EXPECT_NE(list()->superview(), nullptr);
    EXPECT_EQ(list()->titleLabel()->text(), "2026");
    const auto names = Settings::uploadCategories();
    EXPECT_EQ(list()->dataArrayVH(), (std::vector<std::string>{names[1], names[2], names[3]}));
    EXPECT_EQ(rowText(2), names[2]);
    for (long row = 0; row <= 3; ++row) EXPECT_FALSE(ticked(row)) << "nothing is ticked at first: " << row;
    snapshot(*window, "upload-folder-set.png");

    tick(2);  // the second category row: recorder
    pressListButton(0);
    EXPECT_EQ(folders(), (std::vector<std::string>{"", "", "/FOLDER/Projects/2026", ""}));
    // The stored index is 2, the recorder's place among all four categories, not 1, its place in
    // the shortened list.
    EXPECT_EQ(settings->selectedUploadCategoryIndexes(), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(alertMessage(), ns::localizedString("message_set_upfolder"));
    EXPECT_EQ(owner->told.back(), nullptr);
    // One entry for the opening and one null for the closing.
    EXPECT_EQ(owner->told.size(), 2u);
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));

    // The record was saved with the folder.
    auto saved = ns::FileManager::readFile(record->savePath());
    ASSERT_TRUE(saved);
    // Looks in the bytes on disk, since folders() reads only the record in memory.
    EXPECT_NE(std::string(saved->begin(), saved->end()).find("/FOLDER/Projects/2026"), std::string::npos);
}

TEST_F(UploadFolderDialogsTest, SelectAllSetsEveryListedCategoryAndCancelStoresNothing) {
    UploadCategorySelectionDialogRenew::showWithTmpUploadFolder("/SHAREFOLDER/Team", "Team", owner);
    settle();
    EXPECT_EQ(list()->dataArrayVH().size(), 4u);
    // Ticks the row for all, so that the cancel has a full selection to throw away.
    tick(0);
    pressListButton(1);  // cancel
    EXPECT_EQ(folders(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(ScreenInspector::currentAlert());
    EXPECT_EQ(owner->told.back(), nullptr);

    // Shown again after the cancel, the dialog must still work from the start: one tap on the row
    // for all and OK give the folder to all four categories.
    UploadCategorySelectionDialogRenew::showWithTmpUploadFolder("/SHAREFOLDER/Team", "Team", owner);
    settle();
    tick(0);
    pressListButton(0);
    EXPECT_EQ(folders(), (std::vector<std::string>(4, "/SHAREFOLDER/Team")));
    EXPECT_EQ(resets, 1);
}

TEST_F(UploadFolderDialogsTest, OkWithNothingTickedKeepsEitherDialogOpenAndChangesNothing) {
    setFolders("/FOLDER/A", std::nullopt, std::nullopt, "/FOLDER/F");
    // The two show functions take different arguments, so each is wrapped in a call without any.
    // The reset dialog gets nullopt and therefore opens with nothing ticked.
    const std::vector<std::function<void()>> shows = {
        [this] { UploadCategorySelectionDialogRenew::showWithTmpUploadFolder("/FOLDER/X", "X", owner); },
        [this] { UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(std::nullopt, owner); },
    };
    for (std::size_t i = 0; i < shows.size(); ++i) {
        SCOPED_TRACE(i);
        shows[i]();
        settle();
        pressListButton(0);
        EXPECT_EQ(alertMessage(), ns::localizedString("message_select_any_functions"));
        // The refusal is answered first; only then can the list underneath be checked and
        // cancelled.
        ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));
        settle();
        EXPECT_NE(list()->superview(), nullptr) << "the list stays open";
        EXPECT_NE(owner->current, nullptr);
        EXPECT_EQ(folders(), (std::vector<std::string>{"/FOLDER/A", "", "", "/FOLDER/F"}));
        EXPECT_EQ(resets, 0);
        // Cancelling closes the list, so the next round opens its own dialog and does not look at
        // this one.
        pressListButton(1);
        EXPECT_EQ(list(), nullptr);
    }
}

TEST_F(UploadFolderDialogsTest, ResetListsOnlyCategoriesWithAFolderAndConfirmingClearsTheTickedOnes) {
    // The memo has no value and the recorder an empty one; both count as having no folder. That
    // leaves indexes 0 and 3, shown in rows 1 and 2.
    setFolders("/FOLDER/Photos/Trip", std::nullopt, "", "/SHAREFOLDER/Shared/Keep");
    UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(std::nullopt, owner);
    settle();
    auto clear = Singleton::instance<UploadCategorySelectionDialogRenewClear>();
    EXPECT_EQ(clear->clearIndexs(), (std::vector<std::int64_t>{0, 3}));
    const auto names = Settings::uploadCategories();
    EXPECT_EQ(list()->titleLabel()->text(), ns::localizedString("word_select_functions_to_reset"));
    EXPECT_EQ(rowText(1), names[0]);
    EXPECT_EQ(rowText(2), names[3]);
    // The expected text comes from the same path conversion, so the check holds in whatever
    // language the test runs.
    EXPECT_EQ(rowInfo(1), *Path::txtForLanguageFromPath(std::string("/FOLDER/Photos/Trip")));
    EXPECT_NE(rowInfo(2).find("/Shared/Keep"), std::string::npos);
    EXPECT_EQ(rowInfo(2).find("/SHAREFOLDER"), std::string::npos) << "the tree shows by its name";
    // Row 2 stands for category 3 here, so a reset that took the row number for the index would
    // clear the wrong folder.
    tick(2);
    EXPECT_TRUE(ticked(2));
    EXPECT_FALSE(ticked(1));
    snapshot(*window, "upload-folder-reset.png");

    pressListButton(0);
    EXPECT_EQ(list(), nullptr) << "the list closes before the question";
    auto info = ScreenInspector::currentAlert();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "");
    EXPECT_EQ(info->message, ns::localizedString("message_reset_upfolder"));
    auto buttons = info->buttonTitles();
    // Both lists are sorted because the order of the buttons is not part of this check.
    std::sort(buttons.begin(), buttons.end());
    std::vector<std::string> expected{ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected);
    // Nothing is announced while the question is open; the clearing and the notification wait for
    // its OK.
    EXPECT_EQ(resets, 0);
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    settle();
    EXPECT_EQ(folders(), (std::vector<std::string>{"/FOLDER/Photos/Trip", "", "", ""}));
    EXPECT_EQ(resets, 1);
}

TEST_F(UploadFolderDialogsTest, CancellingTheResetQuestionKeepsEveryFolder) {
    setFolders("/FOLDER/A", "/FOLDER/M", "/FOLDER/R", "/FOLDER/F");
    UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(std::nullopt, owner);
    settle();
    // Every category has a folder and is selected, so a reset that ignored the cancel would show
    // in all four values.
    tick(0);
    pressListButton(0);
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_cancel")));
    settle();
    EXPECT_EQ(folders(), (std::vector<std::string>{"/FOLDER/A", "/FOLDER/M", "/FOLDER/R", "/FOLDER/F"}));
    EXPECT_EQ(resets, 0);
    // An answer under another tag does nothing either.
    Singleton::instance<UploadCategorySelectionDialogRenewClear>()->alertViewTag(1, 0);
    EXPECT_EQ(folders()[0], "/FOLDER/A");
    EXPECT_EQ(resets, 0);
}

// The memo has no folder, so "all" means the three listed categories, not the four that exist.
TEST_F(UploadFolderDialogsTest, ResetListTicksTheGivenCategoriesAndTheAllRowWhenAllAreGiven) {
    setFolders("/FOLDER/A", std::nullopt, "/FOLDER/R", "/FOLDER/F");
    struct Case {
        // Category indexes, not rows: index 0 is row 1 and index 2 is row 2, because the memo is
        // left out. For {1, 2} the memo is dropped and only row 2 is ticked; {0, 2, 3} covers
        // every listed row, so row 0 is ticked as well.
        std::optional<std::vector<std::int64_t>> given;
        std::vector<bool> ticks;  // rows 0 (all), 1 (album), 2 (recorder), 3 (favourites)
    };
    const std::vector<Case> cases = {
        {std::nullopt, {false, false, false, false}},
        {std::vector<std::int64_t>{3}, {false, false, false, true}},
        {std::vector<std::int64_t>{1, 2}, {false, false, true, false}},  // memo has no row
        {std::vector<std::int64_t>{0, 2, 3}, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        // 99 marks the case without a value, as the given lists have one to three entries.
        SCOPED_TRACE(c.given ? c.given->size() : 99);
        UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(c.given, owner);
        settle();
        for (long row = 0; row < 4; ++row)
            EXPECT_EQ(ticked(row), c.ticks[static_cast<std::size_t>(row)]) << row;
        // Closes the list so that the ticks of one case cannot be taken for those of the next.
        pressListButton(1);
    }
}

// No category has a folder, so the list has only the row for all. Ticking it is enough to pass the
// refusal for an empty selection, although no category is selected behind it.
TEST_F(UploadFolderDialogsTest, ConfirmingAnEmptyResetListClearsNothingAndStillAnnounces) {
    UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(std::nullopt, owner);
    settle();
    EXPECT_TRUE(list()->dataArrayVH().empty());
    tick(0);
    pressListButton(0);
    ASSERT_TRUE(ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    settle();
    EXPECT_TRUE(
        Singleton::instance<UploadCategorySelectionDialogRenewClear>()->realSelectedIndexes().empty());
    // This also proves which alert was answered: the refusal has an OK button too, but it posts
    // nothing.
    EXPECT_EQ(resets, 1);
}

}  // namespace
}  // namespace frametest
