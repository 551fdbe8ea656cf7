#pragma once
// The one place that chooses the delegate cloud-client runs: the application's own delegate
// (VarnholtHDAppDelegate), which shows the sign-in splash or the main window. Making it also
// installs the offline mode (OfflineModule) into the layers below it.

#include <memory>

#include "platform/uikit/controllers/ApplicationDelegate.h"

namespace host {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate();
// After the application's main has returned: drops the process-wide pointers to the delegate,
// so that it and the objects it owns go before the program's own static objects do.
void releaseApplicationDelegate();

}  // namespace host
