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
//   GET    /LOG/CALL                           the call history as <Log> entries
//
// A stored record keeps the children of the body's root element as sent, its "keyid" set to the
// key the server gave it. Every write adds a log entry of the record's kind ("schedule",
// "phonebook", "phonebookgroup") with the action "add", "mod" or "del" for the day of the request
// (UTC). Answers are XML in the protocol namespace under a root "Result".
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/emulator/Server.h"
#include "tools/emulator/StorageService.h"

namespace emu {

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
};

class GroupwareRecords {
public:
    GroupwareRecords(Server& server, StorageService& service);
    ~GroupwareRecords();
    GroupwareRecords(const GroupwareRecords&) = delete;
    GroupwareRecords& operator=(const GroupwareRecords&) = delete;

    // Test hooks. day: "yyyy/mm/dd".
    void addLogEntry(const std::string& companyCode, const std::string& day, LogEntry entry);
    void addCall(const std::string& companyCode, CallEntry call);
    // The stored records: "<path without key>/<key>" of every event; the keys of contacts and groups.
    std::vector<std::string> eventPaths(const std::string& companyCode) const;
    std::vector<std::string> contactKeys(const std::string& companyCode) const;
    std::vector<std::string> groupKeys(const std::string& companyCode) const;
    // The stored children of a record (markup), none when unknown.
    std::optional<std::string> eventXml(const std::string& companyCode, const std::string& path) const;
    std::optional<std::string> contactXml(const std::string& companyCode, const std::string& key) const;
    // Today's day text ("yyyy/mm/dd", UTC) under which writes are logged.
    static std::string today();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace emu
