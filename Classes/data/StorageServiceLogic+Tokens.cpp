// The facade's small operations: push-token registration and removal, the password policy text,
// the briefcase switches and paths, free disk space and new local names.
#include <sstream>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"

namespace {

// Splits at each comma and keeps empty fields, so positions stay fixed. Reading with getline drops
// the empty field after a trailing comma, which is added back: "8,1," gives "8", "1" and "". An
// empty text gives no fields at all.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!text.empty() && text.back() == ',') fields.emplace_back();
    return fields;
}

bool tokenStartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::int64_t StorageServiceLogic::registerToken(const std::optional<std::string>& token) {
    // Without a token no command is run, and the answer is 0.
    if (!token || token->empty()) return 0;
    return runCommand(CommandFactory::makeRegTokenCommand(token));
}

std::int64_t StorageServiceLogic::deleteToken(const std::optional<std::string>& token) {
    if (!token || token->empty()) return 0;
    return runCommand(CommandFactory::makeDeleteTokenCommand(token));
}

std::int64_t StorageServiceLogic::deleteTokenFromXMLFile(const std::map<std::string, std::string>& request) {
    if (request.empty()) return 0;
    // The command starts without a token; the entries of the request supply its input options. The
    // setter takes the value first and the key second.
    auto command = CommandFactory::makeDeleteTokenCommand(std::nullopt);
    for (const auto& [key, value] : request) command->setInputOptionValue(value, key);
    return runCommand(command);
}

// Field 0 of the policy is the minimum length, and the fields after it are switches where only "1"
// turns a rule on. "8,1,0,0,1" gives the heading, then the length, number and symbol rules, each
// on its own line.
std::optional<std::string> StorageServiceLogic::getPasswordPolicyContent() {
    auto config = commonAppDelegate::config();
    auto policy = config ? config->currentPasswordPolicy() : std::nullopt;
    if (!policy || policy->empty()) return std::nullopt;
    const auto fields = splitAtCommas(*policy);
    // Five fields are enough, though there are five switches after the length: the last rule, on
    // the previous password, is read only when a sixth field is there.
    if (fields.size() < 5) return std::nullopt;

    static constexpr const char* kRuleKeys[] = {"password_policy_number", "password_policy_letter",
                                                "password_policy_capital_letter", "password_policy_symbol",
                                                "password_policy_differ_prev_pass"};
    const std::string bullet = ns::localizedString("bullet_point");
    std::string rules;
    if (const std::int64_t length = ns::integerValue(fields[0]); length >= 1) {
        rules += bullet + ns::localizedFormat("password_policy_characters", length) + "\n";
    }
    // The upper bound keeps i - 1 inside the five rule keys when the policy has more fields.
    for (std::size_t i = 1; i < fields.size() && i <= 5; ++i) {
        if (fields[i] == "1") rules += bullet + ns::localizedString(kRuleKeys[i - 1]) + "\n";
    }
    // A policy that turns nothing on gives no text, not a heading alone.
    if (rules.empty()) return std::nullopt;
    return ns::localizedString("password_policy") + "\n" + rules;
}

bool StorageServiceLogic::enableALLBriefCase() {
    auto record = commonAppDelegate::configDefine();
    // The disabling switch wins over the enabling one, and a missing record counts as off.
    return record && !record->disableOfflineBriefCase() && record->enableOfflineBriefCase();
}

std::optional<std::string> StorageServiceLogic::getPathFromOffLineBriefCase(
    const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isBriefCaseFile()) return std::nullopt;
    const std::string uk = info->uk().value_or("");
    std::string identifier;
    if (tokenStartsWith(uk, "/FILE/")) {
        // 6 is the length of "/FILE/", as 11 is of "/SHAREFILE/" below: "/FILE/12" becomes
        // "/BRIEFCASE/12".
        identifier = uk.substr(6);
    } else if (tokenStartsWith(uk, "/SHAREFILE/")) {
        identifier = uk.substr(11);
    } else {
        return std::nullopt;
    }
    return Path::getOffLineLocalPath("/BRIEFCASE/" + identifier);
}

float StorageServiceLogic::getMBFreeDiskspace() {
    auto attributes = documentsFileSystem();
    // A negative answer means the size could not be read, which differs from 0 for a full disk.
    if (!attributes) return -1.0f;
    return static_cast<float>(attributes->freeSize) / 1024.0f / 1024.0f;
}

std::string StorageServiceLogic::createNewPathUKValue() {
    auto client = commonAppDelegate::cloudSrv();
    // The map is copied once, before the loop, so names added during the search are not seen.
    // Without a client it is empty and the first random name is taken.
    const auto localFiles = client ? client->dicLocalFileUK1() : CloudService::LocalFileMap{};
    for (;;) {
        std::string name = Path::randomName();
        bool used = false;
        for (const auto& [key, value] : localFiles) {
            // A name counts as used when it occurs anywhere inside a stored value, not only when
            // the two are equal.
            if (value.find(name) != std::string::npos) {
                used = true;
                break;
            }
        }
        if (!used) return name;
    }
}
