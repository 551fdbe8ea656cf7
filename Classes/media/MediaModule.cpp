#include "Classes/media/MediaModule.h"

#include "Classes/media/RecordingScreens.h"
#include "Classes/browser/FileOperationScreens.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/UnsavedWork.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/media/NetPrintInfoListViewController.h"
#include "Classes/media/NetPrintViewController.h"
#include "Classes/media/PhotoViewController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/media/QMTImagePickerController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/media/WebPublishViewController.h"
#include "Classes/browser/ShareViewController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/media/MemoViewController.h"
#include "Classes/media/RecorderViewController.h"
#include "Classes/media/SendingViewController.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "Classes/data/StorageServiceLogic.h"

namespace {

// ---- net print and web links
void installSharing() {
    FileOperationScreens::setFactory(FileOperationScreenKind::NetPrintViewController,
                                     [](const FileOperationScreenRequest& request) -> std::shared_ptr<ui::ViewController> {
                                         auto form = std::make_shared<NetPrintViewController>();
                                         form->setUk(request.uk);
                                         form->setFileName(request.fileName.value_or(""));
                                         return std::make_shared<NetPrintVHNavigationController>(form);
                                     });
    FileOperationScreens::setFactory(FileOperationScreenKind::WebPublishViewController,
                                     [](const FileOperationScreenRequest& request) -> std::shared_ptr<ui::ViewController> {
                                         auto form = std::make_shared<WebPublishViewController>();
                                         form->setFileUrl(request.uk);
                                         return std::make_shared<WebPublishNavigationController>(form);
                                     });
    FrameHooks::setNetPrintListHook([] {
        VHCommon::runInMainThread([] {
            auto delegate = commonAppDelegate::object();
            auto host = delegate ? delegate->openerSplitViewController() : nullptr;
            if (!host) return;
            auto list = std::make_shared<NetPrintInfoListViewController>();
            auto navigation = std::make_shared<VHNavigationController>(list);
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            StorageServiceLogic::presentViewControllerMust(host, navigation, true, {});
        });
    });
}
// ---- end of net print and web links

// ---- the photo and video picker
// A forced sign-out tells the picker an owning screen shows (or whose export runs) to go back.
void installPicker() {
    FrameHooks::setPickerSignOutHook([] {
        auto config = commonAppDelegate::config();
        if (!config) return;
        if (auto picker = config->tmpQMTPickerController().lock()) picker->setIsWillBack(true);
    });
}
// ---- end of the photo and video picker

// ---- the memo, recorder, folder and upload-queue tabs
void installMemoRecorderSendingTabs() {
    VarnholtHDSplitViewController::setFolderScreenFactory(
        []() -> std::shared_ptr<FinderScreen> { return std::make_shared<ShareViewController>(); });
    VarnholtHDSplitViewController::setRightTabScreenFactory(
        AppConfig::kRightTabMemo, []() -> std::shared_ptr<TabScreenViewController> { return std::make_shared<MemoViewController>(); });
    VarnholtHDSplitViewController::setRightTabScreenFactory(
        AppConfig::kRightTabRecorder,
        []() -> std::shared_ptr<TabScreenViewController> { return std::make_shared<RecorderViewController>(); });
    VarnholtHDSplitViewController::setRightTabScreenFactory(
        AppConfig::kRightTabSending, []() -> std::shared_ptr<TabScreenViewController> { return SendingViewController::make(); });
}
// ---- end of the memo, recorder, folder and upload-queue tabs
// ---- the album tab
// The album tabs of the main window, with their tab indexes.
std::vector<std::pair<std::size_t, std::shared_ptr<PhotoViewController>>> albumTabsOf(
    const std::shared_ptr<VarnholtHDSplitViewController>& split) {
    std::vector<std::pair<std::size_t, std::shared_ptr<PhotoViewController>>> albums;
    if (!split || !split->tabVCRight()) return albums;
    const auto& screens = split->tabVCRight()->viewControllers();
    for (std::size_t i = 0; i < screens.size(); ++i)
        if (auto album = std::dynamic_pointer_cast<PhotoViewController>(screens[i])) albums.emplace_back(i, album);
    return albums;
}

// A photo kept at a sign-out, shown again under its save bar on the album tab, that tab selected.
std::shared_ptr<HoldsUnsavedWork> reopenAlbumPhoto(const HeldWork& work, const std::shared_ptr<ui::ViewController>& window) {
    auto split = std::dynamic_pointer_cast<VarnholtHDSplitViewController>(window);
    if (!split || !work.state.isDictionary()) return nullptr;
    for (const auto& [index, album] : albumTabsOf(split)) {
        if (!album->restoreWork(work.state)) continue;
        split->changeToRightIndex(static_cast<std::int64_t>(index));
        return album;
    }
    return nullptr;
}

// The album tab's screen; at a sign-out the registered album takes down its picker, and every
// album lets go of its photo and camera (kept by then for its account).
void installAlbum() {
    VarnholtHDSplitViewController::setRightTabScreenFactory(
        AppConfig::kRightTabPhotos, []() -> std::shared_ptr<TabScreenViewController> {
            return std::make_shared<PhotoViewController>();
        });
    FrameHooks::setAlbumSignOutHook([] {
        if (auto album = PhotoViewController::photoViewCtr1()) album->reSetPopView();
        for (const auto& [index, album] : albumTabsOf(VarnholtHDSplitViewController::current())) album->signedOut();
    });
    UnsavedWork::setReopener(PhotoViewController::kUnsavedWorkKind, &reopenAlbumPhoto);
}
// ---- end of the album tab

}  // namespace

void MediaModule::install() {
    // The recording player, the recorder's background hook and the microphone question.
    RecordingScreens::install();
    installSharing();
    installPicker();
    installMemoRecorderSendingTabs();
    installAlbum();
}
