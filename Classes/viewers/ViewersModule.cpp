#include "Classes/viewers/ViewersModule.h"

#include <memory>

#include "Classes/data/OpenerScreens.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/PDFViewController.h"
#include "Classes/viewers/VHAVPlayerViewController.h"
#include "Classes/viewers/pagecurl/PDFExampleViewController.h"

void ViewersModule::install() {
    // The document and form viewer of openWebViewer.
    OpenerScreens::setSlot(OpenerScreenKind::DocViewController, [](const OpenerScreenRequest& request) {
        OpenerScreen screen;
        screen.controller = DocViewController::initWithDisplayName(
            request.displayName.value_or(""), request.remoteFileUrl.value_or(""), request.timestamp.value_or(""),
            request.isEHTML, request.isReadOnly, request.isOffline);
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
    // The media player of openMoviePlayer; playback starts when its presentation has finished.
    OpenerScreens::setSlot(OpenerScreenKind::VHAVPlayerViewController, [](const OpenerScreenRequest& request) {
        auto player = VHAVPlayerViewController::make(request.playerURL.value_or(""), request.isOffline);
        OpenerScreen screen;
        screen.controller = player;
        std::weak_ptr<VHAVPlayerViewController> weak = player;
        screen.startPlayback = [weak] {
            if (auto shown = weak.lock(); shown && shown->player()) shown->startPlayback();
        };
        return screen;
    });
}
