#pragma once
// The call history's archive (CalendarDataManager::phoneOutArchivePath()): a keyed archive whose
// "kPhoneOutArrayKey" holds the calls as PhoneOutItem objects (PhoneOutItemCoding).

#include <memory>
#include <optional>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "platform/foundation/Value.h"

// The archive of the calls; nullopt when it could not be made.
std::optional<ns::Data> archivePhoneOutArray(const CalendarDataManager::PhoneOutList& calls);
// The calls of an archive; nullopt when it is damaged or holds no call list.
std::optional<CalendarDataManager::PhoneOutList> phoneOutArrayOfArchive(const ns::Data& data);
