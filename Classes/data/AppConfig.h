#pragma once
// AppConfig: the application level of the build and brand configuration (below CommonAppConfig,
// above CommonOemConfig). It fixes the product's own switches and labels: which optional
// functions exist in this build (photo annotation, favourite shortcuts, file locking, phone-book
// groups, sending by mail, net print), the order of the right-hand tabs, the labels of the share
// ranges, a few layout choices, the application's version text, and small filters that the
// brand levels below may replace (the virtual operations).
//
// Threading and ownership as CommonAppConfig: any thread; flags are atomics, texts and lists are
// guarded by the object's lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/CommonAppConfig.h"

class fileInformation;
namespace ui {
class Label;
class TableView;
}  // namespace ui

class AppConfig : public CommonAppConfig {
public:
    // Right-hand tab codes (the entries of rightTabOrder).
    static constexpr std::int64_t kRightTabPhotos = 0;
    static constexpr std::int64_t kRightTabMemo = 1;
    static constexpr std::int64_t kRightTabRecorder = 2;
    static constexpr std::int64_t kRightTabSharedFiles = 3;
    static constexpr std::int64_t kRightTabSending = 4;
    static constexpr std::int64_t kRightTabInformation = 5;
    static constexpr std::int64_t kRightTabBinder = 6;
    static constexpr std::int64_t kRightTabChatRooms = 7;

    // The version shown when the build gives none.
    static constexpr const char* kDefaultOemVersion = "1.00";
    static constexpr double kOemInfoFontSize = 14;
    static constexpr const char* kHelpResourceName = "helpMenu.html";
    // The survey application's URL scheme and host when the brand names none.
    static constexpr const char* kDefaultSurveyAppURL = "vedid-survey://survey";

    // String-table keys.
    static constexpr const char* kCompanyCodeTextKey = "word_company_code";
    static constexpr const char* kShareRangePersonKey = "word_myself";
    static constexpr const char* kShareRangeDepartmentKey = "word_department";
    static constexpr const char* kShareRangeCompanyKey = "word_company";
    static constexpr const char* kSetOneAddressKey = "word_set_one_address";
    static constexpr const char* kVersionFormatKey = "custom_the_application_version_is";
    static constexpr const char* kNoAppCanOpen1Key = "message_no_app_can_open1";
    static constexpr const char* kNoAppCanOpen2Key = "message_no_app_can_open2";
    static constexpr const char* kNoAppCanOpen3Key = "message_no_app_can_open3";

    // The base values, then this level's: oemVersion is the application's version
    // (BrandSettings' bundleVersion) or "1.00" when that is empty; companyCodeText is looked up
    // once, now.
    AppConfig();
    ~AppConfig() override;

    // --- switches of this build ---
    bool hasPhotoShop() const { return hasPhotoShop_; }
    void setHasPhotoShop(bool v) { hasPhotoShop_ = v; }
    bool hasShortCut() const { return hasShortCut_; }
    void setHasShortCut(bool v) { hasShortCut_ = v; }
    bool hasFileLock() const { return hasFileLock_; }
    void setHasFileLock(bool v) { hasFileLock_ = v; }
    bool hasGroup() const { return hasGroup_; }
    void setHasGroup(bool v) { hasGroup_ = v; }
    bool enableSendingMail() const { return enableSendingMail_; }
    void setEnableSendingMail(bool v) { enableSendingMail_ = v; }
    bool enableNetPrint() const { return enableNetPrint_; }
    void setEnableNetPrint(bool v) { enableNetPrint_ = v; }
    std::int32_t defaultFinderStyle() const { return defaultFinderStyle_; }
    void setDefaultFinderStyle(std::int32_t v) { defaultFinderStyle_ = v; }
    Text companyCodeText() const;
    void setCompanyCodeText(Text v);
    // Right-hand tab codes from left to right: 3, 7, 0, 6, 1, 2, 4, 5.
    std::vector<std::int64_t> rightTabOrder() const;
    void setRightTabOrder(std::vector<std::int64_t> v);
    bool removeTabWhenFunctionDisabled() const { return removeTabWhenFunctionDisabled_; }
    void setRemoveTabWhenFunctionDisabled(bool v) { removeTabWhenFunctionDisabled_ = v; }
    bool showRightPanelOnlyInitially() const { return showRightPanelOnlyInitially_; }
    void setShowRightPanelOnlyInitially(bool v) { showRightPanelOnlyInitially_ = v; }
    bool showRightPanelOnlyAfterCleanInstall() const { return showRightPanelOnlyAfterCleanInstall_; }
    void setShowRightPanelOnlyAfterCleanInstall(bool v) { showRightPanelOnlyAfterCleanInstall_ = v; }
    bool selectUploadFolderEnabled() const { return selectUploadFolderEnabled_; }
    void setSelectUploadFolderEnabled(bool v) { selectUploadFolderEnabled_ = v; }
    bool showPhoneIncomingHistory() const { return showPhoneIncomingHistory_; }
    void setShowPhoneIncomingHistory(bool v) { showPhoneIncomingHistory_ = v; }
    bool informationViewShowCompanyCode() const { return informationViewShowCompanyCode_; }
    void setInformationViewShowCompanyCode(bool v) { informationViewShowCompanyCode_ = v; }
    bool phonebookMapEnabled() const { return phonebookMapEnabled_; }
    void setPhonebookMapEnabled(bool v) { phonebookMapEnabled_ = v; }
    bool loginViewUserAndCompInOneField() const { return loginViewUserAndCompInOneField_; }
    void setLoginViewUserAndCompInOneField(bool v) { loginViewUserAndCompInOneField_ = v; }
    bool finderShowUserName() const { return finderShowUserName_; }
    void setFinderShowUserName(bool v) { finderShowUserName_ = v; }
    bool finderShowSpaceUsage() const { return finderShowSpaceUsage_; }
    void setFinderShowSpaceUsage(bool v) { finderShowSpaceUsage_ = v; }
    std::int64_t pdfViewerTopBottomModeInSinglePage() const { return pdfViewerTopBottomModeInSinglePage_; }
    void setPdfViewerTopBottomModeInSinglePage(std::int64_t v) { pdfViewerTopBottomModeInSinglePage_ = v; }
    Text oemVersion() const;
    void setOemVersion(Text v);
    // The photo picker while it is shown (not owned).
    std::weak_ptr<QMTImagePickerController> tmpQMTPickerController() const;
    void setTmpQMTPickerController(std::weak_ptr<QMTImagePickerController> v);

    // --- share-range labels, looked up at every call ---
    std::string shareRangePerson() const;
    std::string shareRangeDepartment() const;
    std::string shareRangeCompany() const;
    // "word_department" with phone-book groups, "word_set_one_address" without.
    std::string departmentToSelect() const;

    // --- operations ---
    // With hasShortCut: Path's displayNameByFilterCommon (its Revert); else the displayName.
    std::optional<std::string> displayNameByFilter(const std::shared_ptr<const fileInformation>& info) const;
    std::optional<std::string> displayNameByFilterRevert(const std::shared_ptr<const fileInformation>& info) const;
    // The application's version in the label: system font of 14 points, the localized format
    // "custom_the_application_version_is" filled with oemVersion.
    virtual void getOemInfo(ui::Label& label) const;
    virtual double oemInfoRowHeightInTableView(const ui::TableView& tableView) const;
    // Every kind may be handed to another application.
    virtual bool filterOpenWithOtherApp(std::int64_t fileKind) const;
    // "message_no_app_can_open1" for kinds 9 and 10, "..._open2" for 13, "..._open3" otherwise.
    virtual std::string unableToOpenWithOtherAppMessageFileType(std::int64_t fileKind) const;
    // True when the text equals, ignoring case, one of the net-print extensions (no dot).
    virtual bool filterNetPrintFileByExtension(const std::string& extension) const;
    // "file://" and the percent-encoded path of the help page among the resources; empty when the
    // resources hold no help page.
    virtual std::string helpUrl() const;
    // The outside survey application's URL scheme and host ("scheme://host"); the survey button
    // adds its path and query. kDefaultSurveyAppURL at this level.
    virtual std::string surveyAppURL() const;
    // Validate the storage server's certificate: YES for every address.
    virtual bool sslValidateFromIP(const std::string& host) const;
    // Changes nothing at this level.
    virtual void filterServerIP(std::string& serverIP, std::string& serverPort, std::string& loginIP,
                                std::string& loginPort) const;
    // Fills nothing at this level.
    virtual void queryAutoFillComp(std::string& companyCode, std::string& user, std::string& password) const;
    virtual void initializePolicy() {}
    virtual std::string filterIconViewFileTypeIconName(const std::string& iconName,
                                                       const std::shared_ptr<const fileInformation>& info) const;
    virtual std::string webLinkPublishUrl(const std::string& url) const;

    // The 15 net-print extensions.
    static const std::vector<std::string>& netPrintExtensions();

private:
    std::atomic<bool> hasPhotoShop_{true};
    std::atomic<bool> hasShortCut_{true};
    std::atomic<bool> hasFileLock_{true};
    std::atomic<bool> hasGroup_{true};
    std::atomic<bool> enableSendingMail_{true};
    std::atomic<bool> enableNetPrint_{false};
    std::atomic<std::int32_t> defaultFinderStyle_{2};
    Text companyCodeText_;
    std::vector<std::int64_t> rightTabOrder_;
    std::atomic<bool> removeTabWhenFunctionDisabled_{false};
    std::atomic<bool> showRightPanelOnlyInitially_{false};
    std::atomic<bool> showRightPanelOnlyAfterCleanInstall_{false};
    std::atomic<bool> selectUploadFolderEnabled_{true};
    std::atomic<bool> showPhoneIncomingHistory_{true};
    std::atomic<bool> informationViewShowCompanyCode_{true};
    std::atomic<bool> phonebookMapEnabled_{true};
    std::atomic<bool> loginViewUserAndCompInOneField_{false};
    std::atomic<bool> finderShowUserName_{true};
    std::atomic<bool> finderShowSpaceUsage_{true};
    std::atomic<std::int64_t> pdfViewerTopBottomModeInSinglePage_{0};
    Text oemVersion_;
    std::weak_ptr<QMTImagePickerController> tmpQMTPickerController_;
};
