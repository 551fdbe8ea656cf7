#pragma once
// CommonOemConfig: the brand level of the build and brand configuration (below AppConfig, above
// OemConfig). It switches the brand's functions (new memo screens on, password-reset link and
// chat folder attachments off), names the brand's keychain item and custom URL prefix, and
// answers the brand's help page, survey application and default server endpoints, which come
// from BrandSettings (helpPageUrl, surveyAppUrl, defaultServerHost, defaultLoginServerHost).
//
// Threading and ownership as CommonAppConfig.

#include <string>

#include "Classes/data/AppConfig.h"

class CommonOemConfig : public AppConfig {
public:
    static constexpr const char* kOemCustomURL = "zuduveve";
    static constexpr const char* kOemKeyChainDataBase = "KeyChainDB.ZELT";
    // The port both endpoints get when the settings left one of the four values empty.
    static constexpr const char* kDefaultPort = "443";

    // The levels above, then: oemCustomURL "zuduveve", canUseNewMemo YES, enablePasswordReset NO,
    // enableChatAddFolder NO.
    CommonOemConfig();
    ~CommonOemConfig() override;

    // The brand's help page (BrandSettings' helpPageUrl).
    std::string helpUrl() const override;
    // The brand's survey application (BrandSettings' surveyAppUrl); the application level's
    // default when the settings name none.
    std::string surveyAppURL() const override;
    // YES for every host, a host name or an IP address alike.
    bool sslValidateFromIP(const std::string& host) const override;
    // When all four values are non-empty nothing changes; when any one is empty, the storage and
    // login hosts become the brand's default hosts and both ports "443".
    void filterServerIP(std::string& serverIP, std::string& serverPort, std::string& loginIP,
                        std::string& loginPort) const override;
    std::string oemKeyChainDataBase() const override;
    std::string oemCustomString(const std::string& key) const override;
    // NO whatever the server's version, unless the brand settings' "slideListsFollowServerVersion"
    // is "1": then by the server version, as the common configuration answers.
    bool isSupportServer2_7() const override;
};
