// Writes under the activity overlay that its Cancel ends (see OverlayWrite.h).
#include "Classes/frame/OverlayWrite.h"

#include "Classes/data/OverlayWait.h"
#include "Classes/frame/AlertView.h"
#include "platform/foundation/Localization.h"

namespace OverlayWrite {

std::string stoppedText() { return ns::localizedString("message_write_stopped"); }

void sayStopped(std::function<void()> then) {
    AlertView::alertWithTitle(stoppedText(), std::nullopt, std::vector<std::string>{}, {},
                              ns::localizedString("alert_ok"), std::move(then));
}

bool here(const std::function<void()>& write, std::function<void()> then) {
    if (!OverlayWait::readHere(write)) {
        sayStopped(std::move(then));
        return false;
    }
    return true;
}

bool here(const std::string& text, const std::function<void()>& write, std::function<void()> then) {
    if (!OverlayWait::readHere(text, write)) {
        sayStopped(std::move(then));
        return false;
    }
    return true;
}

bool finish(const std::shared_ptr<OverlayWait>& wait) {
    if (!wait || wait->finish()) return true;
    sayStopped();
    return false;
}

}  // namespace OverlayWrite
