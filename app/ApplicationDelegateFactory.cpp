#include "app/ApplicationDelegateFactory.h"

#include "Classes/browser/BrowserModule.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/media/MediaModule.h"
#include "Classes/memo/MemoModule.h"
#include "Classes/calendar/CalendarModule.h"
#include "Classes/offline/OfflineModule.h"
#include "Classes/phonebook/PhoneBookModule.h"
#include "Classes/slides/SlidesModule.h"
#include "Classes/viewers/ViewersModule.h"

namespace host {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate() {
    // The offline mode lies above the frame: its engine, access log and settings screen are
    // reached through the factories installed here, before the delegate's launch asks for them.
    OfflineModule::install();
    CalendarModule::install();
    // The file browser fills the folder tab of the main window.
    BrowserModule::install();
    // The viewers fill the screens of the storage facade's openers.
    ViewersModule::install();
    // The slide-list reader: the facade opens a slide list at its first row.
    SlidesModule::install();
    // The phone book fills the second tab of the left column.
    PhoneBookModule::install();
    // The media library takes the folder tab over from the browser's install: after it.
    MediaModule::install();
    MemoModule::install();
    return std::make_shared<VarnholtHDAppDelegate>();
}

void releaseApplicationDelegate() {
    commonAppDelegate::setObject(nullptr);
    appDelegate.reset();
}

}  // namespace host
