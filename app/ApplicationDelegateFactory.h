#pragma once
// The one place that chooses the delegate cloud-client runs: the application's own delegate
// (VarnholtHDAppDelegate), which shows the sign-in splash or the main window.

#include <memory>

#include "platform/uikit/controllers/ApplicationDelegate.h"

namespace host {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate();

}  // namespace host
