#pragma once
// The shared phone book's records: PhoneBookItem (a contact, log row kind 17), PhoneGroupItem (a
// contact group, kind 18) and PhoneOutItem (one call of the IP telephony's history, kind 19 for an
// incoming and 20 for an outgoing call). All three carry the log row's fields and children in
// front of their own. The server keeps contacts under "/PHONEBOOK" and groups under
// "/PHONEBOOKGROUP"; calls are read from "/LOG/CALL".
//
// A PhoneOutItem goes into a keyed archive (the data manager's call history) through
// PhoneOutItemCoding: its four texts under "kPhoneTimeKey", "kPhoneNameKey", "kPhoneNumberKey" and
// "kKeyId"; a decoded call keeps the log row's initial values otherwise (no record name, logType 0).
//
// Threading: as CalendarLogInfo (texts under the row's lock, integers atomic).

#include "Classes/data/CalendarLogInfo.h"
#include "platform/foundation/KeyedArchiver.h"

class PhoneBookItem : public CalendarLogInfo {
public:
    static constexpr const char* kEntityName = "PhoneBookItem";
    // Every text empty except keyid (null), kanaIndex 11, logType 17.
    PhoneBookItem();
    ~PhoneBookItem() override;

    void xmlElement2Entity(ns::XmlNode element) override;

    CC_ROW_TEXT(keyid, setKeyid, keyid_)
    CC_ROW_TEXT(name_sei, setName_sei, name_sei_)
    CC_ROW_TEXT(name_mei, setName_mei, name_mei_)
    CC_ROW_TEXT(name_kana, setName_kana, name_kana_)
    CC_ROW_TEXT(phonenumber1, setPhonenumber1, phonenumber1_)
    CC_ROW_TEXT(phonenumber2, setPhonenumber2, phonenumber2_)
    CC_ROW_TEXT(phonenumber3, setPhonenumber3, phonenumber3_)
    CC_ROW_TEXT(mailaddres1, setMailaddres1, mailaddres1_)
    CC_ROW_TEXT(mailaddres2, setMailaddres2, mailaddres2_)
    CC_ROW_TEXT(mailaddres3, setMailaddres3, mailaddres3_)
    CC_ROW_TEXT(mailnumber, setMailnumber, mailnumber_)
    CC_ROW_TEXT(address, setAddress, address_)
    CC_ROW_TEXT(company, setCompany, company_)
    CC_ROW_TEXT(organize, setOrganize, organize_)
    CC_ROW_TEXT(title, setTitle, title_)
    CC_ROW_TEXT(url, setUrl, url_)
    CC_ROW_TEXT(memo, setMemo, memo_)
    CC_ROW_INT(kanaIndex, setKanaIndex, kanaIndex_)
    CC_ROW_TEXT(groupIndex, setGroupIndex, groupIndex_)
    // The card photo: JPEG bytes in standard Base64 text; empty when none.
    CC_ROW_TEXT(image, setImage, image_)

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "PhoneBookItem"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    std::optional<std::string> keyid_;
    std::optional<std::string> name_sei_{std::string()};
    std::optional<std::string> name_mei_{std::string()};
    std::optional<std::string> name_kana_{std::string()};
    std::optional<std::string> phonenumber1_{std::string()};
    std::optional<std::string> phonenumber2_{std::string()};
    std::optional<std::string> phonenumber3_{std::string()};
    std::optional<std::string> mailaddres1_{std::string()};
    std::optional<std::string> mailaddres2_{std::string()};
    std::optional<std::string> mailaddres3_{std::string()};
    std::optional<std::string> mailnumber_{std::string()};
    std::optional<std::string> address_{std::string()};
    std::optional<std::string> company_{std::string()};
    std::optional<std::string> organize_{std::string()};
    std::optional<std::string> title_{std::string()};
    std::optional<std::string> url_{std::string()};
    std::optional<std::string> memo_{std::string()};
    std::atomic<std::int64_t> kanaIndex_{11};
    std::optional<std::string> groupIndex_{std::string()};
    std::optional<std::string> image_{std::string()};
};

class PhoneGroupItem : public CalendarLogInfo {
public:
    static constexpr const char* kEntityName = "PhoneGroupItem";
    // Empty name and detail, logType 18.
    PhoneGroupItem();
    ~PhoneGroupItem() override;

    void xmlElement2Entity(ns::XmlNode element) override;
    // The four group fields, then the log fields.
    void copyObjectDeep(const CalendarLogInfo& other) override;

    CC_ROW_TEXT(groupDetail, setGroupDetail, groupDetail_)
    CC_ROW_TEXT(groupName, setGroupName, groupName_)
    CC_ROW_TEXT(keyid, setKeyid, keyid_)
    // The standard group, which cannot be deleted.
    bool noDelete() const { return noDelete_.load(); }
    void setNoDelete(bool v) { noDelete_.store(v); }

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "PhoneGroupItem"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    std::optional<std::string> groupDetail_{std::string()};
    std::optional<std::string> groupName_{std::string()};
    std::optional<std::string> keyid_;
    std::atomic<bool> noDelete_{false};
};

class PhoneOutItem : public CalendarLogInfo {
public:
    static constexpr const char* kEntityName = "event1";
    // The record name "event1"; the four texts null.
    PhoneOutItem();
    ~PhoneOutItem() override;

    void xmlElement2Entity(ns::XmlNode element) override;

    // The keyed archive of the four texts (PhoneOutItemCoding carries a call into an archive).
    void encodeWithCoder(ns::KeyedArchiver& coder) const;
    // Restores the four texts; other fields keep their values.
    void initWithCoder(const ns::KeyedUnarchiver& coder);

    // The server's time text of the call.
    CC_ROW_TEXT(phoneTime, setPhoneTime, phoneTime_)
    CC_ROW_TEXT(phoneName, setPhoneName, phoneName_)
    CC_ROW_TEXT(phoneNumber, setPhoneNumber, phoneNumber_)
    CC_ROW_TEXT(keyid, setKeyid, keyid_)

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "PhoneOutItem"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    std::optional<std::string> phoneTime_;
    std::optional<std::string> phoneName_;
    std::optional<std::string> phoneNumber_;
    std::optional<std::string> keyid_;
};

// One call inside a keyed archive. Decoding makes a call with the log row's initial values (no
// record name, logType 0) and the four archived texts.
class PhoneOutItemCoding : public ns::Archivable {
public:
    static constexpr const char* kClassName = "PhoneOutItem";
    PhoneOutItemCoding();
    explicit PhoneOutItemCoding(std::shared_ptr<PhoneOutItem> item);
    std::shared_ptr<PhoneOutItem> item() const { return item_; }

    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;
    // Registers the class with the unarchiver (done once, before the first decoding).
    static void registerArchiveClass();

private:
    std::shared_ptr<PhoneOutItem> item_;
};
