// Type texts and icon names: kinds, trees, offline marks from the jobs and the briefcase.
#include <gtest/gtest.h>

#include "Classes/data/AppConfig.h"
#include "tests/browser/RulesTestSupport.h"

namespace browsertest {
namespace {

using Jobs = std::vector<FinderViewController::OfflineJobState>;

// A browser whose offline engine lists are given by the test.
class IconBrowser : public RulesBrowser {
public:
    // Each test fills these two lists directly. The overrides hand out copies made at the time of
    // the call, so a list changed between two checks takes effect at the next question.
    Jobs jobs;
    Layer briefcase;
    std::vector<OfflineJobState> offlineJobsSnapshot() const override { return jobs; }
    Layer briefCaseOnlineSnapshot() const override { return briefcase; }
};

// The inherited set-up runs first because this one goes on to use config_, which belongs to the
// base fixture. The test bodies then only fill the browser's lists and ask it for names.
class IconsTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        config_->setHasShortCut(true);
        icons = std::make_shared<IconBrowser>();
    }
    std::shared_ptr<IconBrowser> icons;
};

TEST_F(IconsTest, TypeTexts) {
    // Kinds 12 and 99 share the "unknown" text, so a kind without a text of its own gets a
    // readable fallback and not an empty string.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {2, ns::localizedString("button_photo")}, {8, "PDF"},   {15, ns::localizedString("word_folder")},
        {21, ns::localizedString("word_shortcut")}, {24, "CSV"}, {12, ns::localizedString("title_status_unknown")},
        {99, ns::localizedString("title_status_unknown")}};
    for (const auto& [kind, text] : cases) EXPECT_EQ(icons->getFileTypeString(Make("/FILE/x").kind(kind), 0), text) << kind;
    // With 1 as the second argument the answer is "unknown" although the name ends in .pdf: the
    // text is not derived from the name.
    EXPECT_EQ(icons->getFileTypeString(Make("/FILE/a.pdf"), 1), ns::localizedString("title_status_unknown"));
}

TEST_F(IconsTest, OnlineAndOfflineIcons) {
    // both.pdf stands in the update list and in the delete list, and the table below expects
    // icon_pdf_del.png for it: a pending deletion outranks a pending update.
    FinderViewController::OfflineJobState personal;
    personal.folderType = 0;
    personal.updateFiles = {"/FILE/Docs/a.pdf", "/FILE/Docs/both.pdf", "/FOLDER/Docs/Sub"};
    personal.deleteFiles = {"/FILE/Docs/both.pdf", "/FILE/Docs/gone.pdf"};
    personal.downloadNeedFile = {{"/FILE/Team/x.txt", "/Team/x.txt"}};
    // This job has a deletion but nothing to update or download, so UK_OFFLINE_SHAREFOLDER keeps
    // its plain offline icon while UK_OFFLINE_MYFOLDER, fed by the first job, gets the update
    // mark.
    FinderViewController::OfflineJobState shared;
    shared.folderType = 1;
    shared.isDel = true;
    shared.deleteFiles = {"/SHAREFILE/T/old.txt"};
    icons->jobs = {personal, shared};
    const std::vector<std::pair<std::shared_ptr<fileInformation>, std::string>> cases = {
        {Make("/FOLDER/Docs"), "icon_folder.png"},
        {Make("/SHAREFOLDER/Team"), "icon_folder_share.png"},
        {Make("/SHAREFOLDER/Team").readOnly(), "icon_folder_readonly.png"},
        {Make("/FILE/a.pdf"), "icon_pdf.png"},
        {Make("/FILE/Docs/a.pdf").offline(), "icon_pdf_upd.png"},
        {Make("/FILE/Docs/both.pdf").offline(), "icon_pdf_del.png"},
        {Make("/FILE/Docs/gone.pdf").offline(), "icon_pdf_del.png"},
        {Make("/FOLDER/Docs/Sub").offline(), FinderViewController::kUpdateMark},
        {Make("/FOLDER/Team").offline(), FinderViewController::kUpdateMark},
        // "/Team" holds a file to download; "/Team2" does not.
        {Make("/FOLDER/Team2").full("/Team2").offline(), "icon_folder_offline.png"},
        {Make("/SHAREFILE/T/old.txt").offline(), "icon_memo_del.png"},
        {Make("/FILE/Docs/a.pdf.fvrt").offline(), "icon_pdf_fvrt.png"},
        {Make("UK_OFFLINE_MYFOLDER").offline(), FinderViewController::kUpdateMark},
        {Make("UK_OFFLINE_SHAREFOLDER").offline(), "icon_folder_offline.png"},
        {Make("UK_OFFLINE_FVRTFOLDER").offline(), "icon_folder_offline_fvrt.png"},
    };
    for (const auto& [entry, icon] : cases) {
        // rfind with position 0 is a prefix test. Only the three UK_OFFLINE_ roots are placed
        // under the offline folder; the other entries keep the parent they were made with.
        if (entry->uk().value_or("").rfind("UK_OFFLINE_", 0) == 0) entry->setFatherid(std::string("UK_OFFLINEFOLDER"));
        EXPECT_EQ(icons->getFileImage(entry, 0), icon) << entry->uk().value_or("");
    }
    // The expected name depends on what the file-name lookup answers for the same name: an answer
    // ending in fvrt.png calls for icon_other_upd.png, any other for icon_pdf_upd.png.
    EXPECT_EQ(FinderViewController::getIconHaveOrFile(Make("/FILE/a.pdf.fvrt").kind(21), FinderViewController::kUpdateMark),
              StorageServiceLogic::getFileImageByFileName("a.pdf.fvrt", false).ends_with("fvrt.png") ? "icon_other_upd.png"
                                                                                                     : "icon_pdf_upd.png");
    // A folder gets the mark itself back, not an icon name with the mark worked in as for files.
    EXPECT_EQ(FinderViewController::getIconHaveOrFile(Make("/FOLDER/x"), FinderViewController::kDeleteMark),
              FinderViewController::kDeleteMark);
}

TEST_F(IconsTest, BriefcaseFilesFollowTheServerRecord) {
    auto held = Make("/FILE/a.pdf").offline().briefcase();
    held.e->setTimestamp(std::string("100"));
    auto record = std::make_shared<fileInformation>();
    // Besides the timestamp, the path is all the record shares with the held file, so it is what
    // ties the two together.
    record->setFullPath(held.e->fullPath());
    record->setTimestamp(std::string("100"));
    // The list keeps a pointer to the record, so the timestamps set on it below reach the browser
    // without filling the list again.
    icons->briefcase = {record};
    EXPECT_EQ(icons->getFileImage(held, 0), "icon_pdf.png");
    EXPECT_EQ(icons->getIconNameForOffLine(held, std::nullopt), std::nullopt);
    record->setTimestamp(std::string("200"));
    // The held file says 100 and the record now 200, so the file is due for an update. Equal
    // stamps gave the plain icon, and a record without a stamp, tried next, counts as deleted.
    EXPECT_EQ(icons->getFileImage(held, 0), "icon_pdf_upd.png");
    record->setTimestamp(std::nullopt);
    EXPECT_EQ(icons->getFileImage(held, 0), "icon_pdf_del.png");
    EXPECT_EQ(icons->getIconNameForOffLine(Make("/FILE/a.pdf"), std::nullopt), std::nullopt) << "online entries have none";
}

}  // namespace
}  // namespace browsertest
