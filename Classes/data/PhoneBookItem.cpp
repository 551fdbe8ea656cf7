/*
 * Turns contacts, contact groups and calls into XML children and back, and calls also into keyed
 * archive values. Writing goes through appendEntityFields, where the log row's children come first
 * and the record's own follow; xmlElement2Entity reads the same names back, own fields first and
 * the log row's last. A child missing from the XML leaves the field as it was, so an element may
 * update a record in part. The archive path differs: PhoneOutItemCoding wraps a call, carries four
 * texts only, and sets to null whatever it doesn't find.
 */
#include "Classes/data/PhoneBookItem.h"

#include <utility>

#include "CloudServiceSDK/CloudService/VHCommon.h"

namespace {

// The children of a contact in element order, with their accessors.
struct ContactText {
    const char* name;
    // Pointers to the accessors, not to the fields, so the loops below read and write a text just
    // as any other caller does.
    std::optional<std::string> (PhoneBookItem::*get)() const;
    void (PhoneBookItem::*set)(std::optional<std::string>);
};

// Writing and reading both walk this table: a text added here is handled in both directions, and
// its place sets its place in the XML. The names are the element names as exchanged, "mailaddres1"
// included; respelling one would make the reader miss that child and keep the old value.
const ContactText kContactTextsBeforeIndex[] = {
    {"keyid", &PhoneBookItem::keyid, &PhoneBookItem::setKeyid},
    {"name_sei", &PhoneBookItem::name_sei, &PhoneBookItem::setName_sei},
    {"name_mei", &PhoneBookItem::name_mei, &PhoneBookItem::setName_mei},
    {"name_kana", &PhoneBookItem::name_kana, &PhoneBookItem::setName_kana},
    {"phonenumber1", &PhoneBookItem::phonenumber1, &PhoneBookItem::setPhonenumber1},
    {"phonenumber2", &PhoneBookItem::phonenumber2, &PhoneBookItem::setPhonenumber2},
    {"phonenumber3", &PhoneBookItem::phonenumber3, &PhoneBookItem::setPhonenumber3},
    {"mailaddres1", &PhoneBookItem::mailaddres1, &PhoneBookItem::setMailaddres1},
    {"mailaddres2", &PhoneBookItem::mailaddres2, &PhoneBookItem::setMailaddres2},
    {"mailaddres3", &PhoneBookItem::mailaddres3, &PhoneBookItem::setMailaddres3},
    {"mailnumber", &PhoneBookItem::mailnumber, &PhoneBookItem::setMailnumber},
    {"address", &PhoneBookItem::address, &PhoneBookItem::setAddress},
    {"company", &PhoneBookItem::company, &PhoneBookItem::setCompany},
    {"organize", &PhoneBookItem::organize, &PhoneBookItem::setOrganize},
    {"title", &PhoneBookItem::title, &PhoneBookItem::setTitle},
    {"url", &PhoneBookItem::url, &PhoneBookItem::setUrl},
    {"memo", &PhoneBookItem::memo, &PhoneBookItem::setMemo},
};

// Kept apart from the first table because the integer kanaIndex is written between memo and
// groupIndex, and the tables hold texts only.
const ContactText kContactTextsAfterIndex[] = {
    {"groupIndex", &PhoneBookItem::groupIndex, &PhoneBookItem::setGroupIndex},
    {"image", &PhoneBookItem::image, &PhoneBookItem::setImage},
};

// These strings are stored in archives, so changing one makes older archives decode that text as
// null. Note that the last is "kKeyId", without the ending the other three have.
constexpr const char* kPhoneTimeKey = "kPhoneTimeKey";
constexpr const char* kPhoneNameKey = "kPhoneNameKey";
constexpr const char* kPhoneNumberKey = "kPhoneNumberKey";
constexpr const char* kKeyIdKey = "kKeyId";

// Keeps null and empty apart: a null text becomes a value without a string, "" stays a string.
ns::Value textValue(const std::optional<std::string>& text) {
    return text ? ns::Value(*text) : ns::Value();
}

// Answers null for anything but a string, which is how a null text written by textValue comes back
// as null.
std::optional<std::string> decodeText(const ns::KeyedUnarchiver& coder, const std::string& key) {
    ns::Value value = coder.decodeValue(key);
    if (const std::string* text = value.asString()) return *text;
    return std::nullopt;
}

}  // namespace

// ---- PhoneBookItem

PhoneBookItem::PhoneBookItem() {
    setEntityName(std::string(kEntityName));
    setLogType(kLogTypeCard);
}

PhoneBookItem::~PhoneBookItem() = default;

void PhoneBookItem::appendEntityFields(ns::XmlNode element) const {
    CalendarLogInfo::appendEntityFields(element);
    for (const auto& field : kContactTextsBeforeIndex)
        VHCommon::addChildElementString(element, field.name, (this->*field.get)());
    VHCommon::addChildElementInteger(element, "kanaIndex", kanaIndex());
    for (const auto& field : kContactTextsAfterIndex)
        VHCommon::addChildElementString(element, field.name, (this->*field.get)());
}

void PhoneBookItem::xmlElement2Entity(ns::XmlNode element) {
    // The current value is handed in as the fallback. A new contact read from an element without
    // kanaIndex keeps 11, and one without memo keeps "".
    for (const auto& field : kContactTextsBeforeIndex)
        (this->*field.set)(VHCommon::parserElementString(element, field.name, (this->*field.get)()));
    setKanaIndex(VHCommon::parserElementInteger(element, "kanaIndex", kanaIndex()));
    for (const auto& field : kContactTextsAfterIndex)
        (this->*field.set)(VHCommon::parserElementString(element, field.name, (this->*field.get)()));
    CalendarLogInfo::xmlElement2Entity(element);
}

std::vector<DescriptionBuilder::Field> PhoneBookItem::descriptionFields() const {
    auto fields = CalendarLogInfo::descriptionFields();
    fields.push_back(DescriptionBuilder::string("keyid", keyid()));
    fields.push_back(DescriptionBuilder::string("name_kana", name_kana()));
    fields.push_back(DescriptionBuilder::integer("kanaIndex", kanaIndex()));
    fields.push_back(DescriptionBuilder::string("groupIndex", groupIndex()));
    return fields;
}

// ---- PhoneGroupItem

PhoneGroupItem::PhoneGroupItem() {
    setEntityName(std::string(kEntityName));
    setLogType(kLogTypeGroup);
}

PhoneGroupItem::~PhoneGroupItem() = default;

void PhoneGroupItem::appendEntityFields(ns::XmlNode element) const {
    CalendarLogInfo::appendEntityFields(element);
    VHCommon::addChildElementString(element, "groupDetail", groupDetail());
    VHCommon::addChildElementString(element, "groupName", groupName());
    VHCommon::addChildElementString(element, "keyid", keyid());
    // Written as 1 or 0; the reader takes any number but 0 as true, so a 2 is read as true and
    // written back as 1.
    VHCommon::addChildElementInteger(element, "noDelete", noDelete() ? 1 : 0);
}

void PhoneGroupItem::xmlElement2Entity(ns::XmlNode element) {
    setGroupDetail(VHCommon::parserElementString(element, "groupDetail", groupDetail()));
    setGroupName(VHCommon::parserElementString(element, "groupName", groupName()));
    setKeyid(VHCommon::parserElementString(element, "keyid", keyid()));
    setNoDelete(VHCommon::parserElementInteger(element, "noDelete", noDelete() ? 1 : 0) != 0);
    CalendarLogInfo::xmlElement2Entity(element);
}

void PhoneGroupItem::copyObjectDeep(const CalendarLogInfo& other) {
    if (&other == this) return;
    // A row of another kind has no group fields to give: this group then keeps its own four and
    // takes over only the log fields.
    if (auto group = dynamic_cast<const PhoneGroupItem*>(&other)) {
        setGroupDetail(group->groupDetail());
        setGroupName(group->groupName());
        setKeyid(group->keyid());
        setNoDelete(group->noDelete());
    }
    CalendarLogInfo::copyObjectDeep(other);
}

std::vector<DescriptionBuilder::Field> PhoneGroupItem::descriptionFields() const {
    auto fields = CalendarLogInfo::descriptionFields();
    fields.push_back(DescriptionBuilder::string("groupName", groupName()));
    fields.push_back(DescriptionBuilder::string("keyid", keyid()));
    fields.push_back(DescriptionBuilder::boolean("noDelete", noDelete()));
    return fields;
}

// ---- PhoneOutItem

PhoneOutItem::PhoneOutItem() {
    // No log type is set here, unlike in the other two records, since it depends on the call's
    // direction: 19 for incoming, 20 for outgoing.
    setEntityName(std::string(kEntityName));
}

PhoneOutItem::~PhoneOutItem() = default;

void PhoneOutItem::appendEntityFields(ns::XmlNode element) const {
    CalendarLogInfo::appendEntityFields(element);
    // The call's texts travel under numbered names: element1 is the time, element2 the name,
    // element3 the number. The reader must keep the same pairing.
    VHCommon::addChildElementString(element, "element1", phoneTime());
    VHCommon::addChildElementString(element, "element2", phoneName());
    VHCommon::addChildElementString(element, "element3", phoneNumber());
    VHCommon::addChildElementString(element, "keyid", keyid());
}

void PhoneOutItem::xmlElement2Entity(ns::XmlNode element) {
    setPhoneTime(VHCommon::parserElementString(element, "element1", phoneTime()));
    setPhoneName(VHCommon::parserElementString(element, "element2", phoneName()));
    setPhoneNumber(VHCommon::parserElementString(element, "element3", phoneNumber()));
    setKeyid(VHCommon::parserElementString(element, "keyid", keyid()));
    CalendarLogInfo::xmlElement2Entity(element);
}

// The log row's own fields are not archived, so the log type and record name are lost on the way
// through an archive.
void PhoneOutItem::encodeWithCoder(ns::KeyedArchiver& coder) const {
    coder.encodeValue(textValue(phoneTime()), kPhoneTimeKey);
    coder.encodeValue(textValue(phoneName()), kPhoneNameKey);
    coder.encodeValue(textValue(phoneNumber()), kPhoneNumberKey);
    coder.encodeValue(textValue(keyid()), kKeyIdKey);
}

void PhoneOutItem::initWithCoder(const ns::KeyedUnarchiver& coder) {
    // Unlike the XML reading, this has no fallback: a text that is absent from the archive
    // replaces the current one with null.
    setPhoneTime(decodeText(coder, kPhoneTimeKey));
    setPhoneName(decodeText(coder, kPhoneNameKey));
    setPhoneNumber(decodeText(coder, kPhoneNumberKey));
    setKeyid(decodeText(coder, kKeyIdKey));
}

std::vector<DescriptionBuilder::Field> PhoneOutItem::descriptionFields() const {
    auto fields = CalendarLogInfo::descriptionFields();
    fields.push_back(DescriptionBuilder::string("phoneTime", phoneTime()));
    fields.push_back(DescriptionBuilder::string("phoneName", phoneName()));
    fields.push_back(DescriptionBuilder::string("keyid", keyid()));
    return fields;
}

PhoneOutItemCoding::PhoneOutItemCoding() : item_(std::make_shared<PhoneOutItem>()) {
    // The PhoneOutItem constructor has just set "event1"; it is taken back so that a decoded call
    // has no record name.
    item_->setEntityName(std::nullopt);
}

// Shares the call instead of copying it, so encoding writes the texts it has at that moment. A
// null call is accepted and encodes nothing.
PhoneOutItemCoding::PhoneOutItemCoding(std::shared_ptr<PhoneOutItem> item) : item_(std::move(item)) {}

void PhoneOutItemCoding::encodeWithCoder(ns::KeyedArchiver& coder) const {
    if (item_) item_->encodeWithCoder(coder);
}

void PhoneOutItemCoding::initWithCoder(const ns::KeyedUnarchiver& coder) {
    // Needs a call to fill, which the default constructor provides.
    item_->initWithCoder(coder);
}

void PhoneOutItemCoding::registerArchiveClass() {
    // The initializer of a function-local static runs once even when threads arrive together, so
    // repeated calls register nothing more. The class is registered under kClassName, the name
    // className() also answers, not under its C++ name.
    static const bool registered = [] {
        ns::KeyedUnarchiver::registerClass<PhoneOutItemCoding>(kClassName);
        return true;
    }();
    (void)registered;
}
