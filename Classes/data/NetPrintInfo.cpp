/*
 * Converts a registration between its record, its XML element, its keyed archive and its
 * diagnostic text. One table pairs each text's element name and archive key with its getter and
 * setter, and each conversion is a loop over that table. The coding wrapper carries a record
 * through the archiver and forwards to those loops.
 */
#include "Classes/data/NetPrintInfo.h"

#include <utility>

#include "CloudServiceSDK/CloudService/VHCommon.h"

namespace {

// Member function pointers let the loops go through the locking accessors instead of touching the
// fields directly.
struct RegistrationText {
    const char* element;
    const char* archiveKey;
    std::optional<std::string> (NetPrintInfo::*get)() const;
    void (NetPrintInfo::*set)(std::optional<std::string>);
};

// The row order is the order in which the children are written. A new text needs one row here to
// take part in every conversion; changing an archive key makes values in existing archives
// unreadable under the new one.
const RegistrationText kTexts[] = {
    {"Key", "kKey", &NetPrintInfo::key, &NetPrintInfo::setKey},
    {"resultCode", "kResultCodeKey", &NetPrintInfo::resultCode, &NetPrintInfo::setResultCode},
    {"fileName", "kFileNameKey", &NetPrintInfo::fileName, &NetPrintInfo::setFileName},
    {"printID", "kPrintIDKey", &NetPrintInfo::printID, &NetPrintInfo::setPrintID},
    {"uploadDate", "kUploadDateKey", &NetPrintInfo::uploadDate, &NetPrintInfo::setUploadDate},
    {"endDate", "kEndDateKey", &NetPrintInfo::endDate, &NetPrintInfo::setEndDate},
    {"thumbnail", "kThumbnailKey", &NetPrintInfo::thumbnail, &NetPrintInfo::setThumbnail},
    {"accessKey", "kAccessKeyKey", &NetPrintInfo::accessKey, &NetPrintInfo::setAccessKey},
    {"printableCount", "kPrintableCountKey", &NetPrintInfo::printableCount, &NetPrintInfo::setPrintableCount},
    {"printFinishCount", "kPrintFinishCountKey", &NetPrintInfo::printFinishCount,
     &NetPrintInfo::setPrintFinishCount},
};

}  // namespace

NetPrintInfo::NetPrintInfo() {
    setEntityName(std::string(kEntityName));
}

NetPrintInfo::~NetPrintInfo() = default;

void NetPrintInfo::appendEntityFields(ns::XmlNode element) const {
    // The base class's fields go in first, so the registration's own children follow them.
    VarnholtEntity::appendEntityFields(element);
    for (const auto& text : kTexts)
        VHCommon::addChildElementString(element, text.element, (this->*text.get)());
}

void NetPrintInfo::xmlElement2Entity(ns::XmlNode element) {
    for (const auto& text : kTexts)
        (this->*text.set)(VHCommon::parserElementString(element, text.element, (this->*text.get)()));
    VarnholtEntity::xmlElement2Entity(element);
}

void NetPrintInfo::encodeWithCoder(ns::KeyedArchiver& coder) const {
    for (const auto& text : kTexts) {
        auto value = (this->*text.get)();
        // An absent text is stored as a null value under its key, which keeps it distinct from an
        // empty text when decoded.
        coder.encodeValue(value ? ns::Value(*value) : ns::Value(), text.archiveKey);
    }
}

void NetPrintInfo::initWithCoder(const ns::KeyedUnarchiver& coder) {
    for (const auto& text : kTexts) {
        ns::Value value = coder.decodeValue(text.archiveKey);
        // A missing or non-text value clears the field, so decoding into a used record leaves no
        // old text behind.
        const std::string* s = value.asString();
        (this->*text.set)(s ? std::optional<std::string>(*s) : std::nullopt);
    }
}

std::vector<DescriptionBuilder::Field> NetPrintInfo::descriptionFields() const {
    std::vector<DescriptionBuilder::Field> fields;
    for (const auto& text : kTexts) {
        // The access key opens the registration at the print service: not shown.
        if (std::string(text.element) == "accessKey") continue;
        fields.push_back(DescriptionBuilder::string(text.element, (this->*text.get)()));
    }
    return fields;
}

NetPrintInfoCoding::NetPrintInfoCoding() : info_(std::make_shared<NetPrintInfo>()) {
    // The record's constructor has just set "FileInfo"; clearing it here leaves a decoded
    // registration without a record name.
    info_->setEntityName(std::nullopt);
}

// Shares the caller's record without copying it, so encoding writes the texts as they are at that
// moment.
NetPrintInfoCoding::NetPrintInfoCoding(std::shared_ptr<NetPrintInfo> info) : info_(std::move(info)) {}

void NetPrintInfoCoding::encodeWithCoder(ns::KeyedArchiver& coder) const {
    if (info_) info_->encodeWithCoder(coder);
}

void NetPrintInfoCoding::initWithCoder(const ns::KeyedUnarchiver& coder) {
    // Needs a record to decode into; the default constructor always makes one.
    info_->initWithCoder(coder);
}

void NetPrintInfoCoding::registerArchiveClass() {
    // The static initialiser runs once even when several threads call this, so repeated calls do
    // not register again. The name matches className(), which ties archived objects to this class.
    static const bool registered = [] {
        ns::KeyedUnarchiver::registerClass<NetPrintInfoCoding>(kClassName);
        return true;
    }();
    (void)registered;
}
