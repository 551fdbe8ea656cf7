#pragma once
// VarnholtEntity: the base of the application's records. A record converts itself into one XML
// element and back, and saves itself to / loads itself from one XML file named after its record
// name (entityName).
//
// Element form: one element named entityName, without attributes or namespace; one child per
// field, in the order the class chain adds them (the most general class first), each with the
// attribute type="string" (texts) or type="integer" (integers and booleans, booleans as 1/0); a
// null text is an empty element. Reading matches children by local name whatever their namespace,
// takes the first child of each name and keeps a field's current value when its child is missing
// (a null text becomes ""). The record classes add their fields by overriding appendEntityFields
// (call the parent first) and xmlElement2Entity (read the own fields, then call the parent).
//
// Record file: <Documents>/tmp/do_not_delete_config/<entityName>.xml for saving; for loading that
// file, or <Documents>/<entityName>.xml when it does not exist. The file is a UTF-8 XML document
// whose root is the element form, written atomically; it is parsed strictly (no network, no DTD,
// no entities).
//
// Threading: entityName is read and written under the record's lock; the conversions work on the
// caller's objects and take no other lock. A record that several threads save guards its own
// save (ConfigInfo). Records are not copyable; they are held by std::shared_ptr where shared.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/data/DescriptionBuilder.h"
#include "platform/foundation/Value.h"
#include "platform/xml/XmlDocument.h"

class CloudService;

class VarnholtEntity {
public:
    VarnholtEntity() = default;
    virtual ~VarnholtEntity() = default;
    VarnholtEntity(const VarnholtEntity&) = delete;
    VarnholtEntity& operator=(const VarnholtEntity&) = delete;

    // The record name (null until a record class sets it).
    std::optional<std::string> entityName() const;
    void setEntityName(std::optional<std::string> name);

    // A new document whose root is the record's element form (owned by the caller); a null
    // document for a record without a name (null or empty).
    ns::XmlDocument entity2XmlElement() const;
    // Sets the fields from the children of element (see above). The base reads nothing.
    virtual void xmlElement2Entity(ns::XmlNode element);

    // The element form as a UTF-8 XML document (with its declaration); nullopt without a name.
    std::optional<std::string> xmlText() const;

    // Writes the record file; false when there is no name or the write failed (the previous file
    // then stays as it was). Settings are saved through keepSetting, which says a failure.
    [[nodiscard]] virtual bool save();
    // Reads the record file into the fields; a missing or malformed file changes nothing (false).
    virtual bool load();

    // The record file paths (see above); "" without a name.
    std::string savePath() const;
    std::string loadPath() const;

    // The diagnostic text of DescriptionBuilder in style 1.
    virtual std::string description() const;

    // ---- records and the storage server (VarnholtEntity+Server.cpp) ----
    // The prefix bound to the protocol's XML namespace in the expressions over server answers.
    static constexpr const char* kProtocolPrefix = "foo";

    // Sends a record's document (its element form, to which a caller may have added children) as
    // the UTF-8 body of an upload from memory to remotePath: with isNew as POST to the collection
    // path of a new record, else as PUT to the record's own path. Runs synchronously (mode 1) on
    // the calling thread and answers the command's result code unchanged; 2 for a null document.
    static std::int64_t sendRecordDocument(CloudService& service, const ns::XmlDocument& document,
                                           const std::string& remotePath, const std::string& applicationType,
                                           bool isNew);

    // A list request: a download of path into memory whose answer holds the records as elements
    // named elementName in the protocol's namespace.
    struct ListRequest {
        std::string path;
        std::string applicationType;
        std::string elementName;
        bool downloadOnce = false;  // the input option "DownLoadOnce" = "1": one request only
        // The download's result codes that are answered at once; null: every code but 1.
        std::function<bool(std::int64_t)> answersAtOnce;
    };
    // Runs the download (mode 1, calling thread), then hands each matching element of the answer,
    // in document order, to `read` (which makes a fresh record and reads the element into it).
    // Answers the download's code where answersAtOnce says so, 2 when the answer is not XML or the
    // expression fails, else 1 (also when nothing matched).
    static std::int64_t readRecordList(CloudService& service, const ListRequest& request,
                                       const std::function<void(ns::XmlNode)>& read);
    // readRecordList in two halves: the download's request goes out when this is made
    // (CloudService::startGet); waitForAnswer() waits for it, read() then answers what
    // readRecordList answers. Dropped before its answer came, the request is cancelled. Used on
    // the thread that made it.
    class StartedRecordList {
    public:
        ~StartedRecordList();
        StartedRecordList(const StartedRecordList&) = delete;
        StartedRecordList& operator=(const StartedRecordList&) = delete;
        // The download's result code; waits once.
        std::int64_t waitForAnswer();
        // After waitForAnswer (which it calls when not yet done): readRecordList's answer.
        std::int64_t read(const std::function<void(ns::XmlNode)>& each);

    private:
        friend class VarnholtEntity;
        StartedRecordList();
        struct State;
        std::unique_ptr<State> state_;
    };
    static std::unique_ptr<StartedRecordList> startRecordList(CloudService& service, const ListRequest& request);
    // The answer step of readRecordList on bytes at hand, with the namespace given.
    static std::int64_t readRecordElements(const ns::Data& answer, const std::string& elementName,
                                           const std::string& namespaceUri,
                                           const std::function<void(ns::XmlNode)>& read);

protected:
    // Appends the class's own children to element (after the parent's).
    virtual void appendEntityFields(ns::XmlNode element) const;
    // The name shown by description().
    virtual const char* className() const { return "VarnholtEntity"; }
    // The fields the class itself declares, in declaration order (not those of its bases).
    virtual std::vector<DescriptionBuilder::Field> descriptionFields() const;

    // Writes bytes to the saving path atomically; the shared step of save().
    bool writeRecordFile(const std::string& bytes) const;
    // Parses the loading path; a null document when missing or not well-formed. A record file
    // that cannot be read (no whole XML document of its kind, see isRecordOfItsKind(); no
    // regular file, a link, over kMaxRecordFileBytes; a folder on its path that is a file or a
    // link) is renamed aside (ns::DamagedFiles) and the person is told with resetMessageKey(),
    // which names what was reset.
    static constexpr std::uint64_t kMaxRecordFileBytes = 4u << 20;
    ns::XmlDocument readRecordFile() const;
    // Whether a document's root is one of this record: named after it, or (a file of an older
    // name) holding an element the record writes. A property list, say, is not.
    bool isRecordOfItsKind(ns::XmlNode root) const;
    virtual const char* resetMessageKey() const;

private:
    mutable std::mutex nameLock_;
    std::optional<std::string> entityName_;
};

// Saves a record the person's choices or the application's state live in, and answers save()'s
// answer. A failed save (a full or read-only disk: the old file stays, so the change would be
// gone at the next start) is said to the person through the storage client's alert, once: no
// second alert until a save has succeeded again. Any thread.
bool keepSetting(VarnholtEntity& record);
// Whether the failure has been said and no save succeeded since (tests).
bool settingFailureSaid();
// Forgets that the failure was said (tests).
void resetSettingFailureSaid();
