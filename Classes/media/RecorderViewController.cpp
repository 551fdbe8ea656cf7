/*
 * Sets up the inherited folder browser for one recordings folder and adds a toolbar button that
 * leads to a modal recorder. A tap passes the policy check, then a permission request whose answer
 * hops to the main thread and ends in either the recorder sheet or an alert. The callbacks hold
 * the controller weakly, so an answer that comes after the tab is gone does nothing.
 */
#include "Classes/media/RecorderViewController.h"

#include "Classes/frame/AlertView.h"
#include "Classes/media/MediaTabSupport.h"
#include "Classes/media/RecorderEditViewController.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Toolbar.h"

RecorderViewController::RecorderViewController() {
    setHomeDirPath("/FOLDER/Recorder");
    setIdStr(ns::localizedString("button_recorder"));
    setRootPath("/FOLDER");
    setTabID("TABID_RECORDER");
    resetFileData();
}

void RecorderViewController::loadView() {
    FinderViewController::loadView();
    // Taken here and not in the constructor, where no shared_ptr owns the object yet and the weak
    // pointer would be empty. A strong capture would form a cycle, since the controller keeps the
    // button that keeps this action.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    addRecorderButton_ = MediaTabSupport::addToolbarButton(
        std::dynamic_pointer_cast<ui::Toolbar>(toolBar()), "ic_voice", [weak] {
            if (auto self = std::dynamic_pointer_cast<RecorderViewController>(weak.lock())) self->addRecorderClick();
        });
}

double RecorderViewController::rightButtonArrayLeft() const {
    return FinderViewController::rightButtonArrayLeft() - MediaTabSupport::kToolbarButtonShare;
}

void RecorderViewController::addRecorderClick() {
    if (checkDisabled()) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The microphone's permission, kept with every other device's: a prompt while not decided.
    ui::CaptureDeviceAuthorization::requestAccessForMediaType(ui::CaptureMediaType::Audio, [weak](bool granted) {
        // The answer may come on any thread; the alert and the recorder are the main thread's.
        VHCommon::runInMainThread([weak, granted] {
            // Locked inside the main-thread step, so the temporary strong reference is not held
            // while the answer waits its turn.
            auto self = std::dynamic_pointer_cast<RecorderViewController>(weak.lock());
            if (!self) return;
            if (granted) {
                self->runRecorderEditViewController();
            } else {
                AlertView::alertWithTitle(ns::localizedString("messgae_privacy_microphone_setting"));
            }
        });
    });
}

void RecorderViewController::runRecorderEditViewController() {
    auto recorder = std::make_shared<RecorderEditViewController>();
    recorder->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    MediaTabSupport::presentFromMainWindow(recorder);
}
