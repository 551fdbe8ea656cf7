#pragma once
// The server page-image viewer against the emulator: a signed-in client (OpeningTest) with the
// page-image viewer turned on, PDFs made for the test in the signed-in user's tree, and the
// viewer opened as a tap on the file opens it (the dispatcher downloads page 1 and presents it).
// The viewer in the opener's slot is a PdfImageViewController whose frame-driven downloads can
// be held back, so that a test can run one page's download by itself.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/viewers/ViewersModule.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "tests/data/OpeningTestSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace pdfimagetest {

namespace fs = std::filesystem;
using mediafixtures::serveMainUntil;

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The page-image viewer with a switch for the downloads the frame starts as it lays out pages.
class HeldPdfViewer : public PdfImageViewController {
public:
    using PdfImageViewController::PdfImageViewController;
    std::atomic<bool> frameDownloads{true};
    void startDownloadFromPage(std::int64_t index) override {
        if (frameDownloads.load()) PdfImageViewController::startDownloadFromPage(index);
    }
};

class PdfImageViewerTest : public datatest::OpeningTest {
protected:
    void SetUp() override {
        OpeningTest::SetUp();
        SafeModalViewControllerPresenter::resetForTesting();
        ViewersModule::install();
        useHeldViewers(true);
        commonAppDelegate::configDefine()->setEnablePDFViewer(true);
        commonAppDelegate::configDefine()->setDisablePDFNote(false);
        commonAppDelegate::config()->setPdfImageViewerShowThumbs(true);
        commonAppDelegate::config()->setHasPhotoShop(true);
        Path::deleteFile(PdfImageViewController::slotPath());
    }
    void TearDown() override {
        CurrentNetworkStatus::setDebug(false);
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
        // The background jobs end and hand the viewers back to the main queue.
        ns::dispatch::drainGlobalQueues();
        settle();
        Path::deleteFile(PdfImageViewController::slotPath());
        SafeModalViewControllerPresenter::resetForTesting();
        OpeningTest::TearDown();
    }

    // The opener's slot makes HeldPdfViewer screens, whose frame downloads run when `frame` is on.
    void useHeldViewers(bool frame) {
        OpenerScreens::setSlot(OpenerScreenKind::PdfImageViewController,
                               [frame](const OpenerScreenRequest& request) {
                                   auto viewer = std::make_shared<HeldPdfViewer>(request.isUseCache);
                                   viewer->frameDownloads = frame;
                                   viewer->setFileInfo(request.fileInfo);
                                   OpenerScreen screen;
                                   screen.controller = viewer;
                                   return screen;
                               });
    }

    // A PDF of these pages in the user's tree under /FILE/t/.
    std::string addPdf(const std::string& name, const std::vector<pdffixtures::Page>& pages,
                       const std::string& root = "/FILE/t/") {
        const std::string local = (scratch.path() / name).string();
        EXPECT_TRUE(pdffixtures::write(local, pages));
        const std::string uk = root + name;
        tree().addFile(ann(), uk, readBytes(local));
        return uk;
    }
    std::shared_ptr<fileInformation> recordOf(const std::string& uk) {
        return record(uk, ns::lastPathComponent(uk));
    }

    // Opens the file as a tap in the browser does and answers the viewer on screen.
    std::shared_ptr<HeldPdfViewer> open(const std::string& uk) { return open(recordOf(uk)); }
    std::shared_ptr<HeldPdfViewer> open(const std::shared_ptr<fileInformation>& info) {
        StorageServiceLogic::openFile(info, nullptr, false, nullptr);
        settle();
        return std::dynamic_pointer_cast<HeldPdfViewer>(host_->split->presentedViewController());
    }
    // Closes without questions and waits until the screen has gone.
    void close(std::shared_ptr<HeldPdfViewer>& viewer) {
        viewer->forceGoBack();
        viewer.reset();
        settle();
        ASSERT_EQ(host_->split->presentedViewController(), nullptr);
    }

    // The page-image GETs the emulator received, by page number (from 1).
    std::map<int, int> pageRequests(const std::string& serverPath) {
        std::map<int, int> out;
        for (const auto& request : server_->server().requests()) {
            if (request.method != "GET" || request.path != serverPath) continue;
            const auto at = request.target.find("?pageno=");
            if (at != std::string::npos) ++out[std::stoi(request.target.substr(at + 8))];
        }
        return out;
    }
    static bool allPagesHere(PdfImageViewController& viewer) {
        for (std::int64_t i = 0; i < viewer.pageCount(); ++i) {
            auto state = viewer.pageState(i);
            if (!state || state->empty()) return false;
        }
        return true;
    }
    // The alert on screen: its title, or "" when none.
    static std::string alertTitle() {
        auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->title : std::string();
    }
    static void dismissAlert(const std::string& button = ns::localizedString("alert_ok")) {
        ASSERT_TRUE(ui::ScreenInspector::tapButton(button)) << alertTitle();
        settle();
    }

    testsupport::TempDir scratch;
};

}  // namespace pdfimagetest
