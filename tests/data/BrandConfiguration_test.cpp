// The build and brand configuration: the values of each level, the device model and User-Agent,
// the version tests, the web-link switch, the endpoint and extension filters, the import list and
// the standard-error switch.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/CommonOemConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"
#include "tests/data/BrandTestSupport.h"
#include "tests/support/SourcePaths.h"

namespace {

namespace fs = std::filesystem;
using std::nullopt;
using std::optional;
using std::string;

// Missing parent folders are created and an old file is replaced. Binary mode keeps the bytes as
// given, which matters for the Japanese tables and the line ends.
void writeText(const fs::path& path, const string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails. The empty braces stand for the end-of-stream iterator.
string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return string(std::istreambuf_iterator<char>(in), {});
}

// String tables of the test's own: a few English and Japanese texts, every other key answers
// itself. The folder name has a blank, so that the help page's URL shows its encoding.
class BrandConfigurationTest : public datatest::HomeAndBrandTest {
protected:
    void SetUp() override {
        // The base class comes first, since it provides the home folder that the resources are
        // placed in.
        HomeAndBrandTest::SetUp();
        resources_ = home_.path() / "app resources";
        writeText(resources_ / "en.lproj" / "Localizable.strings",
                  "\"word_create\" = \"Create\";\n\"menu_file_weblink_create\" = \"web link\";\n"
                  "\"custom_the_application_version_is\" = \"Version %@\";\n");
        writeText(resources_ / "ja.lproj" / "Localizable.strings",
                  "\"word_create\" = \"作成\";\n\"menu_file_weblink_create\" = \"Webリンク\";\n");
        ns::setResourcesDirectory(resources_.string());
        ns::setPreferredLanguage("en");
    }
    void TearDown() override {
        // Language and resources folder are settings of the whole process. Left as they are, they
        // would point later tests to the tables of this fixture.
        ns::setPreferredLanguage("en");
        ns::setResourcesDirectory("");
        HomeAndBrandTest::TearDown();
    }

    // Holds the two string tables; the help page test adds a page to it.
    fs::path resources_;
};

// Constructs one object of each level and compares their untouched defaults, so nothing may be set
// on them before the checks.
TEST_F(BrandConfigurationTest, EachLevelSetsItsValues) {
    CommonAppConfig base;
    AppConfig app;
    OemConfig oem;

    struct Flag {
        const char* name;
        // Holds a pointer to a member function and is called with a reference to the common level,
        // so one table row can read both the base and the brand object.
        std::function<bool(const CommonAppConfig&)> read;
        bool baseValue;
        bool oemValue;
    };
    // The brand level departs from the base in three rows: canUseNewMemo is switched on,
    // enablePasswordReset and enableChatAddFolder are switched off.
    const Flag flags[] = {
        {"enableNewOfflineFunction", &CommonAppConfig::enableNewOfflineFunction, true, true},
        {"useHttps", &CommonAppConfig::useHttps, true, true},
        {"showHelp", &CommonAppConfig::showHelp, true, true},
        {"resetOfflineNotifyDifferenceWhenLogout", &CommonAppConfig::resetOfflineNotifyDifferenceWhenLogout, true,
         true},
        {"forceHideAutoSignOutInfo", &CommonAppConfig::forceHideAutoSignOutInfo, false, false},
        {"pdfImageViewerShowThumbs", &CommonAppConfig::pdfImageViewerShowThumbs, true, true},
        {"configReferenceLogDefault", &CommonAppConfig::configReferenceLogDefault, false, false},
        {"changePasswordEnabled", &CommonAppConfig::changePasswordEnabled, true, true},
        {"createDeviceIDEnabled", &CommonAppConfig::createDeviceIDEnabled, true, true},
        {"isForceCanSendFileToOtherApp", &CommonAppConfig::isForceCanSendFileToOtherApp, false, false},
        {"isAngetAppSupport", &CommonAppConfig::isAngetAppSupport, false, false},
        {"canUseTrash", &CommonAppConfig::canUseTrash, true, true},
        {"canUseNewMemo", &CommonAppConfig::canUseNewMemo, false, true},
        {"canUseChat", &CommonAppConfig::canUseChat, true, true},
        {"isSmallSizeFolderFileName", &CommonAppConfig::isSmallSizeFolderFileName, true, true},
        {"enablePersonalConfidentialInfo", &CommonAppConfig::enablePersonalConfidentialInfo, false, false},
        {"enablePasswordReset", &CommonAppConfig::enablePasswordReset, true, false},
        {"enableChatAddFolder", &CommonAppConfig::enableChatAddFolder, true, false},
        {"storedEnableWebLinkCreating", &CommonAppConfig::storedEnableWebLinkCreating, true, true},
        {"toRedirectNSLogToFile", &CommonAppConfig::toRedirectNSLogToFile, false, false},
    };
    for (const auto& flag : flags) {
        // The two checks are the same source lines for each row, so a failure needs the name of
        // the flag to be of use.
        SCOPED_TRACE(flag.name);
        EXPECT_EQ(flag.read(base), flag.baseValue);
        EXPECT_EQ(flag.read(oem), flag.oemValue);
    }

    // Limits and empty defaults that the brand level must leave alone. The default lies within its
    // range in both cases: 2 in 1 to 90 for the period, 3 in 1 to 100 for the times.
    const CommonAppConfig* levels[] = {&base, &oem};
    for (const auto* level : levels) {
        EXPECT_EQ(level->webLinkPeriodDefault(), 2);
        EXPECT_EQ(level->webLinkPeriodMin(), 1);
        EXPECT_EQ(level->webLinkPeriodMax(), 90);
        EXPECT_EQ(level->webLinkTimesDefault(), 3);
        EXPECT_EQ(level->webLinkTimesMin(), 1);
        EXPECT_EQ(level->webLinkTimesMax(), 100);
        EXPECT_EQ(level->defaultFirstFace(), 0);
        // A fresh object knows no identifier and no server version; "not known" is kept apart from
        // an empty text, as the server version test shows.
        EXPECT_FALSE(level->baseUUID());
        EXPECT_FALSE(level->currentServerVersion());
        EXPECT_TRUE(level->displaynameShowDic().empty());
        EXPECT_FALSE(level->dictionaryForCurrentPathShowToChange());
    }
    // The base level has no custom URL at all, so the optional is empty rather than holding an
    // empty text.
    EXPECT_FALSE(base.oemCustomURL());
    EXPECT_EQ(oem.oemCustomURL(), "zuduveve");
    EXPECT_EQ(base.oemKeyChainDataBase(), "KeyChainDB.Varnholt");
    EXPECT_EQ(oem.oemKeyChainDataBase(), "KeyChainDB.ZELT");

    // The application level, and what the brand level changes of it.
    EXPECT_EQ(app.rightTabOrder(), (std::vector<std::int64_t>{3, 7, 0, 6, 1, 2, 4, 5}));
    EXPECT_EQ(oem.rightTabOrder(), app.rightTabOrder());
    EXPECT_FALSE(app.removeTabWhenFunctionDisabled());
    EXPECT_TRUE(oem.removeTabWhenFunctionDisabled());
    EXPECT_EQ(app.defaultFinderStyle(), 2);
    EXPECT_EQ(app.pdfViewerTopBottomModeInSinglePage(), 0);
    EXPECT_TRUE(app.hasPhotoShop() && app.hasShortCut() && app.hasFileLock() && app.hasGroup());
    EXPECT_TRUE(app.enableSendingMail());
    EXPECT_FALSE(app.enableNetPrint());
    EXPECT_TRUE(app.selectUploadFolderEnabled() && app.showPhoneIncomingHistory() &&
                app.informationViewShowCompanyCode() && app.phonebookMapEnabled() && app.finderShowUserName() &&
                app.finderShowSpaceUsage());
    // Joined by "or", so the check passes only if all three switches are off.
    EXPECT_FALSE(app.showRightPanelOnlyInitially() || app.showRightPanelOnlyAfterCleanInstall() ||
                 app.loginViewUserAndCompInOneField());
    // These keys have no entry in the test's string tables, so each answers itself and the check
    // shows which key is used. webLinkText further down has an entry and gives the English text.
    EXPECT_EQ(app.companyCodeText(), "word_company_code");
    EXPECT_EQ(app.calendarFuncName(), "word_calendar");
    EXPECT_EQ(app.informationFuncName(), "button_infomation");
    EXPECT_EQ(app.loginViewPasswordPlaceholder(), "label_password");
    EXPECT_EQ(app.webLinkText(), "web link");
    EXPECT_EQ(app.logShareLink(), "log_share_link");
    EXPECT_TRUE(app.filterOpenWithOtherApp(0));
    // The answer is the same for an address and for a host name.
    EXPECT_TRUE(oem.sslValidateFromIP("192.168.1.20"));
    EXPECT_TRUE(oem.sslValidateFromIP("storage.example"));
}

TEST_F(BrandConfigurationTest, MachineModelsFollowTheTable) {
    struct Case {
        const char* machine;
        const char* model;
    };
    // Several rows sit at the edges of a model's range. iPad2,4 is still an iPad_2, iPad2,5 to
    // iPad2,7 are iPad_MINI, and iPad2,8 is unknown and comes back unchanged. iPad13,1 shows that
    // a word is not matched by its beginning, which would make it an iPad_1. An empty word stays
    // empty.
    const Case cases[] = {
        {"i386", "ios_Simulator"},       {"x86_64", "ios_Simulator"},   {"iPhone1,1", "iPhone_1G"},
        {"iPhone1,2", "iPhone_3G"},      {"iPhone2,1", "iPhone_3GS"},   {"iPhone3,3", "iPhone_4"},
        {"iPhone4,1", "iPhone_4S"},      {"iPhone5,2", "iPhone_5"},     {"iPhone5,3", "iPhone_5C"},
        {"iPhone5,4", "iPhone5,4"},      {"iPhone6,2", "iPhone_5S"},    {"iPod1,1", "iPod_Touch_1G"},
        {"iPod3,1", "iPod_Touch_3G"},    {"iPod5,1", "iPod_Touch_5G"},  {"iPod6,1", "iPod6,1"},
        {"iPad1,1", "iPad_1"},           {"iPad2,1", "iPad_2"},         {"iPad2,4", "iPad_2"},
        {"iPad2,5", "iPad_MINI"},        {"iPad2,6", "iPad_MINI"},      {"iPad2,7", "iPad_MINI"},
        {"iPad2,8", "iPad2,8"},          {"iPad3,1", "iPad_3"},         {"iPad3,3", "iPad_3"},
        {"iPad3,4", "iPad_4"},           {"iPad3,6", "iPad_4"},         {"iPad13,1", "iPad13,1"},
        {"aarch64", "aarch64"},          {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonAppConfig::machineModelName(c.machine), c.model) << c.machine;
    }
}

TEST_F(BrandConfigurationTest, DeviceModelAndUserAgentComeFromTheBrandAndTheSettings) {
    OemConfig config;
    EXPECT_EQ(config.getMachine(), "iPad_4");
    // The text is built as family, system version, model, product name and product version. The
    // argument changes the first word alone: with true it says iPhone while the model remains
    // iPad_4.
    EXPECT_EQ(config.getOemUserAgent(false), "iPad (17.0; iPad_4) Cloud Client/2.3.1");
    EXPECT_EQ(config.getOemUserAgent(true), "iPhone (17.0; iPad_4) Cloud Client/2.3.1");

    // The same object is asked again afterwards, so the system version has to be read from the
    // user defaults at each call and not kept from construction.
    ns::UserDefaults::standardUserDefaults()->setString("16.4", "SystemVersion");
    EXPECT_EQ(config.getOemUserAgent(false), "iPad (16.4; iPad_4) Cloud Client/2.3.1");

    // Without a model word in the brand settings the host's machine word is mapped.
    useBrandSettings(R"({"bundleVersion": "3.0", "bundleDisplayName": "Other"})");
    struct utsname host {};
    ASSERT_EQ(uname(&host), 0);
    // The expected model depends on the computer that runs the test, so it is computed with the
    // mapping checked in the previous test. The changed name and version in the last line show
    // that the brand settings, too, are read anew, while 16.4 still comes from the user defaults.
    const string model = CommonAppConfig::machineModelName(host.machine);
    EXPECT_EQ(config.getMachine(), model);
    EXPECT_EQ(config.getOemUserAgent(false), "iPad (16.4; " + model + ") Other/3.0");
}

TEST_F(BrandConfigurationTest, ServerVersionTests) {
    CommonAppConfig base;
    OemConfig brand;
    // The version is a text that may list several versions separated by commas; the flags are what
    // the base level must answer for it.
    struct Case {
        optional<string> version;
        bool fontType;
        bool server26;
        bool server27;
        bool chat;
    };
    // The tests look for particular versions and do not mean "at least": "2.6" does not switch on
    // the font type that "2.5" does. Chat is off for "2.5" and "2.6" alone and on in the two lists
    // that contain 2.1. An empty text differs from an absent version, for which chat is on.
    const Case cases[] = {
        {nullopt, false, false, false, true},  // no version yet: chat counts as supported
        {"", false, false, false, false},
        {"2.5", true, false, false, false},
        {"2.1,2.2,2.5", true, false, false, true},
        {"2.6", false, true, false, false},
        {"2.1,2.6,2.7", false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.value_or("(none)"));
        base.setCurrentServerVersion(c.version);
        brand.setCurrentServerVersion(c.version);
        EXPECT_EQ(base.isEnableFontType(), c.fontType);
        EXPECT_EQ(base.isSupportServer2_6(), c.server26);
        EXPECT_EQ(base.isSupportServer2_7(), c.server27);
        // Stays false even for the list with 2.7, because the fixture's brand settings do not ask
        // for it; the next test covers the key that does.
        EXPECT_FALSE(brand.isSupportServer2_7());
        // The argument is the user's "disable chat" value: 0 leaves the decision to the server
        // version, 1 switches chat off whatever the version.
        EXPECT_EQ(base.isEnableChat(0), c.chat);
        EXPECT_FALSE(base.isEnableChat(1));
        EXPECT_EQ(brand.isEnableFontType(), c.fontType);
    }
    // Settles the version question in favour of chat, so the checks below depend on the user's
    // switch alone.
    base.setCurrentServerVersion("2.1");

    // The per-user switch comes from the settings record of the delegate.
    auto delegate = std::make_shared<AppDelegateShared>();
    // The delegate is registered for the whole process. It is taken out again below, so that later
    // tests do not find this one's record.
    commonAppDelegate::setObject(delegate);
    EXPECT_FALSE(base.isEnableChat());  // no record
    auto record = std::make_shared<ConfigInfo>();
    delegate->setConfigDefine(record);
    EXPECT_FALSE(base.isEnableChat());  // chat is off until the policy allows it
    record->setDisableChat(0);
    EXPECT_TRUE(base.isEnableChat());
    commonAppDelegate::setObject(nullptr);

    // The level's own switch outranks the rest: version and argument both allow chat here, and the
    // answer is still no.
    base.setCanUseChat(false);
    EXPECT_FALSE(base.isEnableChat(0));
}

TEST_F(BrandConfigurationTest, SlideListsFollowTheServerVersionOnlyWhenTheBrandSaysSo) {
    OemConfig brand;
    struct Case {
        const char* value;  // the key's text; nullptr: absent
        const char* version;
        bool offered;
    };
    // Two conditions must hold together. The key's text must be "1": absent, "0" and even "true"
    // count as no. The version must also include 2.7, so "1" with "2.1,2.6" is refused.
    for (const Case& c : {Case{nullptr, "2.1,2.6,2.7", false}, Case{"0", "2.1,2.6,2.7", false},
                          Case{"true", "2.1,2.6,2.7", false}, Case{"1", "2.1,2.6,2.7", true},
                          Case{"1", "2.1,2.6", false}}) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(absent)") + " " + c.version);
        // The object is left open here. The key is appended with a leading comma if there is a
        // value, and the closing brace follows in the call below, so the absent case is still
        // valid JSON.
        string json = R"({"clientToken": "t")";
        if (c.value) json += R"(, "slideListsFollowServerVersion": ")" + string(c.value) + "\"";
        useBrandSettings(json + "}");
        brand.setCurrentServerVersion(string(c.version));
        EXPECT_EQ(brand.isSupportServer2_7(), c.offered);
    }
    // The sample a brand build with slide lists is tried with.
    useBrandSettings(readText(fs::path(CC_RESOURCES_DIR) / "brand-settings.slides.sample.json"));
    // A version with a third part counts as 2.7 too, so the entry need not be exactly "2.7".
    brand.setCurrentServerVersion(string("2.7.0"));
    EXPECT_TRUE(brand.isSupportServer2_7());
}

TEST_F(BrandConfigurationTest, WebLinkSwitchAndMenuTitle) {
    struct Case {
        bool force;
        bool stored;
        // The policy value passed in by the caller: -1 and 1 forbid web links, 0 and 2 allow them.
        std::int64_t disableWebDownload;
        bool expected;
    };
    // The force switch wins over everything: it gives true even with the stored switch off and the
    // value -1. Without it both other conditions are needed, so a stored "off" wins over the
    // allowing value 0.
    const Case cases[] = {
        {false, true, -1, false}, {false, true, 1, false}, {false, true, 0, true},  {false, true, 2, true},
        {false, false, 0, false}, {true, false, -1, true}, {true, true, 1, true},
    };
    OemConfig config;
    for (const auto& c : cases) {
        // Both switches are set in each round, since the object is shared by all rows and would
        // otherwise carry over the previous row's values.
        config.setForceEnableWebLinkCreating(c.force);
        config.setEnableWebLinkCreating(c.stored);
        EXPECT_EQ(config.enableWebLinkCreating(c.disableWebDownload), c.expected)
            << c.force << c.stored << " " << c.disableWebDownload;
    }

    // Built from two table entries, "Create" and "web link", joined by a blank.
    EXPECT_EQ(config.webLinkCreating(), "Create web link");
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(ns::Value::Array{ns::Value("ja")}),
                                                         "AppleLanguages");
    ns::setPreferredLanguage("ja");
    OemConfig japanese;
    // In Japanese the order is turned round and the blank is dropped: the entry for the link comes
    // first, then the one for creating. Translating the two words alone would not be enough.
    EXPECT_EQ(japanese.webLinkCreating(), "Webリンク作成");
}

TEST_F(BrandConfigurationTest, ServerEndpointsFallBackToTheBrandTogether) {
    struct Case {
        const char* what;
        // Storage host, storage port, login host and login port, in the order of the arguments of
        // filterServerIP.
        std::vector<string> given;
        std::vector<string> brandLevel;
    };
    const std::vector<string> brandDefaults = {"storage.example", "443", "login.example", "443"};
    const Case cases[] = {
        {"all set", {"10.0.0.1", "8443", "10.0.0.2", "9443"}, {"10.0.0.1", "8443", "10.0.0.2", "9443"}},
        {"storage host empty", {"", "8443", "10.0.0.2", "9443"}, brandDefaults},
        {"storage port empty", {"10.0.0.1", "", "10.0.0.2", "9443"}, brandDefaults},
        {"login host empty", {"10.0.0.1", "8443", "", "9443"}, brandDefaults},
        {"login port empty", {"10.0.0.1", "8443", "10.0.0.2", ""}, brandDefaults},
        {"all empty", {"", "", "", ""}, brandDefaults},
    };
    AppConfig app;
    OemConfig oem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // filterServerIP writes its results into its arguments, so each call works on a fresh copy
        // of the row.
        auto values = c.given;
        oem.filterServerIP(values[0], values[1], values[2], values[3]);
        EXPECT_EQ(values, c.brandLevel);
        values = c.given;
        app.filterServerIP(values[0], values[1], values[2], values[3]);
        EXPECT_EQ(values, c.given);  // the application level changes nothing
    }

    string company = "c", user = "u", password = "p";
    oem.queryAutoFillComp(company, user, password);
    // The three values are left as they were: "c", "u" and "p" still join to "cup".
    EXPECT_EQ(company + user + password, "cup");
}

TEST_F(BrandConfigurationTest, NetPrintExtensionsAndOtherAppMessages) {
    OemConfig config;
    // Takes the entries from the list itself, so an extension added there is covered without
    // touching the test; the size check below makes such an addition a deliberate step.
    for (const auto& extension : AppConfig::netPrintExtensions()) {
        EXPECT_TRUE(config.filterNetPrintFileByExtension(extension)) << extension;
    }
    EXPECT_EQ(AppConfig::netPrintExtensions().size(), 15u);
    struct Case {
        const char* extension;
        bool printable;
    };
    // Upper and lower case are treated alike, but the text is not trimmed: a leading dot or a
    // trailing blank makes it unknown, and so does an empty extension.
    const Case cases[] = {{"pdf", true},  {"PDF", true},  {"pDf", true},   {"XPS", true}, {"gif", false},
                          {"txt", false}, {".pdf", false}, {"pdf ", false}, {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(config.filterNetPrintFileByExtension(c.extension), c.printable) << c.extension;
    }

    struct Message {
        std::int64_t kind;
        const char* key;
    };
    // The kinds 9 and 10 share one message and 13 has its own. 0, 8 and 11 get the general one; 8
    // and 11 are the neighbours of the first pair and show that its range ends there.
    const Message messages[] = {{9, "message_no_app_can_open1"},  {10, "message_no_app_can_open1"},
                                {13, "message_no_app_can_open2"}, {0, "message_no_app_can_open3"},
                                {8, "message_no_app_can_open3"},  {11, "message_no_app_can_open3"}};
    for (const auto& m : messages) {
        EXPECT_EQ(config.unableToOpenWithOtherAppMessageFileType(m.kind), m.key) << m.kind;
    }
}

TEST_F(BrandConfigurationTest, LabelsFollowTheSwitchesAtEachCall) {
    OemConfig config;
    EXPECT_EQ(config.shareRangePerson(), "word_myself");
    EXPECT_EQ(config.shareRangeDepartment(), "word_department");
    EXPECT_EQ(config.shareRangeCompany(), "word_company");
    EXPECT_EQ(config.departmentToSelect(), "word_department");
    // The switch is flipped and flipped back on one object, so a label remembered from the first
    // call would be noticed.
    config.setHasGroup(false);
    EXPECT_EQ(config.departmentToSelect(), "word_set_one_address");
    config.setHasGroup(true);
    EXPECT_EQ(config.departmentToSelect(), "word_department");

    EXPECT_EQ(config.dictionaryForCurrentPathShowToChange2(),
              (CommonAppConfig::DisplayNameDictionary{{"folder_name_myfolder2/Photos", "folder_name_myalbum2"},
                                                      {"folder_name_myfolder2/Memo", "folder_name_mymemo2"},
                                                      {"folder_name_myfolder2/Recorder", "folder_name_myrecorder2"}}));

    // A shortcut to a PDF: the name carries the extra ending .fvrt, which gives the name filters
    // something to work on.
    auto shortcut = std::make_shared<fileInformation>();
    shortcut->setDisplayName("Report.pdf.fvrt");
    shortcut->setFullPath("/FOLDER/.Favorite./Report.pdf.fvrt");
    // With shortcuts available both directions give what the common path functions give, so the
    // rule for the names is kept in one place.
    EXPECT_EQ(config.displayNameByFilter(shortcut), Path::displayNameByFilterCommon(shortcut));
    EXPECT_EQ(config.displayNameByFilterRevert(shortcut), Path::displayNameByFilterCommonRevert(shortcut));
    // Without shortcuts the filters step aside, and the name comes back with its ending in both
    // directions.
    config.setHasShortCut(false);
    EXPECT_EQ(config.displayNameByFilter(shortcut), "Report.pdf.fvrt");
    EXPECT_EQ(config.displayNameByFilterRevert(shortcut), "Report.pdf.fvrt");
    // The last two functions hand their input through; the address even keeps its query part.
    EXPECT_EQ(config.filterIconViewFileTypeIconName("icon_pdf.png", shortcut), "icon_pdf.png");
    EXPECT_EQ(config.webLinkPublishUrl("https://x.example/a?b=1"), "https://x.example/a?b=1");
}

TEST_F(BrandConfigurationTest, VersionTextHelpPageAndDebugBuild) {
    OemConfig config;
    EXPECT_EQ(config.oemVersion(), "2.3.1");
    EXPECT_FALSE(isDebugBuild());

    auto label = std::make_shared<ui::Label>();
    config.getOemInfo(*label);
    // The pattern "Version %@" comes from the test's English table, with the brand's version put
    // in place of %@.
    EXPECT_EQ(label->text(), "Version 2.3.1");
    EXPECT_EQ(label->font().pointSize(), 14);
    auto table = std::make_shared<ui::TableView>(cg::Rect{0, 0, 320, 480});
    // A height unlike a usual default, so the check can pass only if the table's own row height is
    // returned.
    table->setRowHeight(57);
    EXPECT_EQ(config.oemInfoRowHeightInTableView(*table), 57);

    // The brand's help page; the application level's own page lies among the resources.
    EXPECT_EQ(config.helpUrl(), "https://help.example/brand");
    AppConfig app;
    EXPECT_EQ(app.helpUrl(), "");  // no page shipped
    writeText(resources_ / "helpMenu.html", "<html></html>");
    // The same object now finds the page, so its presence is looked up at each call. The path is
    // percent-encoded to make a valid URL.
    EXPECT_EQ(app.helpUrl(), "file://" + ns::percentEncode((resources_ / "helpMenu.html").string(),
                                                           ns::CharacterSet::URLQueryAllowed()));
    // States the encoded blank literally. The check above uses the same encoder for its expected
    // value and would not notice if the blank were left as it is.
    EXPECT_NE(app.helpUrl().find("app%20resources/helpMenu.html"), string::npos);

    useBrandSettings(R"({"bundleDisplayName": "Cloud Client"})");
    // A missing version and an empty one, tested next, both fall back to "1.00".
    EXPECT_EQ(OemConfig().oemVersion(), "1.00");
    useBrandSettings(R"({"bundleVersion": "", "bundleDisplayName": "Cloud Client"})");
    EXPECT_EQ(OemConfig().oemVersion(), "1.00");
    useBrandSettings(R"({"bundleVersion": "4.0_RC2"})");
    // The ending _RC2 marks the build as a debug build; the plain 2.3.1 at the start of the test
    // did not.
    EXPECT_TRUE(isDebugBuild());
}

TEST_F(BrandConfigurationTest, ImportListIsClearedAtStartAndKeptInItsFile) {
    const string listPath = CommonAppConfig::importFileListPath();
    EXPECT_EQ(listPath, documents() + "/tmp/do_not_delete_config/ImportFiles.xml");
    // The list holds bare file names; the files themselves lie in this folder.
    const fs::path inbox = fs::path(documents()) / "Inbox";

    // No file: an empty list is written at once.
    {
        // The constructor does the work: it reads the stored list, removes the files named there
        // and writes an empty list. Each block builds a new object to stand for a new start of the
        // application.
        CommonAppConfig config;
        EXPECT_TRUE(config.importFileArray().empty());
        auto stored = ns::PropertyList::readFile(listPath);
        // Both conditions are asserted because the next line dereferences the array.
        ASSERT_TRUE(stored && stored->isArray());
        EXPECT_TRUE(stored->asArray()->empty());
        // The names of the user's documents: readable by the user alone.
        EXPECT_EQ(fs::status(listPath).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }

    // A list left by an earlier run: its inbox files go, but never anything outside the inbox.
    writeText(inbox / "a.pdf", "a");
    writeText(inbox / "b.txt", "b");
    // From the inbox, the listed "../escape.txt" leads to this file. It must survive the clean-up
    // although its name is on the list.
    writeText(fs::path(documents()) / "escape.txt", "keep");
    // The third name has no file behind it, so the clean-up also has to get past an entry that is
    // already gone.
    ASSERT_TRUE(ns::PropertyList::writeFile(
        ns::Value(ns::Value::Array{ns::Value("a.pdf"), ns::Value("../escape.txt"), ns::Value("gone.doc")}),
        listPath));
    {
        CommonAppConfig config;
        EXPECT_TRUE(config.importFileArray().empty());
        EXPECT_FALSE(fs::exists(inbox / "a.pdf"));
        EXPECT_TRUE(fs::exists(inbox / "b.txt"));  // not listed
        EXPECT_TRUE(fs::exists(fs::path(documents()) / "escape.txt"));
        EXPECT_TRUE(ns::PropertyList::readFile(listPath)->asArray()->empty());

        // The operations of the running application.
        writeText(inbox / "new.pdf", "n");
        // b.txt is listed twice on purpose, to see how the deletions treat a repeated name.
        config.setImportFileArray({"b.txt", "new.pdf", "b.txt"});
        // Deletes the files of the listed names except the one given. Since b.txt comes up twice,
        // its second deletion meets a missing file and must do no harm.
        config.deleteImportFileArrayWithOut("new.pdf");
        EXPECT_FALSE(fs::exists(inbox / "b.txt"));
        EXPECT_TRUE(fs::exists(inbox / "new.pdf"));
        EXPECT_EQ(config.importFileArray().size(), 3u);  // the list itself is not changed
        // Works on the list, not on the inbox: both entries for b.txt go in one call, leaving
        // new.pdf, and the stored file is updated at once.
        config.deleteImportFilePath("b.txt");
        EXPECT_EQ(config.importFileArray(), std::vector<string>{"new.pdf"});
        EXPECT_EQ(*ns::PropertyList::readFile(listPath), ns::Value(ns::Value::Array{ns::Value("new.pdf")}));
        // An empty name matches no entry, so the list keeps its single name.
        config.deleteImportFilePath("");
        EXPECT_EQ(config.importFileArray().size(), 1u);
        config.deleteALLImportFileArrayAndFile();
        EXPECT_TRUE(ns::PropertyList::readFile(listPath)->asArray()->empty());
        EXPECT_TRUE(fs::exists(inbox / "new.pdf"));  // the inbox files stay
    }

    // A malformed file reads as an empty list, written out again.
    writeText(listPath, "<plist><array><string>x");
    // The stored text breaks off inside a string element. Construction has to succeed all the
    // same, or a damaged file would stop each later start.
    CommonAppConfig config;
    EXPECT_TRUE(config.importFileArray().empty());
    EXPECT_TRUE(ns::PropertyList::readFile(listPath)->asArray()->empty());
}

TEST_F(BrandConfigurationTest, StandardErrorGoesToALogFileAndBack) {
    const fs::path logFolder = fs::path(documents()) / "tmp" / "do_not_delete_log";
    {
        CommonAppConfig config;
        // From here until the switch is turned off, what the process writes to standard error goes
        // to a file in the log folder.
        config.setToRedirectNSLogToFile(true);
        EXPECT_TRUE(config.toRedirectNSLogToFile());
        std::fputs("into the log\n", stderr);
        // Setting the value it already has must not begin another log; the check for a single file
        // below would fail if it did.
        config.setToRedirectNSLogToFile(true);  // no change
        // Standard error is shared by the whole process, so it is given back before the test ends.
        // Otherwise the messages of later tests would land in the log.
        config.setToRedirectNSLogToFile(false);
        EXPECT_FALSE(config.toRedirectNSLogToFile());
        std::fputs("not into the log\n", stderr);
    }
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(logFolder)) logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].extension(), ".log");
    // Compared as a whole: the first line arrived complete, and the line written after switching
    // off is not in the file.
    EXPECT_EQ(readText(logs[0]), "into the log\n");
    // The log is readable and writable by its owner alone, like the import list. The mask keeps
    // just the read, write and execute bits for the comparison.
    EXPECT_EQ(fs::status(logs[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
