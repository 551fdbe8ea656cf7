#include "app/ApplicationDelegateFactory.h"

#include "app/StartScreen.h"

namespace host {

std::shared_ptr<ui::ApplicationDelegate> makeApplicationDelegate() {
    return std::make_shared<StartScreenDelegate>();
}

}  // namespace host
