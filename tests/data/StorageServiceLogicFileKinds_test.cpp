// File kinds by name: the typing of names, the icons, the listing filter and prefixed names.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/FileKind.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "tests/data/BrandTestSupport.h"

namespace {

using std::nullopt;
using std::optional;
using std::string;

// The brand configuration with shortcuts, installed in a delegate of the test's own.
class FileKindsTest : public datatest::HomeAndBrandTest {
protected:
    // The delegate is installed for the whole process through commonAppDelegate, where the static
    // StorageServiceLogic calls find it. No switch is set here: a fresh OemConfig already has
    // shortcuts on, and the .fvrt rows below rely on that.
    void SetUp() override {
        HomeAndBrandTest::SetUp();
        config_ = std::make_shared<OemConfig>();
        auto delegate = std::make_shared<AppDelegateShared>();
        delegate->setConfig(config_);
        commonAppDelegate::setObject(delegate);
    }
    // Takes the delegate out before the base fixture is torn down, so that no later test finds
    // this one's configuration.
    void TearDown() override {
        commonAppDelegate::setObject(nullptr);
        HomeAndBrandTest::TearDown();
    }

    // Shared with the installed delegate, so a test can switch shortcuts off after SetUp and the
    // next call sees it.
    std::shared_ptr<OemConfig> config_;
};

TEST_F(FileKindsTest, NamesAreTypedByExtensionIgnoringCase) {
    struct Case {
        const char* name;
        std::int64_t kind;
    };
    // Only the text after the last dot of the last path component decides: "Report.pdf.FVRT" is a
    // shortcut and "a.pdf.bak" is unknown. A dot at the very start opens no extension, so ".pdf"
    // is kOther, as is "name." with nothing after its dot. Sound files are split: caf and mp3 are
    // audio, while wav and m4a count as movies. In rows with byte escapes, the letter after an
    // escape must not be a hex digit, or the compiler takes it into the escape; the "l" of "list"
    // is fine.
    const Case cases[] = {
        {"photo.JPG", FileKind::kPicture},  {"a.jpeg", FileKind::kPicture},    {"a.jpe", FileKind::kPicture},
        {"a.png", FileKind::kPicture},      {"a.Gif", FileKind::kPicture},     {"a.bmp", FileKind::kPicture},
        {"a.tif", FileKind::kPicture},      {"scan.TIFF", FileKind::kPicture}, {"memo.txt", FileKind::kText},
        {"voice.caf", FileKind::kAudio},    {"song.mp3", FileKind::kAudio},    {"clip.mov", FileKind::kMovie},
        {"a.3gp", FileKind::kMovie},        {"a.mp4", FileKind::kMovie},       {"a.m4v", FileKind::kMovie},
        {"a.wav", FileKind::kMovie},        {"voice.M4A", FileKind::kMovie},   {"a.qt", FileKind::kMovie},
        {"a.ppt", FileKind::kPresentation}, {"a.PPTX", FileKind::kPresentation}, {"a.doc", FileKind::kWord},
        {"a.docx", FileKind::kWord},        {"a.xls", FileKind::kSpreadsheet}, {"a.xlsx", FileKind::kSpreadsheet},
        {"a.csv", FileKind::kCsv},          {"a.pdf", FileKind::kPdf},         {"deck.slist", FileKind::kSlideList},
        {"a.xbd", FileKind::kXbd},          {"a.XDW", FileKind::kXdw},         {"a.htm", FileKind::kHtml},
        {"a.html", FileKind::kHtml},        {"a.ehtml", FileKind::kEhtml},     {"link.fvrt", FileKind::kShortCut},
        {"Report.pdf.FVRT", FileKind::kShortCut},
        // Unknown, missing and odd extensions.
        {"archive.tar.gz", FileKind::kOther}, {"README", FileKind::kOther}, {"name.", FileKind::kOther},
        {".pdf", FileKind::kOther},           {"", FileKind::kOther},       {"a.pdf.bak", FileKind::kOther},
        // Letters outside ASCII are folded as the platform folds them: a long s is an s; a
        // full-width PDF is not "pdf".
        {"deck.\xC5\xBFlist", FileKind::kSlideList}, {"a.\xEF\xBC\xB0\xEF\xBC\xA4\xEF\xBC\xA6", FileKind::kOther},
        // A path: only the last component counts.
        {"/FILE/dir.pdf/notes.txt", FileKind::kText}, {"/FOLDER/x.jpg/README", FileKind::kOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageServiceLogic::getFileTypeByFileName(c.name), c.kind) << c.name;
    }

    // The switch takes away the shortcut kind only; .xbd keeps its own.
    config_->setHasShortCut(false);
    EXPECT_EQ(StorageServiceLogic::getFileTypeByFileName("link.fvrt"), FileKind::kOther);
    EXPECT_EQ(StorageServiceLogic::getFileTypeByFileName("a.xbd"), FileKind::kXbd);
    // Without a configuration there are no shortcuts either.
    commonAppDelegate::setObject(std::make_shared<AppDelegateShared>());
    // The new delegate has replaced the one from SetUp, so config_ no longer has a say. That is
    // why this check stands last.
    EXPECT_EQ(StorageServiceLogic::getFileTypeByFileName("link.fvrt"), FileKind::kOther);
}

TEST_F(FileKindsTest, IconsOfNames) {
    struct Case {
        const char* name;
        bool useOption;
        const char* icon;
    };
    // For a shortcut the .fvrt ending comes off and the rest is typed again: "Report.pdf.fvrt"
    // leaves "Report.pdf", hence the pdf icon in its _fvrt form. A remaining ".folder" stands for
    // a folder, and "notes" has no extension left, so it gets the other icon. Case is ignored here
    // too, as "Minutes.DOC" shows.
    const Case cases[] = {
        {"README", false, "icon_other.png"},
        {"a.jpg", false, "icon_picture.png"},
        {"a.mov", false, "icon_movie.png"},
        {"a.txt", false, "icon_memo.png"},
        {"a.mp3", true, "icon_audio.png"},
        {"a.docx", false, "icon_word.png"},
        {"a.pdf", false, "icon_pdf.png"},
        {"a.xbd", false, "icon_xbd.png"},
        {"a.xdw", false, "icon_xdw.png"},
        {"a.xlsx", false, "icon_excel.png"},
        {"a.ppt", false, "icon_powerpoint.png"},
        {"a.html", false, "icon_html.png"},
        {"a.ehtml", false, "icon_ehtml.png"},
        {"a.csv", false, "icon_csv.png"},
        {"a.slist", false, "icon_slide.png"},
        // Shortcuts take the icon of their target.
        {"Report.pdf.fvrt", false, "icon_pdf_fvrt.png"},
        {"Projects.folder.fvrt", false, "icon_folder_fvrt.png"},
        {"Projects.folder.fvrt", true, "icon_folder_fvrt.png"},
        {"notes.fvrt", false, "icon_other_fvrt.png"},
        {"link.fvrt", true, "icon_other_fvrt.png"},
        {"/FOLDER/.Favorite./Minutes.DOC.fvrt", false, "icon_word_fvrt.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageServiceLogic::getFileImageByFileName(c.name, c.useOption), c.icon) << c.name;
    }
    // With shortcuts off the inner name is not looked at either: "Report.pdf.fvrt" gets the plain
    // other icon, neither the pdf one nor an _fvrt one.
    config_->setHasShortCut(false);
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileName("link.fvrt", false), "icon_other.png");
    EXPECT_EQ(StorageServiceLogic::getFileImageByFileName("Report.pdf.fvrt", false), "icon_other.png");
}

TEST_F(FileKindsTest, IconsOfCodes) {
    struct Case {
        std::int64_t kind;
        bool useOption;
        const char* icon;
    };
    // The kinds are written as bare numbers so that codes with no icon of their own can be tried
    // as well. Those, -1 and 28 among them, fall back to the other icon instead of failing. Kind
    // 15 is listed with both values of useOption because its icon changes with the flag.
    const Case cases[] = {
        {0, false, "icon_other.png"},           {1, false, "icon_schedule_log.png"},
        {4, false, "icon_call_log.png"},        {12, false, "icon_other.png"},
        {13, false, "icon_other.png"},          {15, false, "icon_folder.png"},
        {15, true, "icon_folder_log.png"},      {16, false, "ic_menu_upload.png"},
        {17, false, "icon_other.png"},          {20, false, "icon_other.png"},
        {21, false, "icon_other_fvrt.png"},     {25, false, "icon_folder_offline_upd.png"},
        {26, true, "icon_folder_offline_del.png"}, {27, false, "icon_slide.png"},
        {28, false, "icon_other.png"},          {-1, false, "icon_other.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageServiceLogic::fileImageNameOfType(c.kind, c.useOption), c.icon) << c.kind;
    }
}

TEST_F(FileKindsTest, SetFileTypeGivesFoldersTheirOwnKind) {
    // The file type is asked before the name, so a folder called "data.pdf" doesn't become a pdf.
    auto folder = std::make_shared<fileInformation>();
    folder->setFileType(fileInformation::kFileTypeFolder);
    folder->setDisplayName("data.pdf");
    StorageServiceLogic::setFileType(folder);
    EXPECT_EQ(folder->fileExt(), FileKind::kFolder);

    auto file = std::make_shared<fileInformation>();
    file->setDisplayName("data.pdf");
    // Starts from a wrong kind on purpose: setFileType must work from the file type and the name,
    // not from the kind already stored.
    file->setFileExt(FileKind::kFolder);
    StorageServiceLogic::setFileType(file);
    EXPECT_EQ(file->fileExt(), FileKind::kPdf);

    // The kind is still kPdf from the step above. A missing name has to reset it to kOther rather
    // than leave the old value.
    file->setDisplayName(nullopt);
    StorageServiceLogic::setFileType(file);
    EXPECT_EQ(file->fileExt(), FileKind::kOther);
}

TEST_F(FileKindsTest, OnlyTheBackupControlFileIsHidden) {
    struct Case {
        optional<string> fullPath;
        optional<string> displayName;
        bool kept;
    };
    // An entry is hidden only when both tests hold: the path lies below "/BackupFolder/", at any
    // depth, and the display name is exactly ".SyncCtrl". Both respect case. The third row shows
    // that the display name is compared and not the end of the path. If either value is missing
    // the entry is kept.
    const Case cases[] = {
        {"/BackupFolder/.SyncCtrl", ".SyncCtrl", false},
        {"/BackupFolder/a/b/c/.SyncCtrl", ".SyncCtrl", false},
        {"/BackupFolder/.SyncCtrl", "other.txt", true},
        {"/BackupFolder/notes.txt", "notes.txt", true},
        {"/FOLDER/.SyncCtrl", ".SyncCtrl", true},
        {"/BackupFolder", ".SyncCtrl", true},
        {"/backupfolder/.SyncCtrl", ".SyncCtrl", true},
        {"/BackupFolder/.syncctrl", ".syncctrl", true},
        {nullopt, ".SyncCtrl", true},
        {"/BackupFolder/.SyncCtrl", nullopt, true},
    };
    for (const auto& c : cases) {
        auto info = std::make_shared<fileInformation>();
        info->setFullPath(c.fullPath);
        info->setDisplayName(c.displayName);
        // filterFile answers true for an entry that stays in the listing, not for one that is
        // filtered out.
        EXPECT_EQ(StorageServiceLogic::filterFile(info), c.kept)
            << c.fullPath.value_or("(none)") << " " << c.displayName.value_or("(none)");
    }
}

TEST_F(FileKindsTest, PrefixedNamesLoseTheirPrefix) {
    // The prefix is known by its length alone, 35 characters; the letters in it don't matter.
    const string prefix(35, 'p');
    struct Case {
        optional<string> given;
        optional<string> expected;
    };
    // Names under 35 characters come back unchanged; longer ones lose the first 35 and the rest is
    // percent-decoded, so "Minutes%20May.pdf" becomes "Minutes May.pdf". Exactly 35 leaves an
    // empty name, which is not the same as the nullopt of a failed decoding. The row of 33 letters
    // and one kana is 36 bytes in UTF-8 but 34 characters; counting bytes would cut it, and in the
    // middle of the kana.
    const Case cases[] = {
        {string(34, 'x'), string(34, 'x')},
        {string(35, 'x'), ""},
        {prefix + "Minutes%20May.pdf", "Minutes May.pdf"},
        {prefix + "%E8%AD%B0%E4%BA%8B.txt", "議事.txt"},
        {prefix + "bad%zz", nullopt},  // an escape that does not decode
        {string(33, 'x') + "あ", string(33, 'x') + "あ"},  // 34 characters, counted as the platform does
        {"", ""},
        {nullopt, nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageServiceLogic::getCustomDisplayName(c.given), c.expected) << c.given.value_or("(none)");
    }
}

}  // namespace
