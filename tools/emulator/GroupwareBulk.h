#pragma once
// Generated groupware records in bulk, for tests and benchmarks that need many of them (the
// phone book of 10,000 contacts, a month of hundreds of events): records with every child the
// client reads, varied the way real data varies, and the same for the same arguments.
//
//   contacts: names "<surname> <n>"; readings that go round the ten kana rows (several first
//             kana per row), Latin readings in both cases and empty ones; one to three phone
//             numbers and mail addresses, a postal address, an https address, a company; every
//             contact but each seventh in one of the given groups (in turn).
//   groups:   "Group <n>", share range 0.
//   events:   of one day, timed at every hour of the day with every tenth all day; or spread
//             over the days of a month. Titles "Event <n>", places "Room <n>". Share range 0.
//
// The seeds go into GroupwareRecords through its add hooks (addContacts, addGroups, addEvents),
// or all at once through seedBulkPhoneBook. Any thread; pure except seedBulkPhoneBook.
#include <cstddef>
#include <string>
#include <vector>

#include "tools/emulator/GroupwareRecords.h"

namespace emu {

std::vector<RecordSeed> bulkContacts(const std::string& author, std::size_t count,
                                     const std::vector<std::string>& groupKeys = {});
std::vector<RecordSeed> bulkGroups(const std::string& author, std::size_t count);
// `count` events of one day; day: "yyyy/mm/dd".
std::vector<EventSeed> bulkDayEvents(const std::string& author, const std::string& day, std::size_t count);
// `count` events spread evenly over the days of a month (days 1 to `daysInMonth`).
std::vector<EventSeed> bulkMonthEvents(const std::string& author, int year, int month, int daysInMonth,
                                       std::size_t count);

// Stores `groups` groups and `contacts` contacts of the author in the company; answers the
// contacts' keys.
std::vector<std::string> seedBulkPhoneBook(GroupwareRecords& records, const std::string& companyCode,
                                           const std::string& author, std::size_t contacts, std::size_t groups);

}  // namespace emu
