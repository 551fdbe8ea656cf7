#pragma once
// The log fields of a CalendarLogInfo read from its element's children found in one walk, for
// CalendarLogInfo's reader and for subclasses that read their own fields from the same walk
// (their name table holds calendarLogChildNames() and their own names). Not a public API of the
// data layer's screens.

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/RecordChildren.h"

// The children the log fields come from.
const RecordChildNames& calendarLogChildNames();
// What CalendarLogInfo::xmlElement2Entity reads of the log fields, from `children`.
void readCalendarLogFields(CalendarLogInfo& row, const RecordChildren& children);
