// The file information pane of the column display: the preview (the cached 150-point thumbnail,
// else the kind icon, fitted into 100 x 150 or 150 x 100) with its tap, the 0.8 s hold on the
// whole pane, the nine lines about the selected file, and the light refresh that thumbnails
// arriving ask for.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/LongPressGestureRecognizer.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

constexpr const char* kLongTouchPerform = "fileInfoPreviewDidLongTouchItem";
constexpr const char* kLightRefreshPerform = "refreshView";
constexpr std::int64_t kPreviewSize = 150;
constexpr std::int64_t kFileInfoKindPicture = 2;

std::shared_ptr<ui::Label> paneLabel(double y, const char* key) {
    auto label = std::make_shared<ui::Label>(cg::Rect{10, y, 180, 20});
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(12));
    label->setText(ns::localizedString(key));
    return label;
}

// "_big.png" in place of a final ".png".
std::string bigIconName(const std::string& name) {
    const std::string png = ".png";
    if (name.size() >= png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
        return name.substr(0, name.size() - png.size()) + "_big.png";
    return name;
}

// A date line: the format with year, month, day, hour and minute of the text, else the plain key.
std::string dateLine(const char* formatKey, const char* plainKey, const std::optional<std::string>& rfc1123) {
    const auto date = dateFromRFC1123(rfc1123);
    if (!date) return ns::localizedString(plainKey);
    const auto c = ns::Calendar::currentCalendar().components(
        ns::CalendarUnit::Year | ns::CalendarUnit::Month | ns::CalendarUnit::Day | ns::CalendarUnit::Hour |
            ns::CalendarUnit::Minute,
        *date);
    return ns::localizedFormat(formatKey, c.year.value_or(0), c.month.value_or(0), c.day.value_or(0),
                               c.hour.value_or(0), c.minute.value_or(0));
}

}  // namespace

void FinderViewController::createFileInfoView() {
    fileInfoPaneView_ = std::make_shared<ui::View>(cg::Rect{0, 0, 200, 600});
    fileInfoPaneView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    fileInfoPaneView_->setHidden(true);
    fileInfoView_ = fileInfoPaneView_;

    fileInfoPreviewLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 0, 200, 20});
    fileInfoPreviewLabel_->setBackgroundColor(ui::Color::clear());
    fileInfoPreviewLabel_->setText(ns::localizedString("word_playview"));
    fileInfoPaneView_->addSubview(fileInfoPreviewLabel_);

    fileInfoPreviewImage_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    fileInfoPreviewImage_->setFrame({50, 50, 100, 150});
    // The pane is this screen's own view, so the screen outlives every call.
    fileInfoPreviewImage_->addTarget(
        this, [this](ui::Control& sender, ui::Event* event) { fileInfoPreviewLongTouchBegin(static_cast<ui::Button&>(sender), event); },
        ui::ControlEvent::TouchDown, "fileInfoPreviewLongTouchBegin:withEvent:");
    fileInfoPreviewImage_->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { fileInfoPreviewClick(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside, "fileInfoPreviewClick:");
    fileInfoPaneView_->addSubview(fileInfoPreviewImage_);
    // A hold anywhere on the pane (the lines below the preview, the space around it) is a hold on
    // the file, as a hold on the preview is; the preview times its own hold.
    auto hold = std::make_shared<ui::LongPressGestureRecognizer>(
        [this](ui::GestureRecognizer& recognizer) { fileInfoPaneLongPress(recognizer); });
    hold->setMinimumPressDuration(kLongPressDuration);
    hold->setCancelsTouchesInView(false);
    fileInfoPaneView_->addGestureRecognizer(hold);
    createFileInfoLines();
    accessRightFormatString_ = {ns::localizedString("word_unset"), ns::localizedString("word_read_write"),
                                ns::localizedString("word_read_write"), ns::localizedString("word_readonly")};
}

void FinderViewController::createFileInfoLines() {
    fileInfoNameLabel_ = paneLabel(250, "word_name_is");
    fileInfoTypeLabel_ = paneLabel(280, "word_sort_is");
    fileInfoSizeLabel_ = paneLabel(310, "word_size_is");
    fileInfoCreateLabel_ = paneLabel(340, "word_create_day_is");
    fileInfoModifyLabel_ = paneLabel(370, "word_update_day_is");
    fileInfoOwnerLabel_ = paneLabel(400, "word_owner_is");
    fileInfoAuthorLabel_ = paneLabel(430, "word_update_person_is");
    fileInfoAccessRightLabel_ = paneLabel(460, "word_access_permission_is");
    fileInfoLockUserLabel_ = paneLabel(490, "word_lock_is");
    for (const auto& label : fileInfoLines()) fileInfoPaneView_->addSubview(label);
}

std::vector<std::shared_ptr<ui::Label>> FinderViewController::fileInfoLines() const {
    return {fileInfoNameLabel_,   fileInfoTypeLabel_,  fileInfoSizeLabel_,
            fileInfoCreateLabel_, fileInfoModifyLabel_, fileInfoOwnerLabel_,
            fileInfoAuthorLabel_, fileInfoAccessRightLabel_, fileInfoLockUserLabel_};
}

std::string FinderViewController::thumbnailRemoteName(const std::string& uk, std::int64_t size) {
    return StorageServiceLogic::offlineThumbnailURL(Path::urlPathFromPath(uk).value_or(uk), size);
}

std::optional<std::string> FinderViewController::getThumbnailImageByFileUrl(const std::optional<std::string>& uk,
                                                                            std::int64_t size) const {
    if (!uk) return std::nullopt;
    auto shared = commonAppDelegate::object();
    if (!shared) return std::nullopt;
    // The exact remote name only: a key path that is part of another's never borrows its
    // thumbnail. Downloads record the URL form, offline copies the key path as it stands.
    if (auto name = shared->thumbnailImageName(thumbnailRemoteName(*uk, size))) return name;
    return shared->thumbnailImageName(StorageServiceLogic::offlineThumbnailURL(*uk, size));
}

void FinderViewController::showFileInfoPreviewLater(std::function<ui::ImagePtr()> make) {
    // Off the main thread (the decode in the picture decoder's helper); the pane shows it when it
    // comes, if it still shows the file it was asked for (each fill asks anew).
    const std::uint64_t asked = previewDecodes_;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ns::dispatch::globalAsync([weak, asked, make = std::move(make)] {
        auto decoded = make();
        if (!decoded) return;
        ns::dispatch::mainAsync([weak, asked, decoded] {
            auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
            if (!self || asked != self->previewDecodes_) return;
            self->setFileInfoPreview(CalendarDataManager::fitToSize(decoded, 100, 150));
        });
    });
}

ui::ImagePtr FinderViewController::fileInfoPreviewFor(const Entry& file) {
    ++previewDecodes_;  // a preview still being decoded for another fill is no longer wanted
    const std::string icon = getFileImage(file, 0);
    const auto uk = file->uk();
    auto startDownload = [&] {
        if (file->fileExt() != kFileInfoKindPicture || !uk) return;
        // Once per file and version: a preview that failed is not asked for at every fill.
        const std::string request = thumbnailRemoteName(*uk, kPreviewSize) + "\n" + file->timestamp().value_or("");
        if (!previewRequests_.insert(request).second) return;
        if (!file->isOffLineMode()) {
            StorageServiceLogic::downloadThumbnailImage(uk, kPreviewSize, file->timestamp(), false, true,
                                                        file->isBriefCaseFile());
            return;
        }
        // An offline copy's preview is drawn from the whole picture: off the main thread too.
        showFileInfoPreviewLater([uk, timestamp = file->timestamp(), briefCase = file->isBriefCaseFile()] {
            auto response =
                StorageServiceLogic::downloadThumbnailImage(uk, kPreviewSize, timestamp, true, true, briefCase);
            return response && response->res() == 1 ? response->thumbnailImage() : nullptr;
        });
    };
    ui::ImagePtr image;
    if (auto cached = getThumbnailImageByFileUrl(uk, kPreviewSize)) {
        const std::string path = Path::fullPathOfTempFile(*cached, std::string(Path::kCategoryImage), false);
        auto data = ns::FileManager::readFile(path);
        if (data && !data->empty()) {
            // The icon until the preview is decoded (and for good when it does not decode).
            image = ui::Image::named(bigIconName(icon));
            showFileInfoPreviewLater([bytes = std::move(*data)] { return ui::thumbnailFromData(bytes); });
        } else {
            image = ui::Image::named(icon);
            startDownload();
        }
    } else {
        image = ui::Image::named(bigIconName(icon));
        startDownload();
    }
    if (!image) return nullptr;
    return CalendarDataManager::fitToSize(image, 100, 150);
}

void FinderViewController::setFileInfoPreview(const ui::ImagePtr& fitted) {
    if (!fileInfoPreviewImage_) return;
    const bool wide = fitted && fitted->size().width > fitted->size().height;
    fileInfoPreviewImage_->setFrame(wide ? cg::Rect{25, 50, 150, 100} : cg::Rect{50, 50, 100, 150});
    for (ui::ControlState state : {ui::ControlStates::Normal, ui::ControlStates::Highlighted, ui::ControlStates::Disabled,
                                   ui::ControlStates::Selected, ui::ControlStates::Application, ui::ControlStates::Reserved})
        fileInfoPreviewImage_->setBackgroundImage(fitted, state);
}

void FinderViewController::fillFileInfoView(const Entry& file) {
    if (!fileInfoPaneView_ || !file) return;
    setFileInfoPreview(fileInfoPreviewFor(file));

    auto config = commonAppDelegate::config();
    const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    fileInfoNameLabel_->setText(ns::localizedFormat("custom_name", file->displayNameShow(&dic).value_or("")));
    fileInfoTypeLabel_->setText(ns::localizedFormat("custom_sort", getFileTypeString(file, 0)));
    fileInfoSizeLabel_->setText(ns::localizedFormat("custom_size", CalendarDataManager::formatFileSize(static_cast<std::int64_t>(file->fileSize()))));

    const bool copying = file->actionType() == std::optional<std::string>(fileInformation::kActionTypeCopy) &&
                         file->actionFileType() == std::optional<std::string>(fileInformation::kActionFileTypeCopying);
    if (copying) {
        fileInfoCreateLabel_->setText(ns::localizedFormat("custom_copying", file->actionProgress().value_or("")));
        fileInfoCreateLabel_->setTextColor(ui::Color::gray());
    } else {
        fileInfoCreateLabel_->setText(dateLine("custom_create_day", "word_create_day_is", file->creationdate()));
        fileInfoCreateLabel_->setTextColor(VHCommonUI::dynamicBlackColor());
    }
    // A line with a caption and nothing after it says nothing: left out (a file the server gave
    // no creation date, a file nobody has locked).
    fileInfoCreateLabel_->setHidden(!copying && !dateFromRFC1123(file->creationdate()));
    if (Path::isTrashFile(file))
        fileInfoModifyLabel_->setText(dateLine("custom_deleted_day", "word_deleted_at_default", file->lastModifiedTime()));
    else
        fileInfoModifyLabel_->setText(dateLine("custom_update_day", "word_update_day_is", file->lastModifiedTime()));

    const std::string owner = file->ownername().value_or("");
    fileInfoOwnerLabel_->setText(owner.empty() ? ns::localizedString("word_file_owner2")
                                               : ns::localizedFormat("custom_owner2", owner));
    const std::string author = file->authorname().value_or("");
    fileInfoAuthorLabel_->setText(author.empty() ? ns::localizedString("word_update_person_is2")
                                                 : ns::localizedFormat("custom_update_person", author));

    const std::int64_t access = file->accessType();
    // A type outside 0-3 shows the "unset" text.
    const std::string accessText =
        access >= 0 && access < static_cast<std::int64_t>(accessRightFormatString_.size())
            ? accessRightFormatString_[static_cast<std::size_t>(access)]
            : accessRightFormatString_.front();
    fileInfoAccessRightLabel_->setText(ns::localizedFormat("custom_access_permission", accessText));
    fileInfoLockUserLabel_->setText(ns::localizedFormat("custom_lock_is", file->lockUserName().value_or("")));
    const bool share = isShare();
    fileInfoAccessRightLabel_->setHidden(!share);
    const bool locked = !file->lockUserName().value_or("").empty();
    fileInfoLockUserLabel_->setHidden(!(share && locked && !file->isOffLineMode() && config && config->hasFileLock()));
    // The lines shown stand one under the other, without the gap of one left out.
    double y = 250;
    for (const auto& line : fileInfoLines()) {
        if (line->isHidden()) continue;
        line->setFrame({line->frame().origin.x, y, line->frame().width(), line->frame().height()});
        y += 30;
    }
}

void FinderViewController::refreshView() {
    if (launcherView_ && !launcherView_->isHidden()) launcherView_->reloadData();
    if (listView_ && !listView_->isHidden()) reloadListDisplay();
    if (columnView_ && !columnView_->isHidden()) {
        Entry selected = getCurrentFileInformation();
        if (selected && selected->isFile()) {
            if (auto cached = getThumbnailImageByFileUrl(selected->uk(), kPreviewSize)) {
                auto data = ns::FileManager::readFile(
                    Path::fullPathOfTempFile(*cached, std::string(Path::kCategoryImage), false));
                if (data && !data->empty()) {
                    ++previewDecodes_;  // this preview replaces one still being decoded
                    showFileInfoPreviewLater([bytes = std::move(*data)] { return ui::thumbnailFromData(bytes); });
                }
            }
        }
    }
    refreshViewDone_ = true;
}

void FinderViewController::requestLightRefresh() {
    bool expected = true;
    if (!refreshViewDone_.compare_exchange_strong(expected, false)) return;
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ns::DelayedPerform::performAfter(this, kLightRefreshPerform, ns::Value(), kLightRefreshDelay, [weak] {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->refreshView();
    });
}

void FinderViewController::fileInfoPreviewLongTouchBegin(ui::Button& sender, ui::Event* event) {
    (void)sender, (void)event;
    previewHeld_ = false;
    ns::DelayedPerform::cancelPrevious(this, kLongTouchPerform, ns::Value());
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ns::DelayedPerform::performAfter(this, kLongTouchPerform, ns::Value(), kLongPressDuration, [weak] {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->fileInfoPreviewDidLongTouchItem();
    });
}

void FinderViewController::fileInfoPreviewClick(ui::Button& sender) {
    (void)sender;
    ns::DelayedPerform::cancelPrevious(this, kLongTouchPerform, ns::Value());
    // A finger lifted after the menu opened is the end of the hold, not a tap.
    if (previewHeld_) return;
    openSelectedFile();
}

void FinderViewController::fileInfoPaneLongPress(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Began || !fileInfoPaneView_ ||
        fileInfoPaneView_->isHidden())
        return;
    if (fileInfoPreviewImage_ &&
        fileInfoPreviewImage_->frame().contains(recognizer.locationInView(fileInfoPaneView_.get())))
        return;
    fileInfoPreviewDidLongTouchItem();
}

void FinderViewController::fileInfoPreviewDidLongTouchItem() {
    previewHeld_ = true;
    canFvrtWhenLongTouch_ = false;
    fvrtLongTouchFileInfo_ = nullptr;
    canUploadSetWhenLongTouch_ = false;
    if (currentFileInfo_) openLongTouch(currentFileInfo_);
}
