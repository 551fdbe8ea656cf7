#include "Classes/viewers/ViewersModule.h"

#include <memory>

#include "Classes/data/OpenerScreens.h"
#include "Classes/viewers/DocViewController.h"

void ViewersModule::install() {
    // The document and form viewer of openWebViewer.
    OpenerScreens::setSlot(OpenerScreenKind::DocViewController, [](const OpenerScreenRequest& request) {
        OpenerScreen screen;
        screen.controller = DocViewController::initWithDisplayName(
            request.displayName.value_or(""), request.remoteFileUrl.value_or(""), request.timestamp.value_or(""),
            request.isEHTML, request.isReadOnly, request.isOffline);
        return screen;
    });
}
