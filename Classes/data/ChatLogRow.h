#pragma once
// The chat row of a listed message file, built one way for the chat search of the facade and for
// the message listings of the chat screens. Any thread; the record is changed (canEdit).

#include <memory>

class CalendarLogMemoInfo;
class fileInformation;

// Sets the record's canEdit to 1, then: log type 5; the text and the attachment path decoded
// from the name when it splits at its 36-character tag into exactly three pieces (else both
// unset); the display time "yyyy-MM-dd HH:mm:ss    <size text>" of its last-modified time in the
// Gregorian calendar and the device's time zone; size, key path, permission, author and a copy
// of the record (every value; the option dictionary shared), so that the row does not keep the
// listing's block of records alive.
std::shared_ptr<CalendarLogMemoInfo> chatLogRow(const std::shared_ptr<fileInformation>& record);
