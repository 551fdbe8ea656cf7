#pragma once
// AccountInformation: the account of the signed-in user, as the login endpoint's sign-in answer
// gives it. Four of its texts (JovID, VarID, KigyoID, UserKey) form the authorization value that
// every later request of the storage endpoint carries.
//
// One record is shared by all requests (through the adaptor's header information): the sign-in
// writes it while other threads build requests from it. Every field is read and written under
// the record's lock, so a reader always sees a whole value; authorization() reads its four parts
// in one step.
//
// Texts are std::optional<std::string>: a field that no answer has set yet is null, which the
// authorization value shows as "(null)". Reading an answer sets every field to a text (an empty
// one for a missing element), except UserId, which the sign-in sets from its request.

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/xml/XmlDocument.h"

class AccountInformation {
public:
    using Text = std::optional<std::string>;

    // The fields, in declaration order.
    enum class Field : std::size_t {
        AccountStatus,
        UserKey,
        VarID,
        KigyoID,
        JovID,
        UsedSpaceSize,
        VarnholtVersion,
        Information,
        SpaceSize,
        UserName,
        UserId,
        IpPbxAccount,
        IpPbxServerWAN,
        IpPbxServerLAN,
        IpPbxServerNetMask,
        IpPbxUsername,
        IpPbxPassword,
        IpPbxTransport,
        IpPbxAudioCodecsWAN,
        IpPbxAudioCodecsLAN,
        IpPbxSrtp,
        IpPbxRegint,
        IpPbxNumber,
        IpPbxVoiceMailNumber,
        IpPbxKeepAlive,
    };
    static constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::IpPbxKeepAlive) + 1;
    // The name of a field, which is also the name of its element in the answer (UserId has none).
    static const char* fieldName(Field field);

    // The element that holds the IP-telephony fields.
    static constexpr const char* kIpPbxInfoElement = "IpPbxInfo";
    // What description() shows in place of a secret.
    static constexpr const char* kSecretMask = "********";

    AccountInformation() = default;
    AccountInformation(const AccountInformation&) = delete;
    AccountInformation& operator=(const AccountInformation&) = delete;

    // Fills every field that has an element from the first child element of that name below
    // element (an empty text when there is none). The IP-telephony fields come from the first
    // child "IpPbxInfo"; without one they all become empty texts. UserId is left as it is.
    void xmlElement2Entity(ns::XmlNode element);

    // A diagnostic text of the fields (the description builder's style 1). The account
    // identifiers and the IP-telephony password are masked: the text may end up in a log.
    std::string description() const;

    // True when JovID, VarID, KigyoID and UserKey are all non-empty.
    bool validateCheck() const;

    // JovID, VarID, KigyoID and UserKey joined by colons, a null one written "(null)".
    std::string authorization() const;

    // Takes JovID, VarID, KigyoID and UserKey of the other record, in one step.
    void copyIdentifiersFrom(const AccountInformation& other);

    Text value(Field field) const;
    void setValue(Field field, Text text);

    // ---- accessors ----
    Text AccountStatus() const { return value(Field::AccountStatus); }
    void setAccountStatus(Text v) { setValue(Field::AccountStatus, std::move(v)); }
    Text UserKey() const { return value(Field::UserKey); }
    void setUserKey(Text v) { setValue(Field::UserKey, std::move(v)); }
    Text VarID() const { return value(Field::VarID); }
    void setVarID(Text v) { setValue(Field::VarID, std::move(v)); }
    Text KigyoID() const { return value(Field::KigyoID); }
    void setKigyoID(Text v) { setValue(Field::KigyoID, std::move(v)); }
    Text JovID() const { return value(Field::JovID); }
    void setJovID(Text v) { setValue(Field::JovID, std::move(v)); }
    Text UsedSpaceSize() const { return value(Field::UsedSpaceSize); }
    void setUsedSpaceSize(Text v) { setValue(Field::UsedSpaceSize, std::move(v)); }
    Text VarnholtVersion() const { return value(Field::VarnholtVersion); }
    void setVarnholtVersion(Text v) { setValue(Field::VarnholtVersion, std::move(v)); }
    Text Information() const { return value(Field::Information); }
    void setInformation(Text v) { setValue(Field::Information, std::move(v)); }
    Text SpaceSize() const { return value(Field::SpaceSize); }
    void setSpaceSize(Text v) { setValue(Field::SpaceSize, std::move(v)); }
    Text UserName() const { return value(Field::UserName); }
    void setUserName(Text v) { setValue(Field::UserName, std::move(v)); }
    Text UserId() const { return value(Field::UserId); }
    void setUserId(Text v) { setValue(Field::UserId, std::move(v)); }
    Text IpPbxAccount() const { return value(Field::IpPbxAccount); }
    void setIpPbxAccount(Text v) { setValue(Field::IpPbxAccount, std::move(v)); }
    Text IpPbxServerWAN() const { return value(Field::IpPbxServerWAN); }
    void setIpPbxServerWAN(Text v) { setValue(Field::IpPbxServerWAN, std::move(v)); }
    Text IpPbxServerLAN() const { return value(Field::IpPbxServerLAN); }
    void setIpPbxServerLAN(Text v) { setValue(Field::IpPbxServerLAN, std::move(v)); }
    Text IpPbxServerNetMask() const { return value(Field::IpPbxServerNetMask); }
    void setIpPbxServerNetMask(Text v) { setValue(Field::IpPbxServerNetMask, std::move(v)); }
    Text IpPbxUsername() const { return value(Field::IpPbxUsername); }
    void setIpPbxUsername(Text v) { setValue(Field::IpPbxUsername, std::move(v)); }
    Text IpPbxPassword() const { return value(Field::IpPbxPassword); }
    void setIpPbxPassword(Text v) { setValue(Field::IpPbxPassword, std::move(v)); }
    Text IpPbxTransport() const { return value(Field::IpPbxTransport); }
    void setIpPbxTransport(Text v) { setValue(Field::IpPbxTransport, std::move(v)); }
    Text IpPbxAudioCodecsWAN() const { return value(Field::IpPbxAudioCodecsWAN); }
    void setIpPbxAudioCodecsWAN(Text v) { setValue(Field::IpPbxAudioCodecsWAN, std::move(v)); }
    Text IpPbxAudioCodecsLAN() const { return value(Field::IpPbxAudioCodecsLAN); }
    void setIpPbxAudioCodecsLAN(Text v) { setValue(Field::IpPbxAudioCodecsLAN, std::move(v)); }
    Text IpPbxSrtp() const { return value(Field::IpPbxSrtp); }
    void setIpPbxSrtp(Text v) { setValue(Field::IpPbxSrtp, std::move(v)); }
    Text IpPbxRegint() const { return value(Field::IpPbxRegint); }
    void setIpPbxRegint(Text v) { setValue(Field::IpPbxRegint, std::move(v)); }
    Text IpPbxNumber() const { return value(Field::IpPbxNumber); }
    void setIpPbxNumber(Text v) { setValue(Field::IpPbxNumber, std::move(v)); }
    Text IpPbxVoiceMailNumber() const { return value(Field::IpPbxVoiceMailNumber); }
    void setIpPbxVoiceMailNumber(Text v) { setValue(Field::IpPbxVoiceMailNumber, std::move(v)); }
    Text IpPbxKeepAlive() const { return value(Field::IpPbxKeepAlive); }
    void setIpPbxKeepAlive(Text v) { setValue(Field::IpPbxKeepAlive, std::move(v)); }

private:
    mutable std::mutex mutex_;
    std::array<Text, kFieldCount> fields_{};
};
