// The page-image viewer's annotations: the device slot (its content, reopening, another file's
// slot, the empty save, a save the device refuses), the exit question, the upload of an annotated PDF with its request shape
// and the answers to each result, and the length rule of the name field.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <vector>

#include "Classes/viewers/pageimage/PSAnnotationXml.h"
#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/PathUtilities.h"
#include "tests/support/DamagedHome.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/viewers/PdfImageViewerTestSupport.h"

namespace {

using namespace pdfimagetest;

const pdffixtures::Page kA4{595, 842, 0};

// A red line and a blue rectangle on the first page of a 1240 x 1754 page image.
const char* kMarks =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><pdf><page pageno=\"1\" width=\"1240\" height=\"1754\">"
    "<item "
    "type=\"line\"><color>255,255,0,0</color><weight>6</weight><start>100,100</start><end>900,700</end></"
    "item>"
    "<item type=\"rect\"><color>255,0,0,255</color><weight>4</weight><lefttop>200,900</lefttop>"
    "<righttop>800,900</righttop><rightbottom>800,1300</rightbottom><leftbottom>200,1300</leftbottom></item>"
    "</page></pdf>";

class PdfAnnotationTest : public PdfImageViewerTest {
protected:
    void SetUp() override {
        PdfImageViewerTest::SetUp();
        // The pages are not needed here: only the first one, which the opening brings.
        useHeldViewers(false);
    }
    static void draw(PdfImageViewController& viewer, const char* document) {
        viewer.setPsXmlDataArray(PSAnnotationXml::createUploadXmlDataArrayFromXmlText(
            document, static_cast<std::size_t>(viewer.pageCount())));
        if (!viewer.isPSEditing()) viewer.forceGoToPhotoEdit();
    }
    static std::size_t itemsOnPage(PdfImageViewController& viewer, std::size_t page) {
        const auto& pages = viewer.psXmlDataArray();
        if (page >= pages.size() || !pages[page]->psImageArray()) return 0;
        return pages[page]->psImageArray()->items.size();
    }
    // The slot's two strings, or nothing.
    static std::optional<std::pair<std::string, std::string>> slot() {
        return PdfImageViewController::readSlot();
    }
    // The save sheet's first button: save on the device.
    static void saveOnDevice(PdfImageViewController& viewer) {
        viewer.savePSInfo();
        settle();
        ASSERT_EQ(alertTitle(), ns::localizedString("button_save"));
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_save_editing_photo_note")));
        settle();
        EXPECT_EQ(alertTitle(), ns::localizedString("message_save_edits_in_device"));
        dismissAlert();
    }
    // The back button, as the bar's tap reports it.
    static void pressBack(PdfImageViewController& viewer) {
        viewer.goBack(*viewer.barButtonItemBack());
        settle();
    }
    std::vector<emu::Request> annotationUploads() {
        std::vector<emu::Request> out;
        for (const auto& request : server_->server().requests()) {
            if (request.method == "POST" && request.query.find("srcid=") != std::string::npos)
                out.push_back(request);
        }
        return out;
    }
};

// ----------------------------------------------------------------------------- the device slot

TEST_F(PdfAnnotationTest, ASlotThatCannotBeReadIsKeptAsideSaidAndWrittenAnew) {
    const std::string whole =
        *ns::PropertyList::xmlFromValue(ns::Value::array({ns::Value("/FILE/outside"), ns::Value(kMarks)}));
    const std::string path = PdfImageViewController::slotPath();
    for (testsupport::Damage damage : testsupport::allDamages()) {
        SCOPED_TRACE(testsupport::damageName(damage));
        ns::DamagedFiles::resetForTesting();
        ns::FileManager::removeItem(path);
        for (const auto& copy : ns::DamagedFiles::copiesOf(path)) ASSERT_TRUE(ns::FileManager::removeItem(copy));
        testsupport::TempDir outside;
        const auto made = testsupport::craftDamagedRecord(damage, path, whole, (2ull << 30) + 1, outside.str());
        EXPECT_EQ(slot(), std::nullopt);
        testsupport::expectOutsideNotOpened(made);
        testsupport::expectKeptAsideAndSaid(made, 64 * 1024);
        ASSERT_TRUE(PdfImageViewController::writeSlot("/FILE/mine", kMarks));
        testsupport::expectSavedBesideTheCopy(made);
        EXPECT_EQ(slot(), std::make_optional(std::make_pair(std::string("/FILE/mine"), std::string(kMarks))));
        EXPECT_EQ(ns::DamagedFiles::waitingForTesting().size(), 1u);
    }
    ns::DamagedFiles::resetForTesting();
}

TEST_F(PdfAnnotationTest, TheSlotKeepsOneFilesAnnotationsAcrossOpenings) {
    const std::string a = addPdf("a.pdf", {kA4, kA4});
    const std::string b = addPdf("b.pdf", {kA4});
    auto viewer = open(a);
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->isPSEditing());
    EXPECT_TRUE(viewer->canPressPSEdit());
    // Nothing drawn and nothing loaded: the save button does nothing.
    viewer->savePSInfo();
    settle();
    EXPECT_EQ(alertTitle(), "");

    draw(*viewer, kMarks);
    const std::string document = viewer->createUploadXmlDataFromXmlDataArray();
    ASSERT_NE(document.find("type=\"rect\""), std::string::npos);
    EXPECT_TRUE(viewer->canShowPSExitDialog());
    saveOnDevice(*viewer);
    // The slot: an XML property list of exactly the key and the document, the user's alone.
    const std::string slotFile = PdfImageViewController::slotPath();
    // The signed-in account's own slot.
    const auto account = commonAppDelegate::cloudSrv()->accountOfNewItems();
    ASSERT_TRUE(account);
    EXPECT_EQ(slotFile, Path::fullPathOfTempFile("PDFEditorInfo-" + PersonalItems::accountTag(*account) + ".xml",
                                                 std::string("do_not_delete_config")));
    auto stored = ns::PropertyList::readFile(slotFile);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, ns::Value::array({ns::Value(a), ns::Value(document)}));
    struct stat info {};
    ASSERT_EQ(::stat(slotFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Unchanged since the save: closing asks nothing.
    EXPECT_FALSE(viewer->canShowPSExitDialog());
    pressBack(*viewer);
    viewer.reset();
    settle();
    ASSERT_EQ(host_->split->presentedViewController(), nullptr);

    // Reopening the same file brings the annotations back in annotation mode.
    viewer = open(a);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isPSEditing());
    EXPECT_TRUE(viewer->isLoadFromLocalFile());
    EXPECT_FALSE(viewer->psEditBarView()->isHidden());
    EXPECT_EQ(itemsOnPage(*viewer, 0), 2u);
    EXPECT_EQ(itemsOnPage(*viewer, 1), 0u);
    EXPECT_EQ(viewer->createUploadXmlDataFromXmlDataArray(), document);
    // The page view puts the full page on its annotation canvas a moment after the low-quality one.
    ASSERT_TRUE(serveMainUntil([&] {
        auto page = viewer->currentPageView();
        return page && page->canvas();
    }));
    snapshot(*splitWindow_, "pdf-image-viewer-annotations-restored.png");
    close(viewer);

    // Another file opens without them and asks before its first annotation would replace them.
    viewer = open(b);
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->isPSEditing());
    EXPECT_FALSE(viewer->canPressPSEdit());
    viewer->goToPhotoEdit(*viewer->barButtonItemPhotoEditBar());
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("message_save_again_to_delete_editing_data"));
    dismissAlert(ns::localizedString("alert_yes"));
    EXPECT_TRUE(viewer->isPSEditing());
    // Asked once in this screen.
    viewer->goToPhotoEdit(*viewer->barButtonItemPhotoEditBar());
    viewer->goToPhotoEdit(*viewer->barButtonItemPhotoEditBar());
    settle();
    EXPECT_EQ(alertTitle(), "");
    EXPECT_TRUE(viewer->isPSEditing());
    draw(*viewer, kMarks);
    saveOnDevice(*viewer);
    ASSERT_TRUE(slot());
    EXPECT_EQ(slot()->first, b);

    // Removing every item and saving deletes the slot.
    draw(*viewer, "");
    EXPECT_FALSE(viewer->canSavePSInfo());
    saveOnDevice(*viewer);
    EXPECT_FALSE(ns::FileManager::fileExists(slotFile));
    close(viewer);
}

// A document read only in part (more items on a page than the reader takes) is shown as far as
// it was read, with a message that it is too large to edit, and never written back: the edit
// button, the save button and the upload each say so, the slot keeps the document byte for byte
// and nothing is sent.
TEST_F(PdfAnnotationTest, ADocumentReadInPartIsShownAndNeverWrittenBack) {
    const std::string a = addPdf("a.pdf", {kA4});
    std::string document = std::string(PSAnnotationXml::kDeclaration) +
                           "<pdf><page pageno=\"1\" width=\"1240\" height=\"1754\">";
    for (std::size_t i = 0; i < PSAnnotationXml::kMaxItemsPerPage + 10; ++i) {
        document += "<item type=\"line\"><color>255,255,0,0</color><weight>6</weight><start>" + std::to_string(i) +
                    ",100</start><end>900,700</end></item>";
    }
    document += "</page></pdf>";
    ASSERT_TRUE(PdfImageViewController::writeSlot(a, document));
    const std::string tooLarge = ns::localizedString("message_annotations_too_large_to_edit");

    auto viewer = open(a);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->annotationsReadInPart());
    // Said once the screen is up.
    EXPECT_TRUE(serveMainUntil([&] { return alertTitle() == tooLarge; })) << alertTitle();
    dismissAlert();
    EXPECT_FALSE(viewer->isPSEditing());
    EXPECT_EQ(itemsOnPage(*viewer, 0), PSAnnotationXml::kMaxItemsPerPage);
    const std::vector<std::function<void()>> attempts = {
        [&] { viewer->goToPhotoEdit(*viewer->barButtonItemPhotoEditBar()); },
        [&] { viewer->savePSInfo(); },
        [&] { viewer->uploadPDFInfo(false); },
    };
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        SCOPED_TRACE(i);
        attempts[i]();
        settle();
        EXPECT_EQ(alertTitle(), tooLarge);
        dismissAlert();
        EXPECT_FALSE(viewer->isPSEditing());
    }
    EXPECT_FALSE(viewer->canShowPSExitDialog());
    ASSERT_TRUE(slot());
    EXPECT_EQ(slot()->first, a);
    EXPECT_EQ(slot()->second, document);
    EXPECT_TRUE(annotationUploads().empty());
    close(viewer);
}

// A device Save the device refuses (the slot's folder full, or read-only) says which, and the
// marks stay on the screen; Save again once it can be written keeps them in the slot.
TEST_F(PdfAnnotationTest, ADeviceSaveTheDeviceRefusesSaysWhyAndKeepsTheMarks) {
    const std::string uk = addPdf("plan.pdf", {kA4});
    auto viewer = open(uk);
    ASSERT_TRUE(viewer);
    draw(*viewer, kMarks);
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        Path::deleteFile(PdfImageViewController::slotPath());
        testsupport::SmallFileSystem disk(ns::deletingLastPathComponent(PdfImageViewController::slotPath()));
        // Where no file system can be mounted, writes fail by the file size limit: not writable.
        const bool refusedReadOnly = readOnly && disk.makeReadOnly();
        if (!refusedReadOnly) disk.fill();
        const char* cause = disk.mounted() && !readOnly ? "message_save_failed_no_room" : "message_save_failed_not_writable";
        viewer->savePSInfo();
        settle();
        ASSERT_EQ(alertTitle(), ns::localizedString("button_save"));
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_save_editing_photo_note")));
        settle();
        EXPECT_EQ(alertTitle(), ns::localizedString(cause));
        if (!readOnly) snapshot(*splitWindow_, "pdf-image-viewer-save-refused-full.png");
        dismissAlert();
        EXPECT_TRUE(viewer->isPSEditing());
        EXPECT_EQ(itemsOnPage(*viewer, 0), 2u);
        disk.release();
        saveOnDevice(*viewer);
        ASSERT_TRUE(slot());
        EXPECT_EQ(slot()->first, uk);
    }
    close(viewer);
}

TEST_F(PdfAnnotationTest, TheExitQuestionSavesClosesOrStays) {
    const std::string uk = addPdf("memo.pdf", {kA4});
    struct Case {
        const char* button;
        bool closes;
        bool saved;
    };
    for (const Case& c :
         {Case{"alert_cancel", false, false}, Case{"alert_no", true, false}, Case{"alert_yes", true, true}}) {
        SCOPED_TRACE(c.button);
        Path::deleteFile(PdfImageViewController::slotPath());
        auto viewer = open(uk);
        ASSERT_TRUE(viewer);
        draw(*viewer, kMarks);
        pressBack(*viewer);
        EXPECT_EQ(alertTitle(), ns::localizedString("message_question_editing_pdf_note_save"));
        dismissAlert(ns::localizedString(c.button));
        if (c.saved) {
            // The saved message closes the viewer when its button is pressed.
            EXPECT_EQ(alertTitle(), ns::localizedString("message_save_edits_in_device"));
            EXPECT_TRUE(host_->split->presentedViewController());
            dismissAlert();
        }
        EXPECT_EQ(host_->split->presentedViewController() == nullptr, c.closes);
        EXPECT_EQ(slot().has_value(), c.saved);
        if (c.saved) {
            EXPECT_EQ(slot()->first, uk);
        }
        if (!c.closes) close(viewer);
    }
}

TEST_F(PdfAnnotationTest, DrawnByHandSavedOnTheDeviceAndBackOnReopening) {
    useHeldViewers(true);
    const std::string uk = addPdf("tour.pdf", {kA4, kA4, kA4});
    auto viewer = open(uk);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(serveMainUntil([&] { return allPagesHere(*viewer); }));
    const auto tapItem = [](const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(item->view());
        ui::TestInput::tap(item->view());
        settle();
    };
    const auto tapTool = [&](int tool) {
        ui::TestInput::tap(viewer->psEditBarView()->btnArray()[static_cast<std::size_t>(tool)]);
        settle();
    };
    viewer->showNavigationBar();
    settle();
    tapItem(viewer->barButtonItemPhotoEditBar());
    ASSERT_TRUE(viewer->isPSEditing());
    ASSERT_TRUE(serveMainUntil([&] {
        auto page = viewer->currentPageView();
        return page && page->canvas();
    }));
    auto canvas = viewer->currentPageView()->canvas();
    tapTool(PSEditBarView::LineButton);
    ui::TestInput::drag(canvas, {{150, 150}, {500, 400}, {900, 650}}, 0.2);
    tapTool(PSEditBarView::RectangleButton);
    ui::TestInput::drag(canvas, {{200, 900}, {500, 1100}, {800, 1300}}, 0.2);
    tapTool(PSEditBarView::CurveButton);
    ui::TestInput::drag(canvas, {{250, 700}, {400, 620}, {550, 720}, {700, 640}, {850, 740}}, 0.3);
    settle();
    EXPECT_EQ(itemsOnPage(*viewer, 0), 3u);
    tapTool(PSEditBarView::UndoButton);
    EXPECT_EQ(itemsOnPage(*viewer, 0), 2u);
    tapTool(PSEditBarView::RedoButton);
    EXPECT_EQ(itemsOnPage(*viewer, 0), 3u);
    snapshot(*splitWindow_, "pdf-image-viewer-drawn.png");

    // The tool bar's save button, the sheet's first button.
    tapTool(PSEditBarView::SaveButton);
    ASSERT_EQ(alertTitle(), ns::localizedString("button_save"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_save_editing_photo_note")));
    settle();
    dismissAlert();
    const std::string document = viewer->createUploadXmlDataFromXmlDataArray();
    pressBack(*viewer);
    viewer.reset();
    settle();
    ASSERT_EQ(host_->split->presentedViewController(), nullptr);

    viewer = open(uk);
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isPSEditing());
    EXPECT_EQ(itemsOnPage(*viewer, 0), 3u);
    EXPECT_EQ(viewer->createUploadXmlDataFromXmlDataArray(), document);
    close(viewer);

    // Under a brand without annotation the kept notes are shown, not edited: no tool bar over
    // the thumbnail strip, and no notes mode that no button could leave.
    commonAppDelegate::config()->setHasPhotoShop(false);
    viewer = open(uk);
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->isPSEditing());
    EXPECT_TRUE(viewer->psEditBarView()->isHidden());
    EXPECT_EQ(itemsOnPage(*viewer, 0), 3u);
    close(viewer);
    commonAppDelegate::config()->setHasPhotoShop(true);
}

// ----------------------------------------------------------------------------- the upload

TEST_F(PdfAnnotationTest, UploadsMakeTheAnnotatedPdfBesideTheFile) {
    const std::string own = addPdf("site.pdf", {kA4, kA4});
    const std::string shared = addPdf("plan.pdf", {kA4}, "/SHAREFILE/Projects/");
    tree().addFile(ann(), "/FILE/t/taken.pdf", "an older file");
    struct Case {
        const char* name;
        std::string uk;
        std::string typed;
        std::vector<const char*> answers;  // buttons pressed on the alerts after OK, in order
        std::string target;                // the POST's target ("" when nothing is sent)
        const char* upType;
        const char* editPermission;
        const char* lastAlert;
        std::string created;  // the file that holds the annotated PDF
        std::function<void()> prepare = [] {};
    };
    const std::vector<Case> cases = {
        {"new name",
         own,
         "minutes",
         {},
         "/PDF/t/minutes.pdf?srcid=t/site.pdf",
         "1",
         "0",
         "message_save_edits_to_pdf",
         "/FILE/t/minutes.pdf"},
        {"own name, replaced",
         own,
         "site",
         {"alert_yes"},
         "/PDF/t/site.pdf?srcid=t/site.pdf",
         "0",
         "1",
         "message_save_edits_to_pdf",
         "/FILE/t/site.pdf"},
        {"shared tree",
         shared,
         "Notes.PDF",
         {},
         "/SHAREPDF/Projects/Notes.PDF?srcid=Projects/plan.pdf",
         "1",
         "0",
         "message_save_edits_to_pdf",
         "/SHAREFILE/Projects/Notes.PDF"},
        {"name taken",
         own,
         "taken",
         {},
         "/PDF/t/taken.pdf?srcid=t/site.pdf",
         "1",
         "0",
         "message_question_file_exist_update",
         ""},
        {"too large",
         own,
         "big",
         {},
         "/PDF/t/big.pdf?srcid=t/site.pdf",
         "1",
         "0",
         "message_upload_failed_maxsize2",
         "",
         [this] { server_->endpoint().forceAnnotatedUpload(413); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto info = recordOf(c.uk);
        info->setEditpermission(1);
        auto viewer = open(info);
        ASSERT_TRUE(viewer);
        draw(*viewer, kMarks);
        server_->server().clearRequests();
        bool refreshed = false;
        ns::ObserverToken observer(
            ns::NotificationCenter::defaultCenter(),
            ns::NotificationCenter::defaultCenter().addObserver(
                StorageServiceLogic::kFolderNeedRefresh, [&](const ns::Notification&) { refreshed = true; }));

        // The sheet's second button, the name typed into the dialog's field, OK.
        viewer->savePSInfo();
        settle();
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("button_save_with_name")));
        settle();
        ASSERT_EQ(alertTitle(), ns::localizedString("button_pdf_file_save"));
        auto field = ui::ScreenInspector::alertTextField(0);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), ns::lastPathComponent(c.uk));
        field->setText("");
        ASSERT_TRUE(ui::TestInput::typeInto(field, c.typed));
        dismissAlert();
        for (const char* answer : c.answers) {
            EXPECT_EQ(alertTitle(), ns::localizedString("message_question_file_exist_update"));
            dismissAlert(ns::localizedString(answer));
        }
        EXPECT_EQ(alertTitle(), ns::localizedString(c.lastAlert));
        dismissAlert(ns::localizedString(
            std::string(c.lastAlert) == "message_question_file_exist_update" ? "alert_no" : "alert_ok"));
        const auto uploads = annotationUploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].target, c.target);
        EXPECT_EQ(uploads[0].header("x-qvr-uptype").value_or(""), c.upType);
        EXPECT_EQ(uploads[0].header("x-qvr-editpermission").value_or(""), c.editPermission);
        EXPECT_EQ(uploads[0].body, viewer->createUploadXmlDataFromXmlDataArray());
        if (!c.created.empty()) {
            // The new file is the source with the marks drawn over its first page.
            auto pdf = cg::PDFDocument::openFile(tree().diskPath(ann(), c.created));
            ASSERT_TRUE(pdf);
            EXPECT_EQ(pdf->numberOfPages(), static_cast<int>(viewer->pageCount()));
            // The red line runs through (500, 400) of the 1240 x 1754 page image.
            auto page = pdffixtures::renderWithPoppler(tree().diskPath(ann(), c.created), 0, 620, 877);
            ASSERT_TRUE(page);
            const cg::Pixel mark = page->pixelAt(250, 200);
            EXPECT_GT(mark.r, 200);
            EXPECT_LT(mark.g, 80);
            if (const char* dir = std::getenv("UI_SNAPSHOT_DIR"); dir && std::string(c.name) == "new name") {
                auto png = page->pngData();
                ASSERT_TRUE(png);
                EXPECT_TRUE(ns::FileManager::writeFile(
                    (fs::path(dir) / "pdf-image-viewer-annotated-upload.png").string(), *png, true));
            }
            EXPECT_EQ(viewer->uploadSucessString(), viewer->createUploadXmlDataFromXmlDataArray());
            EXPECT_FALSE(slot());
            // Closing right after the upload asks nothing and reloads the folder.
            EXPECT_FALSE(viewer->canShowPSExitDialog());
            pressBack(*viewer);
            EXPECT_TRUE(refreshed);
            viewer.reset();
        } else {
            EXPECT_TRUE(viewer->uploadSucessString().empty());
            close(viewer);
        }
        server_->endpoint().forceAnnotatedUpload(std::nullopt);
        settle();
        ASSERT_EQ(host_->split->presentedViewController(), nullptr);
    }
}

TEST_F(PdfAnnotationTest, ReadOnlyAndOfflineNamesAreRefusedBeforeAnythingIsSent) {
    const std::string uk = addPdf("locked.pdf", {kA4});
    auto info = recordOf(uk);
    // Neither the owner's nor editable by others.
    info->setCanEdit(0);
    info->setEditpermission(0);
    ASSERT_TRUE(info->isRedIconFileForPS());
    auto viewer = open(info);
    ASSERT_TRUE(viewer);
    draw(*viewer, kMarks);
    server_->server().clearRequests();
    auto field = std::make_shared<ui::TextField>();
    field->setTag(PdfImageViewController::kTagNameField);
    // Its own name: no permission, and the name dialog comes again.
    field->setText("locked");
    viewer->alertViewTag(PdfImageViewController::kTagNameOK, 0,
                         {{PdfImageViewController::kTextFieldSaveName, field}});
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("message_can_not_update_for_no_permission"));
    dismissAlert();
    EXPECT_EQ(alertTitle(), ns::localizedString("button_pdf_file_save"));
    dismissAlert(ns::localizedString("alert_cancel"));
    // An empty name, and no network.
    field->setText("");
    viewer->alertViewTag(PdfImageViewController::kTagNameOK, 0,
                         {{PdfImageViewController::kTextFieldSaveName, field}});
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("message_please_input_file_name"));
    dismissAlert();
    CurrentNetworkStatus::setDebug(true);
    viewer->uploadPDFInfo(false);
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("Network Error"));
    dismissAlert();
    CurrentNetworkStatus::setDebug(false);
    EXPECT_TRUE(annotationUploads().empty());
    close(viewer);
}

// ----------------------------------------------------------------------------- the name rule

TEST_F(PdfAnnotationTest, TheNameStaysWithinTwoHundredUnitsWithItsExtension) {
    const std::string uk = addPdf("r.pdf", {kA4});
    auto viewer = open(uk);
    ASSERT_TRUE(viewer);
    const std::string a160(160, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    std::string emoji20;
    for (int i = 0; i < 20; ++i) emoji20 += emoji;
    std::string emoji18;
    for (int i = 0; i < 18; ++i) emoji18 += emoji;
    struct Case {
        const char* name;
        std::string before;
        ns::Range range;
        std::string replacement;
        bool accepted;
        std::string after;  // the field's text afterwards
    };
    const std::vector<Case> cases = {
        {"pasted 50 after 160: 36 kept",
         a160,
         {160, 0},
         std::string(50, 'b'),
         false,
         a160 + std::string(36, 'b')},
        {"typed up to 196", std::string(195, 'a'), {195, 0}, "x", true, std::string(195, 'a')},
        {"typed past 196", std::string(196, 'a'), {196, 0}, "x", false, std::string(196, 'a')},
        {"deleting", std::string(196, 'a'), {190, 6}, "", true, std::string(196, 'a')},
        {"pairs are cut whole", a160, {160, 0}, emoji20, false, a160 + emoji18},
        {"kana count one unit", std::string(195, 'a'), {195, 0}, "\xE3\x81\x82", true, std::string(195, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TextField field;
        field.setText(c.before);
        EXPECT_EQ(viewer->textFieldShouldChangeCharactersInRange(field, c.range, c.replacement), c.accepted);
        EXPECT_EQ(field.text(), c.after);
    }
    close(viewer);
}

}  // namespace
