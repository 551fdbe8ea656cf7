#include "Classes/viewers/ViewersModule.h"

#include <memory>

#include "Classes/data/OpenerScreens.h"
#include "Classes/viewers/DocViewController.h"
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
}
