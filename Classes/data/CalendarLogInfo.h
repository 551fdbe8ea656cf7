#pragma once
// CalendarLogInfo: one row of the server's operation log, and the base of the rows that the
// calendar, phone-book, memo, chat and binder screens list (schedule events, contacts, groups,
// calls, folders, binders, per-kind file rows). It names a file or record, the action done on it,
// its times, its share range and its rights.
//
// Element form (after the record base): fileName, resourcename, fullpath, fileSize, accessTime,
// displayTime, shareRange, shareTarget1..3, shareedit, editpermission. The reader takes the action
// from "act", the name from "Name", the size from "Size", the access time from "acttime", the shown
// time from "LastModified", the owner flag from "isowner", and the other fields from children of
// their own names. A plain CalendarLogInfo has no record name, so no element form: every subclass
// sets one.
//
// Threading: texts are read and written under the row's lock (getters answer copies), integers
// are atomics; subclasses guard their own texts with the same lock. Rows are not copyable; they
// are held by std::shared_ptr and copied field by field with copyObjectDeep.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/VarnholtEntity.h"

class fileInformation;
namespace ui {
class Image;
}

// Defines a text field guarded by fieldLock_ (getter answers a copy).
#define CC_ROW_TEXT(getter, setter, member)            \
    std::optional<std::string> getter() const {        \
        std::lock_guard<std::mutex> guard(fieldLock_); \
        return member;                                 \
    }                                                  \
    void setter(std::optional<std::string> v) {        \
        std::lock_guard<std::mutex> guard(fieldLock_); \
        member = std::move(v);                         \
    }
// Defines a plain atomic integer field.
#define CC_ROW_INT(getter, setter, member) \
    std::int64_t getter() const {          \
        return member.load();              \
    }                                      \
    void setter(std::int64_t v) {          \
        member.store(v);                   \
    }

class CalendarLogInfo : public VarnholtEntity {
public:
    // Kinds of row (logType).
    static constexpr std::int64_t kLogTypeFile = 0;
    static constexpr std::int64_t kLogTypeEvent = 1;
    static constexpr std::int64_t kLogTypeMemo = 5;
    static constexpr std::int64_t kLogTypeFolder = 15;
    static constexpr std::int64_t kLogTypeCard = 17;
    static constexpr std::int64_t kLogTypeGroup = 18;
    static constexpr std::int64_t kLogTypeCallIn = 19;
    static constexpr std::int64_t kLogTypeCallOut = 20;

    // No record name; the initial values of the log fields (see the accessors).
    CalendarLogInfo();
    ~CalendarLogInfo() override;

    // Copies every log field of the other row; the record name stays.
    virtual void copyObjectDeep(const CalendarLogInfo& other);
    // The action code of an "act" text (exact comparison); 0 for any other text.
    static std::int64_t actionCodeOfText(const std::string& text);
    // The text the log list shows for the row's action (localised).
    static std::string getActionName(const CalendarLogInfo& row);
    // 1 owner, 2 others may edit, 3 read-only.
    std::int64_t accessType() const;

    void xmlElement2Entity(ns::XmlNode element) override;

    CC_ROW_INT(logType, setLogType, logType_)
    CC_ROW_INT(actType, setActType, actType_)
    CC_ROW_TEXT(fileName, setFileName, fileName_)
    CC_ROW_TEXT(resourcename, setResourcename, resourcename_)
    CC_ROW_TEXT(fullpath, setFullpath, fullpath_)
    CC_ROW_INT(fileSize, setFileSize, fileSize_)
    CC_ROW_TEXT(accessTime, setAccessTime, accessTime_)
    CC_ROW_TEXT(displayTime, setDisplayTime, displayTime_)
    CC_ROW_INT(shareRange, setShareRange, shareRange_)
    CC_ROW_TEXT(shareTarget1, setShareTarget1, shareTarget1_)
    CC_ROW_TEXT(shareTarget2, setShareTarget2, shareTarget2_)
    CC_ROW_TEXT(shareTarget3, setShareTarget3, shareTarget3_)
    CC_ROW_INT(canedit, setCanedit, canedit_)
    CC_ROW_TEXT(sharerangedetail, setSharerangedetail, sharerangedetail_)
    CC_ROW_TEXT(author, setAuthor, author_)
    CC_ROW_TEXT(authorname, setAuthorname, authorname_)
    CC_ROW_TEXT(owner, setOwner, owner_)
    CC_ROW_TEXT(ownername, setOwnername, ownername_)
    CC_ROW_INT(shareedit, setShareedit, shareedit_)
    CC_ROW_INT(editpermission, setEditpermission, editpermission_)
    CC_ROW_TEXT(timestamp, setTimestamp, timestamp_)

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "CalendarLogInfo"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

    mutable std::mutex fieldLock_;

private:
    std::atomic<std::int64_t> logType_{0};
    std::atomic<std::int64_t> actType_{0};
    std::optional<std::string> fileName_;
    std::optional<std::string> resourcename_;
    std::optional<std::string> fullpath_;
    std::atomic<std::int64_t> fileSize_{0};
    std::optional<std::string> accessTime_;
    std::optional<std::string> displayTime_;
    std::atomic<std::int64_t> shareRange_{0};
    std::optional<std::string> shareTarget1_{std::string()};
    std::optional<std::string> shareTarget2_{std::string()};
    std::optional<std::string> shareTarget3_{std::string()};
    std::atomic<std::int64_t> canedit_{1};
    std::optional<std::string> sharerangedetail_;
    std::optional<std::string> author_{std::string()};
    std::optional<std::string> authorname_{std::string()};
    std::optional<std::string> owner_;
    std::optional<std::string> ownername_;
    std::atomic<std::int64_t> shareedit_{0};
    std::atomic<std::int64_t> editpermission_{0};
    std::optional<std::string> timestamp_{std::string()};
};

// Rows that differ from CalendarLogInfo only by their record name (and fields that are neither
// written nor read).
class CalendarLogPicInfo : public CalendarLogInfo {
public:
    CalendarLogPicInfo();
    std::shared_ptr<const ui::Image> picImage() const;
    void setPicImage(std::shared_ptr<const ui::Image> image);

private:
    std::shared_ptr<const ui::Image> picImage_;
};

class CalendarLogVideoInfo : public CalendarLogInfo {
public:
    CalendarLogVideoInfo();
};

// A memo or chat row (logType 5), built in code by the memo and chat lists and the chat search.
class CalendarLogMemoInfo : public CalendarLogInfo {
public:
    CalendarLogMemoInfo();
    std::shared_ptr<fileInformation> fileInfo() const;
    void setFileInfo(std::shared_ptr<fileInformation> info);
    // Server path of the memo or chat file of the row.
    CC_ROW_TEXT(selectFilePath, setSelectFilePath, selectFilePath_)

private:
    std::shared_ptr<fileInformation> fileInfo_;
    std::optional<std::string> selectFilePath_;
};

class CalendarLogRecordInfo : public CalendarLogInfo {
public:
    CalendarLogRecordInfo();
};

class CalendarLogPdfInfo : public CalendarLogInfo {
public:
    CalendarLogPdfInfo();
};

class CalendarLogDocInfo : public CalendarLogInfo {
public:
    CalendarLogDocInfo();
};

class CalendarLogXlsInfo : public CalendarLogInfo {
public:
    CalendarLogXlsInfo();
};

class CalendarLogPptInfo : public CalendarLogInfo {
public:
    CalendarLogPptInfo();
};

// A folder row (logType 15). "Name" fills both dirName and fileName. The share-range editors
// build such rows for the shared folders; isEmpty then marks a folder already chosen.
class CalendarLogDirectoryInfo : public CalendarLogInfo {
public:
    CalendarLogDirectoryInfo();
    void xmlElement2Entity(ns::XmlNode element) override;
    CC_ROW_TEXT(dirName, setDirName, dirName_)
    bool isEmpty() const { return isEmpty_.load(); }
    void setIsEmpty(bool v) { isEmpty_.store(v); }

private:
    std::optional<std::string> dirName_;
    std::atomic<bool> isEmpty_{false};
};

// One binder of the memo screens' binder lists.
class BinderLogDirectoryInfo : public CalendarLogInfo {
public:
    BinderLogDirectoryInfo();
    void xmlElement2Entity(ns::XmlNode element) override;
    std::shared_ptr<fileInformation> fileInfo() const;
    void setFileInfo(std::shared_ptr<fileInformation> info);
    CC_ROW_TEXT(binderName, setBinderName, binderName_)
    CC_ROW_TEXT(binderID, setBinderID, binderID_)
    CC_ROW_TEXT(createTime, setCreateTime, createTime_)
    CC_ROW_TEXT(updateTime, setUpdateTime, updateTime_)
    bool isSelected() const { return isSelected_.load(); }
    void setIsSelected(bool v) { isSelected_.store(v); }

private:
    std::shared_ptr<fileInformation> fileInfo_;
    std::optional<std::string> binderName_;
    std::optional<std::string> binderID_;
    std::optional<std::string> createTime_;
    std::optional<std::string> updateTime_;
    std::atomic<bool> isSelected_{false};
};
