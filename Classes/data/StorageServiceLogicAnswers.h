#pragma once
// The answer steps of the facade's groupware reads and lock request, on bytes at hand: what the
// reads of StorageServiceLogic do with a server's answer once it has arrived (the reads call
// these; the fuzz targets feed them directly).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/xml/XmlDocument.h"

class CalendarEventInfo;
class CalendarLogInfo;
class FileLockError;
class NetPrintInfo;
class PhoneOutItem;

namespace storageanswers {

// The lock holder of a lock conflict's answer; null when the answer is not XML or names no code.
std::shared_ptr<FileLockError> lockErrorOfAnswer(const std::optional<std::string>& answer);
// The registrations of a net-print answer, appended: 1; 2 (adding nothing) for an answer that is
// no XML, or that names a "faultString", whose text then goes to fault.
std::int64_t netPrintListOfAnswer(const ns::Data& answer, const std::string& protocolNamespace,
                                  std::vector<std::shared_ptr<NetPrintInfo>>& list, std::optional<std::string>& fault);
// One "Event" element of a day's answer: the event with its substitute and participants.
std::shared_ptr<CalendarEventInfo> eventOfElement(ns::XmlNode element);
// One "Log" element of the operation log: the row of the class its "Type" names (null for a type
// the log does not show), its timestamp cleared.
std::shared_ptr<CalendarLogInfo> logRowOfElement(ns::XmlNode element);
// One "Log" element of the call list: "callin" entries get logType 19, others 20.
std::shared_ptr<PhoneOutItem> callOfElement(ns::XmlNode element);

}  // namespace storageanswers
