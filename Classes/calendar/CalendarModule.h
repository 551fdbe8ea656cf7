#pragma once
// CalendarModule: installs the calendar's screens into the frame (the month page of the left
// column and what it opens). The program calls install() once before the application delegate
// starts; the calendar's tests call it in their set-up.

struct CalendarModule {
    static void install();
};
