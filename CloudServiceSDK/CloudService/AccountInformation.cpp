#include "CloudServiceSDK/CloudService/AccountInformation.h"

#include <vector>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"

namespace {

constexpr const char* kFieldNames[AccountInformation::kFieldCount] = {
    "AccountStatus",
    "UserKey",
    "VarID",
    "KigyoID",
    "JovID",
    "UsedSpaceSize",
    "VarnholtVersion",
    "Information",
    "SpaceSize",
    "UserName",
    "UserId",
    "IpPbxAccount",
    "IpPbxServerWAN",
    "IpPbxServerLAN",
    "IpPbxServerNetMask",
    "IpPbxUsername",
    "IpPbxPassword",
    "IpPbxTransport",
    "IpPbxAudioCodecsWAN",
    "IpPbxAudioCodecsLAN",
    "IpPbxSrtp",
    "IpPbxRegint",
    "IpPbxNumber",
    "IpPbxVoiceMailNumber",
    "IpPbxKeepAlive",
};

constexpr std::size_t index(AccountInformation::Field field) {
    return static_cast<std::size_t>(field);
}

constexpr std::size_t kFirstIpPbxField = index(AccountInformation::Field::IpPbxAccount);

// Fields whose values description() does not show.
bool isSecret(AccountInformation::Field field) {
    using F = AccountInformation::Field;
    return field == F::UserKey || field == F::VarID || field == F::KigyoID || field == F::JovID ||
           field == F::IpPbxPassword;
}

const std::string kNullText = "(null)";

}  // namespace

const char* AccountInformation::fieldName(Field field) {
    return kFieldNames[index(field)];
}

AccountInformation::Text AccountInformation::value(Field field) const {
    std::lock_guard lock(mutex_);
    return fields_[index(field)];
}

void AccountInformation::setValue(Field field, Text text) {
    std::lock_guard lock(mutex_);
    fields_[index(field)] = std::move(text);
}

void AccountInformation::xmlElement2Entity(ns::XmlNode element) {
    std::array<Text, kFieldCount> read{};
    for (std::size_t i = 0; i < kFirstIpPbxField; ++i) {
        if (i == index(Field::UserId)) continue;
        read[i] = VHCommon::parserElementString(element, kFieldNames[i], std::string());
    }
    ns::XmlNode ipPbx = element.firstChildElement(kIpPbxInfoElement);
    for (std::size_t i = kFirstIpPbxField; i < kFieldCount; ++i) {
        read[i] = ipPbx ? VHCommon::parserElementString(ipPbx, kFieldNames[i], std::string()) : std::string();
    }

    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i == index(Field::UserId)) continue;
        fields_[i] = std::move(read[i]);
    }
}

std::string AccountInformation::description() const {
    std::array<Text, kFieldCount> copy;
    {
        std::lock_guard lock(mutex_);
        copy = fields_;
    }
    std::vector<std::pair<std::string, std::string>> properties;
    properties.reserve(kFieldCount);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Text& v = copy[i];
        std::string shown;
        if (!v) {
            shown = kNullText;
        } else if (!v->empty() && isSecret(static_cast<Field>(i))) {
            shown = kSecretMask;
        } else {
            shown = *v;
        }
        properties.emplace_back(kFieldNames[i], std::move(shown));
    }
    return NeighbourServices::reflectDescription("AccountInformation", this, properties, 1);
}

bool AccountInformation::validateCheck() const {
    std::lock_guard lock(mutex_);
    for (Field f : {Field::JovID, Field::VarID, Field::KigyoID, Field::UserKey}) {
        const Text& v = fields_[index(f)];
        if (!v || v->empty()) return false;
    }
    return true;
}

void AccountInformation::copyIdentifiersFrom(const AccountInformation& other) {
    if (&other == this) return;
    constexpr Field kIds[] = {Field::JovID, Field::VarID, Field::KigyoID, Field::UserKey};
    std::array<Text, 4> ids;
    {
        std::lock_guard lock(other.mutex_);
        for (std::size_t i = 0; i < 4; ++i) ids[i] = other.fields_[index(kIds[i])];
    }
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < 4; ++i) fields_[index(kIds[i])] = std::move(ids[i]);
}

std::string AccountInformation::authorization() const {
    std::lock_guard lock(mutex_);
    std::string out;
    bool first = true;
    for (Field f : {Field::JovID, Field::VarID, Field::KigyoID, Field::UserKey}) {
        if (!first) out += ':';
        first = false;
        const Text& v = fields_[index(f)];
        out += v ? *v : kNullText;
    }
    return out;
}
