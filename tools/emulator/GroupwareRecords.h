#pragma once
// The groupware records of the storage endpoint, kept in memory per company for as long as the
// server runs: schedule events, phone-book contacts and groups, the operation log and the call
// history. Every route needs the Authorization that sign-in handed out (else 401 PE003) and
// passes through StorageService::finish().
//
//   POST   /SCHEDULE/yyyy/mm/dd/AM|PM          stores the body's event under a new key (201)
//   PUT    /SCHEDULE/yyyy/mm/dd/AM|PM/<key>    replaces a stored event (404 when unknown)
//   DELETE /SCHEDULE/yyyy/mm/dd/AM|PM/<key>    removes it
//   GET    /SCHEDULE/yyyy/mm                   <Day>d[<AM/>][<PM/>]</Day> per day with events
//   GET    /SCHEDULE/yyyy/mm/dd                <Event> per event, with its SubstitutionInfo and
//                                              Companion as sent
//   POST   /PHONEBOOK/, /PHONEBOOKGROUP/       stores a contact / group under a new key (201)
//   PUT    /PHONEBOOK/<key>, /PHONEBOOKGROUP/<key>   replaces one (404 when unknown)
//   DELETE /PHONEBOOK/<key>, /PHONEBOOKGROUP/<key>
//   GET    /PHONEBOOK[/<key>], /PHONEBOOKGROUP  <PhoneBookItem> / <PhoneGroupItem> elements
//   GET    /LOG/yyyy/mm/dd?except=a|b&max=N    the day's <Log> entries, newest first, without the
//                                              excepted kinds, at most N; 404 for a day without any
//   GET    /LOG/CALL                           the reader's own calls as <Log> entries
//
// A stored record keeps the children of the body's root element as sent, its "keyid" set to the
// key the server gave it, and the server's fields: "author", "authorname", "owner", "ownername"
// (the writer's on POST, kept on PUT), "acttime" (RFC 1123 of the write) and "sharerangedetail"
// (range 1: the names of the target departments joined by one blank; otherwise empty). A read
// adds "isowner": 1 exactly when the reader is the author.
//
// Visibility and rights (events, contacts and groups alike): "shareRange" 0 the author only, 1
// the author and the members of any target department ("shareTarget1".."3" are folder ids of
// shared folders; a folder's members are its access list, every user of the company when none is
// set), 2 the whole company. Month marks count visible events only. PUT by the author, or by a
// reader who sees a record with "editpermission" 1 (its range, targets and edit permission then
// stay as stored); DELETE by the author only; any other write 403 NotAllowed.
//
// Every write adds a log entry of the record's kind ("schedule", "phonebook", "phonebookgroup")
// with the action "add", "mod" or "del" under the emulator's local day (today()).
//
// The groupware data file companies/<CODE>/groupware.json of the data folder seeds events and log
// entries at start (loadDataFiles; see README.md for its form). Answers are XML in the protocol
// namespace under a root "Result".
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace emu {

class FolderTree;

struct LogEntry {
    std::string type;      // "file", "schedule", "phonebook", "phonebookgroup", "folder", "callout", "callin"
    std::string act;       // "upload", "download", "del", "add", "mod", ...
    std::string name;      // the "Name" child
    std::string actTime;   // the "acttime" child (HTTP date)
    std::string kind;      // what "except" filters on: "get", "local", "binder", "chat" or ""
    std::string extraXml;  // further children, as markup
};

struct CallEntry {
    bool incoming = false;
    std::string time;  // "element1"
    std::string name;
    std::string number;
    std::string key;
    std::string user;  // whose call it is: "/LOG/CALL" lists it to this user only
};

// A record put in by a test or the data file, stored as if its author had written it (an
// "acttime" among its children is kept).
struct EventSeed {
    std::string author;    // user id
    std::string day;       // "yyyy/mm/dd"
    std::string half;      // "AM" or "PM"
    std::string children;  // the record's children, as the client writes them
};
struct RecordSeed {
    std::string author;
    std::string children;
};

class GroupwareRecords {
public:
    // Without a folder tree no department is known: a range-1 record is seen by its author only
    // and its "sharerangedetail" stays empty.
    GroupwareRecords(Server& server, StorageService& service);
    GroupwareRecords(Server& server, StorageService& service, FolderTree& tree);
    ~GroupwareRecords();
    GroupwareRecords(const GroupwareRecords&) = delete;
    GroupwareRecords& operator=(const GroupwareRecords&) = delete;

    // Reads companies/<CODE>/groupware.json of every company of the data folder that has one.
    // Throws std::runtime_error naming the file when one cannot be read or is not in the form.
    void loadDataFiles(const std::string& dataDir);
    // One company's data file (relative dates against today()).
    void loadDataFile(const std::string& companyCode, const std::string& file);

    // Test hooks. day: "yyyy/mm/dd". The add hooks answer the new keys.
    void addLogEntry(const std::string& companyCode, const std::string& day, LogEntry entry);
    void addCall(const std::string& companyCode, CallEntry call);
    std::string addEvent(const std::string& companyCode, EventSeed event);
    std::vector<std::string> addEvents(const std::string& companyCode, std::vector<EventSeed> events);
    std::string addContact(const std::string& companyCode, RecordSeed contact);
    std::vector<std::string> addContacts(const std::string& companyCode, std::vector<RecordSeed> contacts);
    std::string addGroup(const std::string& companyCode, RecordSeed group);
    std::vector<std::string> addGroups(const std::string& companyCode, std::vector<RecordSeed> groups);
    // The stored records: "<path without key>/<key>" of every event; the keys of contacts and groups.
    std::vector<std::string> eventPaths(const std::string& companyCode) const;
    std::vector<std::string> contactKeys(const std::string& companyCode) const;
    std::vector<std::string> groupKeys(const std::string& companyCode) const;
    // The stored children of a record (markup, without "isowner"), none when unknown.
    std::optional<std::string> eventXml(const std::string& companyCode, const std::string& path) const;
    std::optional<std::string> contactXml(const std::string& companyCode, const std::string& key) const;
    // The emulator's local day ("yyyy/mm/dd") under which writes are logged: the day a client on
    // the same machine asks for.
    static std::string today();
    // The local day `offset` days from today.
    static std::string localDay(int offset);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace emu
