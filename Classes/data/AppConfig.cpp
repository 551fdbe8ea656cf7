/*
 * Fills in the product level's defaults when the object is made and answers the questions that
 * brand levels may override. The constructor reads the brand settings and string table once for
 * the version, company code label, tab order and net print switch. Later calls work from those
 * stored fields, which the setters can replace, while the share-range labels go back to the string
 * table at each call. Some operations depend on switches: hasShortCut picks how file names are
 * shown, and hasGroup picks the department label. Several virtual operations only hand back their
 * input or a constant, so an override changes just the one it needs.
 */
#include "Classes/data/AppConfig.h"

#include <utility>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/LockedField.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

AppConfig::AppConfig() {
    // The brand version may be empty, and the label in getOemInfo() would then end up blank, so
    // "1.00" takes its place before the field is stored.
    std::string version = BrandSettings::shared()->bundleVersion();
    if (version.empty()) version = kDefaultOemVersion;
    oemVersion_ = std::move(version);
    rightTabOrder_ = {kRightTabSharedFiles, kRightTabChatRooms, kRightTabPhotos, kRightTabBinder,
                      kRightTabMemo,        kRightTabRecorder,  kRightTabSending, kRightTabInformation};
    // The constructor writes its fields directly, as no other thread can hold the object yet.
    // After that, access goes through the accessors below.
    companyCodeText_ = ns::localizedString(kCompanyCodeTextKey);
    // Net print in the file menu and the information screen: the brand text "1" on; absent or
    // anything else off.
    enableNetPrint_ = BrandSettings::shared()->text("enableNetPrint") == "1";
}

AppConfig::~AppConfig() = default;

CC_LOCKED_FIELD(AppConfig, AppConfig::Text, companyCodeText, setCompanyCodeText, companyCodeText_)
CC_LOCKED_FIELD(AppConfig, std::vector<std::int64_t>, rightTabOrder, setRightTabOrder, rightTabOrder_)
CC_LOCKED_FIELD(AppConfig, AppConfig::Text, oemVersion, setOemVersion, oemVersion_)
CC_LOCKED_FIELD(AppConfig, std::weak_ptr<QMTImagePickerController>, tmpQMTPickerController,
                setTmpQMTPickerController, tmpQMTPickerController_)

std::string AppConfig::shareRangePerson() const {
    return ns::localizedString(kShareRangePersonKey);
}

std::string AppConfig::shareRangeDepartment() const {
    return ns::localizedString(kShareRangeDepartmentKey);
}

std::string AppConfig::shareRangeCompany() const {
    return ns::localizedString(kShareRangeCompanyKey);
}

std::string AppConfig::departmentToSelect() const {
    return ns::localizedString(hasGroup() ? kShareRangeDepartmentKey : kSetOneAddressKey);
}

std::optional<std::string> AppConfig::displayNameByFilter(const std::shared_ptr<const fileInformation>& info) const {
    // The switch is read at each call, so setHasShortCut() takes effect on the next name. Without
    // it, a null info gives no name instead of being dereferenced.
    if (hasShortCut()) return Path::displayNameByFilterCommon(info);
    return info ? info->displayName() : std::nullopt;
}

std::optional<std::string> AppConfig::displayNameByFilterRevert(
    const std::shared_ptr<const fileInformation>& info) const {
    if (hasShortCut()) return Path::displayNameByFilterCommonRevert(info);
    return info ? info->displayName() : std::nullopt;
}

void AppConfig::getOemInfo(ui::Label& label) const {
    label.setFont(ui::Font::systemFont(kOemInfoFontSize));
    // A setter may have stored no version, in which case the format is filled with an empty text.
    label.setText(ns::localizedFormat(kVersionFormatKey, oemVersion().value_or("")));
}

double AppConfig::oemInfoRowHeightInTableView(const ui::TableView& tableView) const {
    return tableView.rowHeight();
}

bool AppConfig::filterOpenWithOtherApp(std::int64_t) const {
    return true;
}

std::string AppConfig::unableToOpenWithOtherAppMessageFileType(std::int64_t fileKind) const {
    if (fileKind == 9 || fileKind == 10) return ns::localizedString(kNoAppCanOpen1Key);
    if (fileKind == 13) return ns::localizedString(kNoAppCanOpen2Key);
    return ns::localizedString(kNoAppCanOpen3Key);
}

const std::vector<std::string>& AppConfig::netPrintExtensions() {
    // Built once at the first call, which C++ makes thread-safe, so callers can keep the returned
    // reference.
    static const std::vector<std::string> kExtensions = {"doc", "docx", "jpe", "jpeg", "jpg", "pdf", "png", "ppt",
                                                         "pptx", "rtf", "tif", "xdw", "xls", "xlsx", "xps"};
    return kExtensions;
}

bool AppConfig::filterNetPrintFileByExtension(const std::string& extension) const {
    for (const auto& candidate : netPrintExtensions()) {
        // The whole text has to match: "PDF" is accepted, while ".pdf" and "tiff" are not.
        if (ns::caseInsensitiveCompare(extension, candidate) == 0) return true;
    }
    return false;
}

std::string AppConfig::surveyAppURL() const {
    return kDefaultSurveyAppURL;
}

std::string AppConfig::helpUrl() const {
    const std::string page = ns::appendingPathComponent(ns::resourcesDirectory(), kHelpResourceName);
    // The check uses the raw path, because a percent-encoded one would not name the file on disk.
    // Only the URL is encoded, so a space becomes "%20".
    if (!ns::FileManager::fileExists(page)) return "";
    return ns::percentEncode("file://" + page, ns::CharacterSet::URLQueryAllowed());
}

bool AppConfig::sslValidateFromIP(const std::string&) const {
    return true;
}

void AppConfig::filterServerIP(std::string&, std::string&, std::string&, std::string&) const {}

void AppConfig::queryAutoFillComp(std::string&, std::string&, std::string&) const {}

std::string AppConfig::filterIconViewFileTypeIconName(const std::string& iconName,
                                                      const std::shared_ptr<const fileInformation>&) const {
    return iconName;
}

std::string AppConfig::webLinkPublishUrl(const std::string& url) const {
    return url;
}
