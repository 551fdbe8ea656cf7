/*
 * Turns the server's operation-log elements into rows, writes rows back as child elements, and
 * produces the action text a list shows. xmlElement2Entity finds the children in one walk and
 * hands them to readCalendarLogFields, then lets the record base read its part. On the way the
 * "act" text becomes a number through actionCodeOfText, which getActionName later combines with
 * logType to pick a localised text. The subclasses at the end set their record name on
 * construction, and the folder and binder rows read their own children before calling the shared
 * reader. Texts go through accessors that lock fieldLock_ one field at a time, so a row read
 * during a write can show old and new fields together.
 */
#include "Classes/data/CalendarLogInfo.h"

#include <array>
#include <string_view>
#include <utility>

#include "Classes/data/CalendarLogFields.h"
#include "Classes/data/RecordChildren.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Localization.h"

namespace {

// Pairs an "act" text with its code; the pointer refers to a string literal, so nothing is owned.
struct ActionText {
    const char* text;
    std::int64_t code;
};

// The codes must stay in step with the switch in getActionName: "callout" gives 8 here and 8
// selects "log_outgoing_call" there. The array size must equal the number of entries, because
// missing ones would be zero-filled and actionCodeOfText would then compare against a null
// pointer.
constexpr std::array<ActionText, 19> kActions{{
    {"upload", 1},     {"download", 2},   {"del", 3},          {"copy", 4},      {"move", 5},
    {"add", 6},        {"mod", 7},        {"callout", 8},      {"callin", 9},    {"mode", 10},
    {"lock", 11},      {"unlock", 12},    {"weblink", 13},     {"netprint", 14}, {"rename", 15},
    {"webuplink", 16}, {"webupload", 17}, {"webdownload", 18}, {"trash", 19},
}};

// The share-range label of the user alone, from the brand configuration when one is installed.
std::optional<std::string> personLabel() {
    // An installed configuration decides alone; the localised text is used only when there is
    // none.
    if (auto config = commonAppDelegate::config()) return config->shareRangePerson();
    return ns::localizedString("word_myself");
}

}  // namespace

// The label is fixed when the row is built. A configuration installed later does not change it,
// and it stays until a setter or an element with "sharerangedetail" replaces it.
CalendarLogInfo::CalendarLogInfo() : sharerangedetail_(personLabel()) {}

CalendarLogInfo::~CalendarLogInfo() = default;

// Scans the table in order and compares whole texts, case included: "download" fails the first
// entry and matches the second, giving 2, while "Download" gives 0.
std::int64_t CalendarLogInfo::actionCodeOfText(const std::string& text) {
    for (const auto& action : kActions) {
        if (text == action.text) return action.code;
    }
    return 0;
}

// Codes 1 to 19 select a key here; any other code, such as the 0 stored for an unrecognised "act",
// keeps "log_unknown".
std::string CalendarLogInfo::getActionName(const CalendarLogInfo& row) {
    // Read once, so that the kind cannot change between the comparisons in byKind.
    const std::int64_t type = row.logType();
    // Keys of the actions whose text depends on the kind of row: event, card, group, other.
    auto byKind = [type](const char* event, const char* card, const char* group, const char* other) {
        // For example, action 3 on a row of type 17 gives "log_del_card", and on a folder row
        // (type 15) it falls through to "log_delete".
        if (type == kLogTypeEvent) return event;
        if (type == kLogTypeCard) return card;
        if (type == kLogTypeGroup) return group;
        return other;
    };
    const char* key = "log_unknown";
    switch (row.actType()) {
        case 1:
            key = "log_upload";
            break;
        case 2:
            key = "log_download";
            break;
        case 3:
            key = byKind("log_del_event", "log_del_card", "log_del_group", "log_delete");
            break;
        case 4:
            key = "log_copy";
            break;
        case 5:
            key = "log_move";
            break;
        case 6:
            key = byKind("log_add_event", "log_add_card", "log_add_group", "log_create");
            break;
        case 7:
            key = byKind("log_mod_event", "log_mod_card", "log_mod_group", "log_modify");
            break;
        case 8:
            key = "log_outgoing_call";
            break;
        case 9:
            key = "log_incoming_call";
            break;
        case 10:
            key = "log_change_permission";
            break;
        case 11:
            key = "log_lock";
            break;
        case 12:
            key = "log_unlock";
            break;
        case 13: {
            // The brand's own text, shown as it stands.
            auto config = commonAppDelegate::config();
            // Returns directly, because the brand's text is no localisation key. It is empty when
            // no configuration is installed or the configuration has no such text.
            return config ? config->logShareLink().value_or("") : std::string();
        }
        case 14:
            key = "log_netprint";
            break;
        case 15:
            key = "log_rename";
            break;
        case 16:
            key = "log_webuplink";
            break;
        case 17:
            key = "log_webupload";
            break;
        case 18:
            key = "log_webdownload";
            break;
        case 19:
            key = "log_mv_trash";
            break;
        default:
            break;
    }
    return ns::localizedString(key);
}

// The owner flag wins over the edit permission: canedit 1 gives 1 whatever editpermission holds,
// canedit 0 with editpermission 1 gives 2, and canedit 0 with editpermission 0 gives 3. A new row
// starts with canedit 1 and so counts as the owner's.
std::int64_t CalendarLogInfo::accessType() const {
    if (canedit() == 1) return 1;
    if (editpermission() == 1) return 2;
    return 3;
}

// Each getter returns its copy and releases the other row's lock before the setter takes this
// row's, so the two locks are never held together and two rows may copy from each other at once.
// Fields that subclasses add, such as dirName or picImage, are not copied here. A log field added
// to the class needs its line here too.
void CalendarLogInfo::copyObjectDeep(const CalendarLogInfo& other) {
    if (&other == this) return;
    setLogType(other.logType());
    setActType(other.actType());
    setFileName(other.fileName());
    setResourcename(other.resourcename());
    setFullpath(other.fullpath());
    setFileSize(other.fileSize());
    setAccessTime(other.accessTime());
    setDisplayTime(other.displayTime());
    setShareRange(other.shareRange());
    setShareTarget1(other.shareTarget1());
    setShareTarget2(other.shareTarget2());
    setShareTarget3(other.shareTarget3());
    setCanedit(other.canedit());
    setSharerangedetail(other.sharerangedetail());
    setAuthor(other.author());
    setAuthorname(other.authorname());
    setOwner(other.owner());
    setOwnername(other.ownername());
    setShareedit(other.shareedit());
    setEditpermission(other.editpermission());
    setTimestamp(other.timestamp());
}

// The base writes its fields first, which puts the log fields after them in the element. The row's
// type, action, owner flag, authors and timestamp are not written.
void CalendarLogInfo::appendEntityFields(ns::XmlNode element) const {
    VarnholtEntity::appendEntityFields(element);
    VHCommon::addChildElementString(element, "fileName", fileName());
    VHCommon::addChildElementString(element, "resourcename", resourcename());
    VHCommon::addChildElementString(element, "fullpath", fullpath());
    VHCommon::addChildElementInteger(element, "fileSize", fileSize());
    VHCommon::addChildElementString(element, "accessTime", accessTime());
    VHCommon::addChildElementString(element, "displayTime", displayTime());
    VHCommon::addChildElementInteger(element, "shareRange", shareRange());
    VHCommon::addChildElementString(element, "shareTarget1", shareTarget1());
    VHCommon::addChildElementString(element, "shareTarget2", shareTarget2());
    VHCommon::addChildElementString(element, "shareTarget3", shareTarget3());
    VHCommon::addChildElementInteger(element, "shareedit", shareedit());
    VHCommon::addChildElementInteger(element, "editpermission", editpermission());
}

const RecordChildNames& calendarLogChildNames() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Each name that readCalendarLogFields looks up has to be listed here; a new field needs both.
    static const RecordChildNames names{"act",          "Name",           "resourcename", "fullpath", "Size",
                                        "acttime",      "LastModified",   "shareRange",   "shareTarget1",
                                        "shareTarget2", "shareTarget3",   "isowner",      "sharerangedetail",
                                        "author",       "authorname",     "owner",        "ownername",
                                        "editpermission", "timestamp"};
    return names;
}

void CalendarLogInfo::xmlElement2Entity(ns::XmlNode element) {
    // The children object is a temporary that lives until this statement ends, long enough for the
    // reader, which copies what it needs into the row.
    readCalendarLogFields(*this, RecordChildren(element, calendarLogChildNames()));
    VarnholtEntity::xmlElement2Entity(element);
}

void readCalendarLogFields(CalendarLogInfo& row, const RecordChildren& children) {
    // A text field takes its child's text, else keeps its value ("" when it has none); the value
    // is read only when the child is missing.
    using Getter = std::optional<std::string> (CalendarLogInfo::*)() const;
    using Setter = void (CalendarLogInfo::*)(std::optional<std::string>);
    // Getter and setter are passed as member pointers so that one helper serves all text fields.
    // The getter has released fieldLock_ before the setter takes it; holding it across both calls
    // would deadlock, as the mutex is not recursive. Example: without a "Name" child, a fileName
    // "a.txt" stays, and an unset one becomes "".
    auto text = [&](std::string_view name, Getter get, Setter set) {
        if (ns::XmlNode found = children.child(name)) {
            (row.*set)(RecordChildren::textOf(found));
        } else {
            (row.*set)((row.*get)().value_or(std::string()));
        }
    };
    ns::XmlNode act = children.child("act");
    // Unlike the other fields, a missing "act" does not keep the old value: a row holding action 3
    // that is read again from an element without it ends with 0.
    row.setActType(act ? CalendarLogInfo::actionCodeOfText(RecordChildren::textOf(act)) : 0);
    text("Name", &CalendarLogInfo::fileName, &CalendarLogInfo::setFileName);
    text("resourcename", &CalendarLogInfo::resourcename, &CalendarLogInfo::setResourcename);
    text("fullpath", &CalendarLogInfo::fullpath, &CalendarLogInfo::setFullpath);
    // For the integer fields the row's present value goes in as the fallback for a missing child.
    row.setFileSize(children.integer("Size", row.fileSize()));
    text("acttime", &CalendarLogInfo::accessTime, &CalendarLogInfo::setAccessTime);
    text("LastModified", &CalendarLogInfo::displayTime, &CalendarLogInfo::setDisplayTime);
    row.setShareRange(children.integer("shareRange", row.shareRange()));
    text("shareTarget1", &CalendarLogInfo::shareTarget1, &CalendarLogInfo::setShareTarget1);
    text("shareTarget2", &CalendarLogInfo::shareTarget2, &CalendarLogInfo::setShareTarget2);
    text("shareTarget3", &CalendarLogInfo::shareTarget3, &CalendarLogInfo::setShareTarget3);
    // The server's "isowner" lands in canedit, the first value accessType tests. As a new row
    // starts with 1, an element without this child leaves it the owner's.
    row.setCanedit(children.integer("isowner", row.canedit()));
    // Without this child the label set by the constructor stays.
    text("sharerangedetail", &CalendarLogInfo::sharerangedetail, &CalendarLogInfo::setSharerangedetail);
    text("author", &CalendarLogInfo::author, &CalendarLogInfo::setAuthor);
    text("authorname", &CalendarLogInfo::authorname, &CalendarLogInfo::setAuthorname);
    text("owner", &CalendarLogInfo::owner, &CalendarLogInfo::setOwner);
    text("ownername", &CalendarLogInfo::ownername, &CalendarLogInfo::setOwnername);
    row.setEditpermission(children.integer("editpermission", row.editpermission()));
    text("timestamp", &CalendarLogInfo::timestamp, &CalendarLogInfo::setTimestamp);
}

// A selection of the fields for the diagnostic text, not the whole row; the share targets, author
// and owner are left out. Each text is fetched under its own lock.
std::vector<DescriptionBuilder::Field> CalendarLogInfo::descriptionFields() const {
    return {
        DescriptionBuilder::integer("logType", logType()),
        DescriptionBuilder::integer("actType", actType()),
        DescriptionBuilder::string("fileName", fileName()),
        DescriptionBuilder::string("fullpath", fullpath()),
        DescriptionBuilder::integer("fileSize", fileSize()),
        DescriptionBuilder::string("accessTime", accessTime()),
        DescriptionBuilder::integer("shareRange", shareRange()),
        DescriptionBuilder::integer("canedit", canedit()),
        DescriptionBuilder::integer("editpermission", editpermission()),
    };
}

// ---- rows named after their kind

CalendarLogPicInfo::CalendarLogPicInfo() {
    // Setting the name in the constructor gives the row its element form, which a plain
    // CalendarLogInfo does not have; the other subclasses below do the same.
    setEntityName(std::string("CalendarLogPicInfo"));
}

// Returns a shared reference taken under the lock, so the image stays alive for the caller even if
// another thread replaces it right after.
std::shared_ptr<const ui::Image> CalendarLogPicInfo::picImage() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return picImage_;
}

// The row's reference to the previous image is dropped while the lock is held.
void CalendarLogPicInfo::setPicImage(std::shared_ptr<const ui::Image> image) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    picImage_ = std::move(image);
}

CalendarLogVideoInfo::CalendarLogVideoInfo() {
    setEntityName(std::string("CalendarLogVideoInfo"));
}

CalendarLogMemoInfo::CalendarLogMemoInfo() {
    setEntityName(std::string("CalendarLogMemoInfo"));
}

// Only the pointer is guarded by the row's lock; the record behind it is shared with every other
// holder.
std::shared_ptr<fileInformation> CalendarLogMemoInfo::fileInfo() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return fileInfo_;
}

void CalendarLogMemoInfo::setFileInfo(std::shared_ptr<fileInformation> info) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    fileInfo_ = std::move(info);
}

CalendarLogRecordInfo::CalendarLogRecordInfo() {
    setEntityName(std::string("CalendarLogRecordInfo"));
}

CalendarLogPdfInfo::CalendarLogPdfInfo() {
    setEntityName(std::string("CalendarLogPdfInfo"));
}

CalendarLogDocInfo::CalendarLogDocInfo() {
    setEntityName(std::string("CalendarLogDocInfo"));
}

CalendarLogXlsInfo::CalendarLogXlsInfo() {
    setEntityName(std::string("CalendarLogXlsInfo"));
}

CalendarLogPptInfo::CalendarLogPptInfo() {
    setEntityName(std::string("CalendarLogPptInfo"));
}

CalendarLogDirectoryInfo::CalendarLogDirectoryInfo() {
    setEntityName(std::string("CalendarLogDirectoryInfo"));
}

void CalendarLogDirectoryInfo::xmlElement2Entity(ns::XmlNode element) {
    // dirName is filled from the same child that the base reader stores as fileName, so both hold
    // the name afterwards. The present dirName goes in as the fallback.
    setDirName(VHCommon::parserElementString(element, "Name", dirName()));
    CalendarLogInfo::xmlElement2Entity(element);
}

BinderLogDirectoryInfo::BinderLogDirectoryInfo() {
    setEntityName(std::string("BinderLogDirectoryInfo"));
}

// The four binder children are not in calendarLogChildNames(), so they are looked up one by one on
// the element before the shared reader does its own walk.
void BinderLogDirectoryInfo::xmlElement2Entity(ns::XmlNode element) {
    setBinderName(VHCommon::parserElementString(element, "binderName", binderName()));
    setBinderID(VHCommon::parserElementString(element, "binderID", binderID()));
    setCreateTime(VHCommon::parserElementString(element, "createTime", createTime()));
    setUpdateTime(VHCommon::parserElementString(element, "updateTime", updateTime()));
    CalendarLogInfo::xmlElement2Entity(element);
}

std::shared_ptr<fileInformation> BinderLogDirectoryInfo::fileInfo() const {
    std::lock_guard<std::mutex> guard(fieldLock_);
    return fileInfo_;
}

void BinderLogDirectoryInfo::setFileInfo(std::shared_ptr<fileInformation> info) {
    std::lock_guard<std::mutex> guard(fieldLock_);
    fileInfo_ = std::move(info);
}
