#include "app/ApplicationDelegateFactory.h"

#include "Classes/frame/VarnholtHDAppDelegate.h"

namespace host {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate() {
    return std::make_shared<VarnholtHDAppDelegate>();
}

}  // namespace host
