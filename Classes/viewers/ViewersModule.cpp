#include "Classes/viewers/ViewersModule.h"

#include <memory>

#include "Classes/data/OpenerScreens.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/PDFViewController.h"
#include "Classes/viewers/PicViewController.h"
#include "Classes/viewers/VHAVPlayerViewController.h"
#include "Classes/viewers/pagecurl/PDFExampleViewController.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "Classes/viewers/pageimage/SlideImageViewController.h"

void ViewersModule::install() {
    // The document and form viewer of openWebViewer.
    OpenerScreens::setSlot(OpenerScreenKind::DocViewController, [](const OpenerScreenRequest& request) {
        OpenerScreen screen;
        auto viewer = DocViewController::initWithDisplayName(
            request.displayName.value_or(""), request.remoteFileUrl.value_or(""), request.timestamp.value_or(""),
            request.isEHTML, request.isReadOnly, request.isOffline);
        if (request.fileInfo) viewer->setServerFileSize(static_cast<std::int64_t>(request.fileInfo->fileSize()));
        if (request.keptConversion)
            viewer->useKeptConversion(*request.keptConversion, request.fileInfo && request.fileInfo->isBriefCaseFile());
        screen.controller = viewer;
        return screen;
    });
    // An office document converted before shows from its conversion before it is fetched: found
    // by the version the listing names (the user, key path, timestamp and size).
    OpenerScreens::setKeptConversionLookup([](const fileInformation& info) -> std::optional<std::string> {
        const std::string name = info.displayName().value_or("");
        const std::string path = info.uk().value_or("");
        const std::string timestamp = info.timestamp().value_or("");
        if (path.empty() || timestamp.empty() || !DocViewController::isOfficeDocument(name)) return std::nullopt;
        auto converter = OfficeConverter::shared();
        if (!converter) return std::nullopt;
        return converter->keptPDF(
            DocViewController::conversionKeyFor(path, timestamp, static_cast<std::int64_t>(info.fileSize())));
    });
    // The picture viewer of openPicViewer: its place in the picture list, then the thumbnail.
    OpenerScreens::setSlot(OpenerScreenKind::PicViewController, [](const OpenerScreenRequest& request) {
        auto viewer = PicViewController::initWithIsOffline(request.isOffline);
        viewer->setPicIndex(request.picIndex.value_or(0));
        viewer->loadImage(request.fileInfo);
        OpenerScreen screen;
        screen.controller = viewer;
        return screen;
    });
    // The page-curl PDF viewer of openPdfViewer.
    OpenerScreens::setSlot(OpenerScreenKind::PDFExampleViewController, [](const OpenerScreenRequest& request) {
        OpenerScreen screen;
        screen.controller =
            PDFExampleViewController::initWithDisplayName(request.displayName.value_or(""), request.isOffline);
        return screen;
    });
    // The platform's PDF view of openPDFKitViewer.
    OpenerScreens::setSlot(OpenerScreenKind::PDFViewController, [](const OpenerScreenRequest& request) {
        OpenerScreen screen;
        screen.controller = PDFViewController::initWithDisplayName(
            request.displayName.value_or(""), request.remoteFileUrl.value_or(""), request.timestamp.value_or(""),
            request.isOffline);
        return screen;
    });
    // The server page-image viewer of openPdfImageViewer (a PDF, or its pages in a slide mode).
    OpenerScreens::setSlot(OpenerScreenKind::PdfImageViewController, [](const OpenerScreenRequest& request) {
        auto viewer = PdfImageViewController::initWithIsUseCache(request.isUseCache);
        viewer->setFileInfo(request.fileInfo);
        viewer->setIsSlideMode1(request.isSlideMode1);
        viewer->setIsSlideMode2(request.isSlideMode2);
        viewer->setIsSlideMode3(request.isSlideMode3);
        if (request.slideFileName) viewer->setSlideFileName(request.slideFileName);
        if (request.slideFileInfoForSave) viewer->setSlideFileInfoForSave(request.slideFileInfoForSave);
        OpenerScreen screen;
        screen.controller = viewer;
        return screen;
    });
    // The slide viewer of a slide list: its page files' base path, then its rows.
    OpenerScreens::setSlot(OpenerScreenKind::SlideImageViewController, [](const OpenerScreenRequest& request) {
        auto viewer = SlideImageViewController::initWithIsUseCache(request.isUseCache);
        viewer->setFileInfo(request.fileInfo);
        viewer->setLocalPathOfCacheFile(request.localPathOfCacheFile.value_or(""));
        viewer->initSlideData();
        OpenerScreen screen;
        screen.controller = viewer;
        return screen;
    });
    // The media player of openMoviePlayer; playback starts when its presentation has finished.
    OpenerScreens::setSlot(OpenerScreenKind::VHAVPlayerViewController, [](const OpenerScreenRequest& request) {
        const auto name = request.fileInfo ? request.fileInfo->displayName() : request.displayName;
        auto player = VHAVPlayerViewController::make(request.playerURL.value_or(""), request.isOffline, name.value_or(""));
        OpenerScreen screen;
        screen.controller = player;
        std::weak_ptr<VHAVPlayerViewController> weak = player;
        screen.startPlayback = [weak] {
            if (auto shown = weak.lock(); shown && shown->player()) shown->startPlayback();
        };
        return screen;
    });
}
