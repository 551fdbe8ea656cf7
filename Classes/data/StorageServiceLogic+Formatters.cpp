// The facade's display formatters: kind codes and icons of records, access badges, size and date
// texts and their colour, the date titles of labels and buttons, names, the web-link answer, the
// snapshot image of a view and the small rules around the chosen upload folders.
#include <cstdio>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppearanceColors.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Posted by clearOneUploadSet once a chosen folder has been cleared; observers must register under
// exactly this text.
constexpr const char* kUploadSetClearBtnReset = "uploadSetClearBtnReset";
// Kept without a trailing slash, because isBackupFolder compares it both as a whole key and, with
// a slash added, as a prefix.
constexpr std::string_view kBackupFolder = "/FOLDER/BackupFolder";

// Absent and empty text count as the same thing here, so clearing an upload folder with nullopt
// and storing "" both read as "not set".
bool formattersIsEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// "%.1f" of a value, always with "." whatever the process locale.
std::string oneDecimal(double value) {
    // 64 bytes are ample for formatFileSize: the largest 64-bit size divided down to TB is
    // 8388608.0.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text(buffer);
    // snprintf takes its decimal sign from the process locale. "%.1f" writes no thousands
    // separators, so a comma found here can only be the decimal sign.
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    return text;
}

}  // namespace

// The order decides the code: a folder is 15 even when it is also an offline favourite, an offline
// favourite is 21, and only the remaining records are classified by display name. A null record
// gives 0. getFileImageByFileInfoOnLine branches on the same 15 and 21, so these values must
// change together.
std::int64_t StorageServiceLogic::getFileTypeByFileInfo(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return 0;
    if (info->isFolder()) return 15;
    if (info->isOffLineFvrtFile()) return 21;
    return getFileTypeByFileName(info->displayName().value_or(""));
}

// A null record yields kind 0 and goes straight to fileImageNameOfType. Kinds 15 and 21 arise only
// from a non-null record, which is why info can be dereferenced below without another test.
std::string StorageServiceLogic::getFileImageByFileInfoOnLine(
    const std::shared_ptr<const fileInformation>& info) {
    const std::int64_t kind = getFileTypeByFileInfo(info);
    if (kind == 15) return getFolderImageByFileInfo(info);
    // Code 21 tells only that the record is an offline favourite, not what sort of file it is, so
    // the icon is worked out from the name instead.
    if (kind == 21) return getFileImageByFileName(info->displayName().value_or(""), false);
    return fileImageNameOfType(kind, false);
}

// The first matching rule wins: read-only, then offline, favourites, trash, shared, and finally
// the plain folder. Moving a rule changes the icon of folders that meet several of them, such as a
// read-only folder below "/SHAREFOLDER/".
std::string StorageServiceLogic::getFolderImageByFileInfo(
    const std::shared_ptr<const fileInformation>& info) {
    if (!info) return "icon_folder.png";
    const std::string uk = info->uk().value_or("");
    auto settings = commonAppDelegate::settings();
    // Backup folders and offline records are kept out of the read-only icons and fall through to
    // the rules below. Without settings the read-only test is skipped altogether.
    if (settings && settings->folderIsReadOnly(uk) && !isBackupFolder(info) && !info->isOffLineMode()) {
        return info->isTrashFolder() ? "icon_folder_readonly_trash" : "icon_folder_readonly.png";
    }
    if (info->isOffLineMode()) {
        return uk == "UK_OFFLINE_FVRTFOLDER" ? "icon_folder_offline_fvrt.png" : "icon_folder_offline.png";
    }
    if (uk == "UK_FVRTFOLDER" || uk == "/FOLDER/.Favorite.") return "icon_folder_fvrt.png";
    // When the trash feature is off, a trash folder goes on to the share test and may end as a
    // plain folder.
    if (info->isTrashFolder() && commonAppDelegate::canUseTrashByAppDelegate()) return "icon_folder_trash";
    // The prefix carries its closing slash so that "/SHAREFOLDER/a" matches while "/SHAREFOLDERS"
    // does not; the bare root therefore needs its own comparison.
    if (uk.rfind("/SHAREFOLDER/", 0) == 0 || uk == "/SHAREFOLDER" || uk == "UK_SHAREFOLDER") {
        return "icon_folder_share.png";
    }
    return "icon_folder.png";
}

// Differs from getFolderImageByFileInfo in one case: an online favourites folder for which an
// upload folder has been chosen shows the plain folder icon. A null record or a missing
// configuration takes the general path.
std::string StorageServiceLogic::getFolderImageByFileInfoIphoneInfoPath(
    const std::shared_ptr<const fileInformation>& info) {
    auto record = commonAppDelegate::configDefine();
    if (info && !info->isOffLineMode() && info->uk() == std::string("UK_FVRTFOLDER") && record &&
        !formattersIsEmpty(record->uploadFolderOfFvrt())) {
        return "icon_folder.png";
    }
    return getFolderImageByFileInfo(info);
}

// Each unit is 1024 of the one before. 1023 gives "1023 B", 1536 gives "1.5 KB" and 5242880 gives
// "5.0 MB". Rounding happens after the unit is chosen, so 1048575 reads "1024.0 KB". A negative
// count stays in the first branch and is printed as bytes.
std::string StorageServiceLogic::formatFileSize(std::int64_t bytes) {
    constexpr double kKB = 1024.0;
    const auto size = static_cast<double>(bytes);
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < 1048576) return oneDecimal(size / kKB) + " KB";
    if (bytes < 1073741824) return oneDecimal(size / kKB / kKB) + " MB";
    // The limit is 1024 to the fourth power less one, so "<=" here draws the same kind of border
    // as "<" above: 1099511627776 is the first size shown as "1.0 TB".
    if (bytes <= 1099511627775) return oneDecimal(size / kKB / kKB / kKB) + " GB";
    return oneDecimal(size / kKB / kKB / kKB / kKB) + " TB";
}

// While a copy runs, its progress replaces both date and size. Otherwise a null record or a
// modification time that cannot be parsed gives nullopt, and the size is then not shown either.
std::optional<std::string> StorageServiceLogic::displayTime(
    const std::shared_ptr<const fileInformation>& info) {
    if (!info) return std::nullopt;
    if (info->isCopyingStatus()) {
        // The progress text fills the table's format; it is never used as a format itself.
        return ns::localizedFormat("custom_copying", info->actionProgress().value_or(""));
    }
    auto date = dateFromRFC1123(info->lastModifiedTime());
    if (!date) return std::nullopt;
    using Unit = ns::CalendarUnit;
    const auto c = ns::Calendar::currentCalendar().components(
        Unit::Year | Unit::Month | Unit::Day | Unit::Hour | Unit::Minute, *date);
    // A file of 2048 bytes changed on 5 March 2024 at 9:07 gives "2024-03-05 09:07", seven spaces
    // and "2.0 KB". Parts the calendar leaves out are printed as zeros.
    return ns::format("%04ld-%02ld-%02ld %02ld:%02ld       %@", c.year.value_or(0), c.month.value_or(0),
                      c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0),
                      formatFileSize(static_cast<std::int64_t>(info->fileSize())));
}

// Gray goes with the progress text that displayTime returns under the same condition; a null
// record gets the normal text colour.
ui::Color StorageServiceLogic::displayTimeColor(const std::shared_ptr<const fileInformation>& info) {
    if (info && info->isCopyingStatus()) return ui::Color::gray();
    return AppearanceColors::dynamicBlackColor();
}

std::shared_ptr<const ui::Image> StorageServiceLogic::imageWithScreenContents(const std::shared_ptr<ui::View>& view) {
    if (!view) return nullptr;
    return ui::renderViewToImage(*view, 1.0);
}

// The second argument is either one of the two offline marks or an icon name that is already
// final. Only a mark on a file record is turned into an icon; in every other case the argument
// comes back unchanged, so a mark passed with a folder or a null record is returned as the mark
// itself.
std::string StorageServiceLogic::getIconHaveOrFile(const std::shared_ptr<const fileInformation>& info,
                                                   const std::string& haveOrFileName) {
    const bool update = haveOrFileName == kOfflineUpdateMark;
    if (!info || !info->isFile() || (!update && haveOrFileName != kOfflineDeleteMark)) return haveOrFileName;
    const std::string icon = getFileImageByFileInfoOnLine(info);
    auto endsWith = [&](std::string_view suffix) {
        return icon.size() >= suffix.size() &&
               icon.compare(icon.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // Must be tested before the general ".png" rule, which these names also satisfy; otherwise a
    // favourite's icon would get a suffixed name instead of the shared "other" icons.
    if (endsWith("fvrt.png")) return update ? "icon_other_upd.png" : "icon_other_del.png";
    // Cuts the four characters of ".png" and puts the state before the extension: "icon_x.png"
    // becomes "icon_x_upd.png" or "icon_x_del.png".
    if (endsWith(".png")) return icon.substr(0, icon.size() - 4) + (update ? "_upd.png" : "_del.png");
    return update ? "icon_file_have.png" : "icon_file_none.png";
}

// The space is added only when both parts have text, so a single name has no stray blank; with
// neither the result is empty.
std::string StorageServiceLogic::getNameFromSei(const std::optional<std::string>& sei,
                                                const std::optional<std::string>& mei) {
    if (formattersIsEmpty(sei)) return mei.value_or("");
    if (formattersIsEmpty(mei)) return *sei;
    return *sei + " " + *mei;
}

bool StorageServiceLogic::isZenKakuString(const std::optional<std::string>& text) {
    if (!text) return false;
    // The bytes are read as unsigned, since a plain char may be signed and would then never reach
    // 0x80. In UTF-8 every character outside ASCII has such bytes, so "é" or half-width katakana
    // count as much as full-width text.
    for (unsigned char c : *text) {
        if (c >= 0x80) return true;
    }
    return false;
}

// Shared by the phone book and phone group badges. The share range and edit permission matter only
// for access type 1; types other than 1 to 3 have no badge.
std::optional<std::string> StorageServiceLogic::getAccessImageAccess(std::int64_t accessType,
                                                                     std::int64_t shareRange,
                                                                     std::int64_t editpermission) {
    switch (accessType) {
        case 3:
            return "ReadOnly.png";
        case 2:
            return "CanEditPartially.png";
        case 1:
            // A share range of 0 settles the badge before the edit permission is looked at.
            if (shareRange == 0) return "CanEdit.png";
            if (editpermission == 1) return "CanEdit_CanEditPartially.png";
            if (editpermission == 0) return "CanEdit_ReadOnly.png";
            // Reached for permissions other than 0 and 1, which getAccessImageName would instead
            // treat like 1.
            return "CanEditPartially.png";
        default:
            return std::nullopt;
    }
}

// The badge for file records: unlike getAccessImageAccess it ignores the share range and has lock
// variants. Type 3 shows the same image whether locked or not.
std::optional<std::string> StorageServiceLogic::getAccessImageName(
    const std::shared_ptr<const fileInformation>& info) {
    if (!info) return std::nullopt;
    const bool locked = info->isLocking();
    const bool canEditPartially = info->editpermission() != 0;
    switch (info->accessType()) {
        case 3:
            return "ReadOnly.png";
        case 2:
            return locked ? "CanEditPartially_Lock.png" : "CanEditPartially.png";
        case 1:
            if (locked)
                return canEditPartially ? "CanEdit_CanEditPartially_Lock.png" : "CanEdit_ReadOnly_Lock.png";
            return canEditPartially ? "CanEdit_CanEditPartially.png" : "CanEdit_ReadOnly.png";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> StorageServiceLogic::getAccessImageNamePhoneBook(
    const std::shared_ptr<const PhoneBookItem>& item) {
    if (!item) return std::nullopt;
    return getAccessImageAccess(item->accessType(), item->shareRange(), item->editpermission());
}

std::optional<std::string> StorageServiceLogic::getAccessImageNamePhoneGroup(
    const std::shared_ptr<const PhoneGroupItem>& item) {
    if (!item) return std::nullopt;
    return getAccessImageAccess(item->accessType(), item->shareRange(), item->editpermission());
}

// The exception to the ban on handing files over: it holds only for kinds 9 and 10, and only when
// the configuration forces it. fileopening::openWithOtherApp asks this after finding sending
// disabled.
bool StorageServiceLogic::fileCanSendFileToOtherApp(std::int64_t kind) {
    auto config = commonAppDelegate::config();
    return config && config->isForceCanSendFileToOtherApp() && (kind == 9 || kind == 10);
}

// True for the backup folder itself and folders at any depth below it, never for a file, even one
// stored there.
bool StorageServiceLogic::isBackupFolder(const std::shared_ptr<const fileInformation>& info) {
    if (!info || info->isFile()) return false;
    const std::string uk = info->uk().value_or("");
    // The added slash keeps "/FOLDER/BackupFolder2" out while "/FOLDER/BackupFolder/a" matches.
    return uk == kBackupFolder || uk.rfind(std::string(kBackupFolder) + "/", 0) == 0;
}

std::string StorageServiceLogic::beginOrEndTimeTitle(std::int64_t year, std::int64_t month, std::int64_t day,
                                                     std::int64_t hour, std::int64_t minute) {
    // The Japanese region's form is the Chinese one too.
    if (!isNonJapanRegion() || isChineseDates()) {
        return ns::format("%04ld年%02ld月%02ld日 %02ld:%02ld", year, month, day, hour, minute);
    }
    static constexpr const char* kMonths[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "Jun.",
                                              "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    // The range test guards the array index; a month outside 1 to 12 leaves the name empty and the
    // rest is still printed. For 2024, 3, 5, 9, 7 the title is "Mar. 05, 2024 09:07".
    const std::string monthName = month >= 1 && month <= 12 ? kMonths[month - 1] : "";
    return ns::format("%@ %02ld, %04ld %02ld:%02ld", monthName, day, year, hour, minute);
}

void StorageServiceLogic::beginOrEndTimeSetTitleByButton(const std::shared_ptr<ui::View>& target,
                                                         std::int64_t year, std::int64_t month, std::int64_t day,
                                                         std::int64_t hour, std::int64_t minute) {
    // The two control types take their text through different calls, so the view is tried as a
    // label and then as a button. A null view or another type fails both casts and nothing
    // happens.
    if (auto label = std::dynamic_pointer_cast<ui::Label>(target)) {
        label->setText(beginOrEndTimeTitle(year, month, day, hour, minute));
    } else if (auto button = std::dynamic_pointer_cast<ui::Button>(target)) {
        button->setTitle(beginOrEndTimeTitle(year, month, day, hour, minute), ui::ControlStates::Normal);
    }
}

// Text that does not parse gives an empty map, and an element that is absent leaves its key out,
// so callers must test for a key before using it. An element that is present but empty still
// creates its key.
std::map<std::string, std::string> StorageServiceLogic::parsePublishXMLData(const std::string& xml) {
    std::map<std::string, std::string> result;
    auto document = ns::XmlDocument::parse(xml);
    if (!document) return result;
    const ns::XmlNode root = document->root();
    static constexpr std::pair<const char*, const char*> kEntries[] = {
        {"valid-day", "validDay"},
        {"download-key", "downloadUrl"},
        {"download-password", "downloadPassword"}};
    // Only direct children of the root are looked up, and the first of each name counts. The keys
    // differ from the element names: "download-key" is stored as "downloadUrl".
    for (const auto& [element, key] : kEntries) {
        if (auto child = root.firstChildElement(element)) result[key] = child.text();
    }
    return result;
}

// Returns the upload folder chosen for the album, memo or recorder entry. nullopt stands both for
// "not one of these entries" and for "no folder chosen"; the favourites folder is not answered
// here, although clearOneUploadSet handles it.
std::optional<std::string> StorageServiceLogic::isJumpToShareFolder(
    const std::shared_ptr<const fileInformation>& info) {
    auto record = commonAppDelegate::configDefine();
    if (!info || !record) return std::nullopt;
    const std::string uk = info->uk().value_or("");
    std::optional<std::string> folder;
    if (uk == "UK_TODAYALBUM") {
        folder = record->uploadFolderOfAlbum();
    } else if (uk == "UK_TODAYMEMO") {
        folder = record->uploadFolderOfMemo();
    } else if (uk == "UK_TODAYRECORDER") {
        folder = record->uploadFolderOfRecorder();
    }
    if (formattersIsEmpty(folder)) return std::nullopt;
    return folder;
}

void StorageServiceLogic::clearOneUploadSet(const std::shared_ptr<const fileInformation>& info) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    // A null record becomes an empty key that matches no branch, so nothing is cleared, yet the
    // settings are still kept and the notification is still posted.
    const std::string uk = info ? info->uk().value_or("") : "";
    if (uk == "UK_TODAYALBUM") {
        record->setUploadFolderOfAlbum(std::nullopt);
    } else if (uk == "UK_TODAYMEMO") {
        record->setUploadFolderOfMemo(std::nullopt);
    } else if (uk == "UK_TODAYRECORDER") {
        record->setUploadFolderOfRecorder(std::nullopt);
    } else if (uk == "UK_FVRTFOLDER") {
        record->setUploadFolderOfFvrt(std::nullopt);
    }
    // The post comes after the record has been changed and handed to keepSetting, so observers
    // that read the upload folders see the cleared value.
    keepSetting(*record);
    ns::NotificationCenter::defaultCenter().post(kUploadSetClearBtnReset);
}

// A missing configuration counts as nothing chosen. All four folders must be empty, including the
// favourites one.
bool StorageServiceLogic::isNullALLUploadSet() {
    auto record = commonAppDelegate::configDefine();
    if (!record) return true;
    return formattersIsEmpty(record->uploadFolderOfAlbum()) &&
           formattersIsEmpty(record->uploadFolderOfMemo()) &&
           formattersIsEmpty(record->uploadFolderOfRecorder()) &&
           formattersIsEmpty(record->uploadFolderOfFvrt());
}

std::vector<std::string> StorageServiceLogic::getRightTabOrderArray() {
    auto config = commonAppDelegate::config();
    if (!config) return {};
    auto name = [](const std::optional<std::string>& value) { return value.value_or(std::string()); };
    std::vector<std::string> titles;
    // Titles follow the configured order. An unset function name still adds an empty title and so
    // keeps its place, while an unknown kind adds nothing; after such a kind, positions in the
    // result no longer match those in rightTabOrder.
    for (std::int64_t kind : config->rightTabOrder()) {
        switch (kind) {
            case AppConfig::kRightTabPhotos: titles.push_back(name(config->albumFuncName())); break;
            case AppConfig::kRightTabMemo: titles.push_back(name(config->memoFuncName())); break;
            case AppConfig::kRightTabRecorder: titles.push_back(name(config->recorderFuncName())); break;
            case AppConfig::kRightTabSharedFiles: titles.push_back(name(config->sharedFolderFuncName())); break;
            case AppConfig::kRightTabSending: titles.push_back(name(config->sendingFuncName())); break;
            case AppConfig::kRightTabInformation: titles.push_back(name(config->informationFuncName())); break;
            case AppConfig::kRightTabBinder: titles.push_back(ns::localizedString("word_binder")); break;
            case AppConfig::kRightTabChatRooms: titles.push_back(ns::localizedString("word_chat")); break;
            default: break;
        }
    }
    return titles;
}
