/*
 * Sets the brand's switches once, in the constructor, through setters that the levels above
 * provide. What depends on the brand settings is asked of the shared BrandSettings at each call
 * and not kept here. Where those settings give no answer, the survey address and the server 2.7
 * question fall back to AppConfig.
 */
#include "Classes/data/CommonOemConfig.h"

#include "CloudServiceSDK/CloudService/BrandSettings.h"

CommonOemConfig::CommonOemConfig() {
    setOemCustomURL(kOemCustomURL);
    setCanUseNewMemo(true);
    setEnablePasswordReset(false);
    setEnableChatAddFolder(false);
}

CommonOemConfig::~CommonOemConfig() = default;

std::string CommonOemConfig::helpUrl() const {
    return BrandSettings::shared()->helpPageUrl();
}

std::string CommonOemConfig::surveyAppURL() const {
    const std::string brand = BrandSettings::shared()->surveyAppUrl();
    return brand.empty() ? AppConfig::surveyAppURL() : brand;
}

bool CommonOemConfig::sslValidateFromIP(const std::string&) const {
    return true;
}

void CommonOemConfig::filterServerIP(std::string& serverIP, std::string& serverPort, std::string& loginIP,
                                     std::string& loginPort) const {
    // The four values count as one set: if only loginPort is empty, a filled serverIP and
    // serverPort are overwritten as well.
    if (!serverIP.empty() && !serverPort.empty() && !loginIP.empty() && !loginPort.empty()) return;
    auto brand = BrandSettings::shared();
    serverIP = brand->defaultServerHost();
    serverPort = kDefaultPort;
    loginIP = brand->defaultLoginServerHost();
    loginPort = kDefaultPort;
}

std::string CommonOemConfig::oemKeyChainDataBase() const {
    return kOemKeyChainDataBase;
}

std::string CommonOemConfig::oemCustomString(const std::string& key) const {
    return key;
}

bool CommonOemConfig::isSupportServer2_7() const {
    if (BrandSettings::shared()->text(BrandSettings::kSlideListsFollowServerVersion) != "1") return false;
    return AppConfig::isSupportServer2_7();
}
