#pragma once
// NetPrintInfo: one net-print registration of the user (a stored file handed to the printing
// service): its key on the server, the service's result code, the file's name, the print number,
// the dates, the page thumbnails and the counts. Every field is a text, null until read.
//
// Element form (record name "FileInfo"): the string children Key, resultCode, fileName, printID,
// uploadDate, endDate, thumbnail, accessKey, printableCount, printFinishCount. Keyed archive
// (NetPrintInfoCoding): the ten texts under "kKey", "kResultCodeKey", "kFileNameKey",
// "kPrintIDKey", "kUploadDateKey", "kEndDateKey", "kThumbnailKey", "kAccessKeyKey",
// "kPrintableCountKey", "kPrintFinishCountKey"; a decoded registration has no record name.
//
// Threading: the texts are read and written under the record's lock (getters answer copies).

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/VarnholtEntity.h"
#include "platform/foundation/KeyedArchiver.h"

class NetPrintInfo : public VarnholtEntity {
public:
    static constexpr const char* kEntityName = "FileInfo";
    NetPrintInfo();
    ~NetPrintInfo() override;

    void xmlElement2Entity(ns::XmlNode element) override;
    void encodeWithCoder(ns::KeyedArchiver& coder) const;
    void initWithCoder(const ns::KeyedUnarchiver& coder);

    CC_ROW_TEXT(key, setKey, key_)
    // Decimal text: 0 or below printable, above 0 the reason it cannot be printed.
    CC_ROW_TEXT(resultCode, setResultCode, resultCode_)
    CC_ROW_TEXT(fileName, setFileName, fileName_)
    CC_ROW_TEXT(printID, setPrintID, printID_)
    CC_ROW_TEXT(uploadDate, setUploadDate, uploadDate_)
    CC_ROW_TEXT(endDate, setEndDate, endDate_)
    // Page thumbnail addresses joined by "|".
    CC_ROW_TEXT(thumbnail, setThumbnail, thumbnail_)
    CC_ROW_TEXT(accessKey, setAccessKey, accessKey_)
    CC_ROW_TEXT(printableCount, setPrintableCount, printableCount_)
    CC_ROW_TEXT(printFinishCount, setPrintFinishCount, printFinishCount_)

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "NetPrintInfo"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    mutable std::mutex fieldLock_;
    std::optional<std::string> key_;
    std::optional<std::string> resultCode_;
    std::optional<std::string> fileName_;
    std::optional<std::string> printID_;
    std::optional<std::string> uploadDate_;
    std::optional<std::string> endDate_;
    std::optional<std::string> thumbnail_;
    std::optional<std::string> accessKey_;
    std::optional<std::string> printableCount_;
    std::optional<std::string> printFinishCount_;
};

// One registration inside a keyed archive.
class NetPrintInfoCoding : public ns::Archivable {
public:
    static constexpr const char* kClassName = "NetPrintInfo";
    NetPrintInfoCoding();
    explicit NetPrintInfoCoding(std::shared_ptr<NetPrintInfo> info);
    std::shared_ptr<NetPrintInfo> info() const { return info_; }

    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;
    static void registerArchiveClass();

private:
    std::shared_ptr<NetPrintInfo> info_;
};
