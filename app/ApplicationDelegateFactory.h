#pragma once
// The one place that chooses the delegate cloud-client runs: today the start screen
// (StartScreen.h); the application's own delegate replaces it here.

#include <memory>

#include "platform/uikit/controllers/ApplicationDelegate.h"

namespace host {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate();

}  // namespace host
