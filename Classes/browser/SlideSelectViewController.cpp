/*
 * Turns opening a file into picking it for a slide list. A picture is wrapped into one row and
 * posted as kSlideSave2, after which the picker closes; a PDF goes on to the base class in slide
 * mode 2, and the picker stays until kSlideSave3 arrives. Both ways end in closeAndPostSlideSave4,
 * which passes the kSlideSave4 post to cancel as a callback.
 */
#include "Classes/browser/SlideSelectViewController.h"

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/slides/SlideListModel.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr std::int64_t kSlideSelectKindPicture = 2;
constexpr std::int64_t kSlideSelectKindPdf = 8;

std::shared_ptr<SlideSelectViewController> slideSelectPickerOf(const std::weak_ptr<ui::Responder>& weak) {
    return std::dynamic_pointer_cast<SlideSelectViewController>(weak.lock());
}

}  // namespace

// Called from this constructor so that the virtual calls it makes reach this class's overrides;
// from a base constructor they could not.
SlideSelectViewController::SlideSelectViewController() { resetFileData(); }

void SlideSelectViewController::loadView() {
    SelectViewController::loadView();
    // The observer holds the picker weakly, so the registration does not keep it alive; a
    // notification that finds it gone does nothing. weak_from_this needs an owning shared pointer,
    // which does not exist yet in the constructor.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // Removed with the browser's other observers when the picker goes.
    ns::NotificationCenter::defaultCenter().addObserverFor(this, kSlideSave3, nullptr,
                                                           [weak](const ns::Notification&) {
                                                               if (auto self = slideSelectPickerOf(weak))
                                                                   self->notificationGoToSlideSave3();
                                                           });
}

void SlideSelectViewController::offerColumnFolder(const Entry& entry, const std::string& path) {
    (void)entry;
    askInsertPath(path);
}

// Kinds other than PDF and picture are ignored, as is a null entry.
void SlideSelectViewController::documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option) {
    if (!entry) return;
    if (entry->fileExt() == kSlideSelectKindPdf) {
        // Works on a copy, so the caller's options stay as they are, and an "isSlideMode2" already
        // given is overwritten.
        ResultDictionary withMode = option.value_or(ResultDictionary{});
        withMode["isSlideMode2"] = "1";
        openInSlideMode(entry, withMode);
        return;
    }
    if (entry->fileExt() != kSlideSelectKindPicture) return;
    auto record = commonAppDelegate::configDefine();
    const SlideListModel::Rows rows{SlideListModel::pictureRow(picturePath(entry), entry->ownername(), 0,
                                                               record ? record->userName() : std::nullopt)};
    // The row is posted before closing starts, so kSlideSave2 goes out ahead of kSlideSave4.
    ns::Notification note;
    note.name = kSlideSave2;
    note.payload = rows;
    ns::NotificationCenter::defaultCenter().post(note);
    closeAndPostSlideSave4();
}

void SlideSelectViewController::requestOpenFile(const Entry& file, bool lockFirst) {
    (void)lockFirst;
    FinderViewController::requestOpenFile(file, false);
}

void SlideSelectViewController::openInSlideMode(const Entry& entry, const ResultDictionary& option) {
    // Names the base version explicitly; a plain documentEdit call would come back to the override
    // above and recurse without end.
    FinderViewController::documentEdit(entry, option);
}

void SlideSelectViewController::notificationGoToSlideSave3() { closeAndPostSlideSave4(); }

void SlideSelectViewController::closeAndPostSlideSave4() {
    cancel([] { ns::NotificationCenter::defaultCenter().post(kSlideSave4); });
}
