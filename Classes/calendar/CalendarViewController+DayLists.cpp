// The month page's day lists: the list menu, the loads, the rows, row taps, the option menu of an
// event row and the delete.
#include <algorithm>

#include "Classes/frame/VHFolderListCell.h"
#include "Classes/calendar/CalendarDayListTexts.h"
#include "Classes/calendar/EventDeleteQuestion.h"
#include "Classes/calendar/CalendarViewController.h"
#include "Classes/calendar/VHCalendarEventListCell.h"
#include "Classes/calendar/VHCalendarLogListCell.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SheetView.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"

namespace {

constexpr std::int64_t kResultSuccess = 1;
constexpr std::int64_t kResultNetworkUnreachable = 3;
constexpr std::int64_t kResultCancelled = 4;
constexpr std::int64_t kResultNotFound = 9;
constexpr std::int64_t kFavouriteShortcut = 21;
constexpr std::int64_t kActionDelete = 3;

// Can be null, so the callers test it before use.
std::shared_ptr<CalendarDataManager> manager() {
    return commonAppDelegate::calDataManger();
}

bool calendarOff() {
    auto record = commonAppDelegate::configDefine();
    // Without a configuration record the calendar counts as switched on.
    return record && record->disableCalendar() != 0;
}

bool newCalendarEnabled() {
    auto config = commonAppDelegate::config();
    return config && config->enableNewCalendar();
}

// The log types that get a row; refreshData leaves out entries of any other type.
bool shownInLog(std::int64_t logType) {
    switch (logType) {
        case 0:
        case 1:
        case 15:
        case 17:
        case 18:
        case 19:
        case 20:
            return true;
        default:
            return false;
    }
}

template <class List, class Item>
std::optional<std::int64_t> positionIn(const List& list, const std::shared_ptr<Item>& item) {
    // Items are compared by address, not by content: an equal object from a newer load is not
    // found. A null item has no position, even if the list holds a null.
    if (!item) return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == item.get()) return static_cast<std::int64_t>(i);
    }
    return std::nullopt;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// ---------------------------------------------------------------- the list menu

std::vector<std::string> CalendarViewController::eventLogDataArray() const {
    // The order matters, because didSelectRowWithMenuTitle turns the position in this list into
    // the list kind. A title added or moved here needs the same change there.
    std::vector<std::string> titles{ns::localizedString("button_plan")};
    if (newCalendarEnabled()) titles.push_back(ns::localizedString("week_view"));
    for (const char* key : {"button_log", "button_photo", "button_memo", "button_recorder_calendar"})
        titles.push_back(ns::localizedString(key));
    return titles;
}

void CalendarViewController::clickEventLogBtn() {
    const auto titles = eventLogDataArray();
    auto menu = std::make_shared<VHTableViewController>();
    menu->setDele(ns::weakSelf<VHTableViewControllerDelete>(this));
    menu->setDataArray(titles);
    // The popover is sized to its rows, 44 points each: 264 points for six titles, 220 when the
    // week view is not offered.
    const cg::Size size(200, 44.0 * static_cast<double>(titles.size()));
    menu->setPreferredContentSize(size);
    menu->setTableViewSize(size);
    menu->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    if (auto popover = menu->popoverPresentationController()) {
        popover->setSourceView(eventLogBtn);
        popover->setSourceRect(eventLogBtn->bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    presentViewController(menu, true);
}

void CalendarViewController::didSelectRowWithMenuTitle(const std::optional<std::string>&, std::int64_t indexRow) {
    const bool weekOffered = newCalendarEnabled();
    // The week view is a screen of its own, so eventLogIndex and the label keep the list that was
    // shown before.
    if (weekOffered && indexRow == 1) {
        ns::dispatch::mainAsync(ns::weakly(this, [](CalendarViewController& self) { self.showWeekEventList(); }));
        return;
    }
    // The kinds count the week view even when the menu lacks it, so later rows move up by one.
    // Without the week view, row 1 is the log and becomes 1 + 1 = 2, kLog; with it, row 2 already
    // is kLog.
    eventLogIndex = indexRow + (!weekOffered && indexRow >= 1 ? 1 : 0);
    const auto titles = eventLogDataArray();
    if (indexRow >= 0 && indexRow < static_cast<std::int64_t>(titles.size()) && eventLogLabel)
        eventLogLabel->setText(titles[static_cast<std::size_t>(indexRow)]);
    ns::dispatch::mainAsync(ns::weakly(this, [](CalendarViewController& self) { self.toggleEventLog(); }));
}

// ---------------------------------------------------------------- loading the lists

void CalendarViewController::toggleEventLog() {
    auto m = manager();
    if (!m) return;
    switch (eventLogIndex) {
        case CalendarDayListTexts::kEvents:
            refreshEventListBackGroud();
            break;
        case CalendarDayListTexts::kWeek:
            showWeekEventList();
            break;
        case CalendarDayListTexts::kLog:
            // The log is handed over through this callback, so the rows are rebuilt there and not
            // right after the call.
            m->refreshLogList(ns::weakly(this, [](CalendarViewController& self) {
                self.refreshData();
                self.refreshView();
            }));
            break;
        case CalendarDayListTexts::kPhotos:
        case CalendarDayListTexts::kMemos:
        case CalendarDayListTexts::kRecordings:
            // The folder of the manager's current day. The path is kept in currPath, and the rows
            // are rebuilt from the manager's file list straight after the call.
            currPath = CalendarDayListTexts::dayFolder(eventLogIndex, m->currentYear(), m->currentMonth(),
                                                       m->currentDay())
                           .value_or(std::string());
            m->refreshFileList(currPath);
            refreshData();
            refreshView();
            break;
        default:
            break;
    }
}

// Reads the current day's events in three steps: the overlay and a load number on the main thread,
// the read on the serial queue, and the result back on the main thread, where the manager's list,
// the alert and the rows are updated. Nothing happens while the calendar is switched off.
void CalendarViewController::refreshEventListBackGroud() {
    if (calendarOff()) return;
    // The overlay's Cancel ends the read; the day's list then stays as it was.
    auto wait = OverlayWait::start();
    if (!eventQueue_) eventQueue_ = ns::dispatch::makeSerialQueue("calendar.day-events");
    // One load at a time, in the order started; only the latest one's answer is applied.
    const std::uint64_t generation = ++eventLoadGeneration_;
    // Both are held weakly, so a slow read keeps neither the page nor the manager alive while it
    // waits in the queue.
    std::weak_ptr<CalendarViewController> weakSelf = ns::weakSelf(this);
    std::weak_ptr<CalendarDataManager> weakManager = manager();
    eventQueue_->async([weakSelf, weakManager, generation, wait] {
        auto m = weakManager.lock();
        auto events = std::make_shared<CalendarDataManager::EventList>();
        std::string day;
        // Starts as cancelled, so a load that never reads, because the manager is gone or Cancel
        // came while it was queued, ends without an alert.
        std::int64_t result = kResultCancelled;
        if (m && !wait->cancelled()) {
            // Ties the request made in this block to the overlay's Cancel; the scope has to stay
            // alive for the whole read.
            RequestCancelScope scope(wait->cancel());
            result = m->readEventList(day, *events);
        }
        // The strong reference is given up before the hop to the main thread, which locks the weak
        // one again.
        m.reset();
        ns::dispatch::mainAsync([weakSelf, weakManager, generation, wait, events, day, result] {
            // Called before the early return, so that the overlay of an outdated load is finished
            // too. A false result means that the user cancelled.
            const bool taken = wait->finish();
            auto self = weakSelf.lock();
            if (!self || generation != self->eventLoadGeneration_) return;
            // Cancelled, nothing read is taken: the list stays, unless it is of another day.
            auto m = weakManager.lock();
            // The day is filled in by the read. It is still empty if no read took place, and then
            // the manager's list is not touched.
            if (m && !day.empty()) {
                m->setEventList(day, taken ? result : kResultCancelled,
                                taken ? std::move(*events) : CalendarDataManager::EventList());
            }
            // The rows are rebuilt even after Cancel, because setEventList may have changed the
            // manager's list; no alert follows, as the user ended the read.
            if (!taken) {
                self->refreshData();
                self->refreshView();
                return;
            }
            // No network and an unreachable server each have their own text. Of the other results,
            // success, cancelled and not found stay silent. In every case the rows are rebuilt
            // below.
            if (result == kResultNetworkUnreachable) {
                AlertView::alertWithTitle(ns::localizedString("Network Error"),
                                          ns::localizedString("Can't connect to network."));
            } else if (result == CloudServiceResult::kCannotConnect) {
                AlertView::alertWithTitle(ns::localizedString("Network Error"),
                                          ns::localizedString("message_server_unreachable"));
            } else if (result != kResultSuccess && result != kResultCancelled && result != kResultNotFound) {
                AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_event_failed"));
            }
            self->refreshData();
            self->refreshView();
        });
    });
}

void CalendarViewController::refreshData() {
    // Cleared before the manager is looked up, so without a manager the table is empty and shows
    // no rows of an earlier list.
    dataArray.clear();
    auto m = manager();
    if (!m) return;
    switch (eventLogIndex) {
        case CalendarDayListTexts::kEvents:
            // A row fills one of two fields: record for events and log entries, file for the
            // folder lists. The other one is null, and the readers below rely on that.
            for (const auto& event : m->eventListArray()) dataArray.push_back({event, nullptr});
            break;
        case CalendarDayListTexts::kLog:
            for (const auto& entry : m->logListArray()) {
                if (entry && shownInLog(entry->logType())) dataArray.push_back({entry, nullptr});
            }
            break;
        case CalendarDayListTexts::kPhotos:
        case CalendarDayListTexts::kMemos:
        case CalendarDayListTexts::kRecordings:
            for (const auto& file : m->fileArray()) dataArray.push_back({nullptr, file});
            break;
        default:
            break;
    }
}

void CalendarViewController::refreshView() {
    if (tableView) tableView->reloadData();
}

// ---------------------------------------------------------------- the table

long CalendarViewController::numberOfSectionsInTableView(ui::TableView&) {
    return 1;
}

long CalendarViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(dataArray.size());
}

std::optional<double> CalendarViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    if (eventLogIndex == CalendarDayListTexts::kEvents) return 60.0;
    if (eventLogIndex >= 1 && eventLogIndex <= 5) return 80.0;
    return 60.0;
}

std::shared_ptr<ui::TableViewCell> CalendarViewController::emptyFileRow(ui::TableView& table) {
    return VHFolderListCell::folderListCellFromTableView(table, nullptr, nullptr);
}

std::shared_ptr<ui::TableViewCell> CalendarViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                 const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row beyond the list gives a null entry instead of a read past the end. A negative row
    // turns into a huge unsigned number and fails the same test.
    const DayListRow* entry = row < dataArray.size() ? &dataArray[row] : nullptr;
    switch (eventLogIndex) {
        case CalendarDayListTexts::kPhotos:
        case CalendarDayListTexts::kMemos:
        case CalendarDayListTexts::kRecordings:
            return VHFolderListCell::folderListCellFromTableView(table, entry ? entry->file : nullptr, nullptr);
        case CalendarDayListTexts::kEvents: {
            auto event = entry ? std::dynamic_pointer_cast<CalendarEventInfo>(entry->record) : nullptr;
            // The record is held by its base type, so the cast can fail; such a row becomes an
            // empty one.
            if (!event) return emptyFileRow(table);
            std::weak_ptr<CalendarViewController> weakSelf = ns::weakSelf(this);
            return VHCalendarEventListCell::folderListCellFromTableView(
                &table, CalendarDayListTexts::eventTopLine(*event), CalendarDayListTexts::eventMiddleLine(*event),
                event->eventDetail().value_or(std::string()), event->accessType(), event->shareRange(),
                event->editpermission(), this,
                [weakSelf](ui::Button& sender) {
                    if (auto self = weakSelf.lock()) self->optionClick(sender);
                },
                indexPath.row);
        }
        case CalendarDayListTexts::kLog: {
            if (!entry) return VHCalendarLogListCell::folderListCellFromTableView(&table, "", "", nullptr, "");
            if (!entry->record) return emptyFileRow(table);
            const auto texts = CalendarDayListTexts::logRow(*entry->record);
            return VHCalendarLogListCell::folderListCellFromTableView(
                &table, texts.second, texts.first, texts.icon ? ui::Image::named(*texts.icon) : nullptr, texts.third);
        }
        default:
            return emptyFileRow(table);
    }
}

// Finds the event of a table row and its position in the manager's own list, which is what
// setCurrentEventIndex needs. It returns null, and leaves position unchanged, if the row is out of
// range, holds no event or shows an event that the manager no longer lists.
std::shared_ptr<CalendarEventInfo> CalendarViewController::listedEvent(std::int64_t row, std::int64_t* position) const {
    auto m = manager();
    if (!m || row < 0 || row >= static_cast<std::int64_t>(dataArray.size())) return nullptr;
    auto event = std::dynamic_pointer_cast<CalendarEventInfo>(dataArray[static_cast<std::size_t>(row)].record);
    const auto at = positionIn(m->eventListArray(), event);
    if (!at) return nullptr;
    if (position) *position = *at;
    return event;
}

void CalendarViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto m = manager();
    if (!m) return;
    const std::int64_t row = indexPath.row;
    const DayListRow* entry =
        row >= 0 && row < static_cast<std::int64_t>(dataArray.size()) ? &dataArray[static_cast<std::size_t>(row)] : nullptr;
    switch (eventLogIndex) {
        case CalendarDayListTexts::kEvents: {
            ns::NotificationCenter::defaultCenter().post(kHideEventListViewNotification, nullptr);
            std::int64_t position = 0;
            // A row left over from an older list opens nothing, although the notification above
            // has already gone out.
            if (!listedEvent(row, &position)) return;
            // The index is set before the editor is presented, so that it is in place when the
            // editor opens.
            m->setCurrentEventIndex(position);
            presentEditor(1);
            break;
        }
        case CalendarDayListTexts::kLog: {
            m->setCurrentLogIndex(row);
            auto record = entry ? entry->record : nullptr;
            if (!record || !positionIn(m->logListArray(), record)) return;
            // Only file entries can be opened, and not one that records a deletion.
            if (record->logType() != CalendarLogInfo::kLogTypeFile || record->actType() == kActionDelete) return;
            // A log entry is not a file object, so one is built from its fields for documentEdit.
            auto info = std::make_shared<fileInformation>();
            const std::string name = record->fileName().value_or(std::string());
            info->setUk(record->resourcename());
            info->setDisplayName(name);
            // A negative size is raised to 0 before the cast; -1 would otherwise become the
            // largest 64-bit number.
            info->setFileSize(static_cast<std::uint64_t>(std::max<std::int64_t>(record->fileSize(), 0)));
            info->setTimestamp(record->timestamp());
            info->setFileExt(StorageServiceLogic::getFileTypeByFileName(name));
            info->setOwner(record->author());
            currentFileInfo = info;
            // A shortcut to a folder, such as "plans.folder.fvrt", is not opened as a document.
            // The type alone does not tell, so the ending is checked as well.
            if (info->fileExt() == kFavouriteShortcut && endsWith(name, ".folder.fvrt")) return;
            documentEdit();
            break;
        }
        case CalendarDayListTexts::kPhotos:
        case CalendarDayListTexts::kMemos:
        case CalendarDayListTexts::kRecordings: {
            auto file = entry ? entry->file : nullptr;
            // The file must still be in the manager's list, as with events and log entries.
            if (!file || !positionIn(m->fileArray(), file)) return;
            currentFileInfo = file;
            documentEdit();
            break;
        }
        default:
            break;
    }
}

void CalendarViewController::documentEdit() {
    if (!currentFileInfo) return;
    auto options = std::make_shared<StorageServiceLogic::OpenFileOptions>();
    // Marks the open as coming from the calendar. It is set for log files and for the photo, memo
    // and recording lists alike, as they all open through here.
    options->set("willOpenCalendarLogFile", "1");
    StorageServiceLogic::openFile(currentFileInfo, options, true, nullptr);
}

// ---------------------------------------------------------------- the option menu and the delete

void CalendarViewController::optionClick(ui::Button& sender) {
    if (eventLogIndex != CalendarDayListTexts::kEvents) return;
    optionClickEvent(sender.tag(), sender);
}

void CalendarViewController::optionClickEvent(std::int64_t row, ui::Button&) {
    auto m = manager();
    if (!m) return;
    std::int64_t position = 0;
    auto event = listedEvent(row, &position);
    // Cleared before the check, so a tap on an outdated row can't leave an earlier event behind
    // for the delete to find.
    optionEvent_.reset();
    if (!event) return;
    m->setCurrentEventIndex(position);
    // Remembered next to the index: alertViewTag deletes only if both still lead to the same
    // event.
    optionEvent_ = event;
    const bool off = calendarOff();
    std::weak_ptr<CalendarViewController> weakSelf = ns::weakSelf(this);
    // Makes the handler for one menu entry. It passes a fixed index to actionSheetTag, so the
    // meaning of an entry does not depend on its place in the menu, and it holds the page weakly.
    auto report = [weakSelf](std::int64_t index) {
        return [weakSelf, index] {
            if (auto self = weakSelf.lock()) self->actionSheetTag(kOptionSheetTag, index);
        };
    };
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    // Access type 3 or a switched-off calendar offers viewing in place of editing. The indexes 0
    // and 1 differ, but actionSheetTag opens the editor in the same way for both.
    if (event->accessType() == 3 || off) {
        titles.push_back(ns::localizedString("menu_file_show"));
        blocks.push_back(report(0));
    } else {
        titles.push_back(ns::localizedString("menu_file_edit"));
        blocks.push_back(report(1));
    }
    // Delete is decided apart from view or edit: an event of access type 3 still offers it if
    // canedit is not 0. A switched-off calendar never does.
    if (event->canedit() != 0 && !off) {
        titles.push_back(ns::localizedString("menu_file_delete"));
        blocks.push_back(report(2));
    }
    // titles and blocks must stay the same length and order, one handler per title. Cancel reports
    // -1, which actionSheetTag ignores.
    SheetView::sheetWithTitle(event->eventDetail(), std::nullopt, titles, blocks,
                              ns::localizedString("button_cancel_japanese"), report(-1));
}

void CalendarViewController::actionSheetTag(std::int64_t tag, std::int64_t index) {
    if (tag != kOptionSheetTag) return;
    if (index == 0 || index == 1) {
        ns::dispatch::mainAsync(ns::weakly(this, [](CalendarViewController& self) {
            ns::NotificationCenter::defaultCenter().post(kHideEventListViewNotification, nullptr);
            self.presentEditor(2);
        }));
    } else if (index == 2) {
        // Nothing is deleted yet; this only asks. The deletion itself is in alertViewTag, which
        // acts on this tag with index 0.
        askEventDelete(std::weak_ptr<CalendarViewController>(ns::weakSelf<CalendarViewController>(this)), kDeleteQuestionTag);
    }
}

void CalendarViewController::alertViewTag(std::int64_t tag, std::int64_t index) {
    if (tag != kDeleteQuestionTag || index != 0) return;
    auto m = manager();
    if (!m) return;
    // A copy of the list, so the event looked up below comes from one fixed state.
    const auto list = m->eventListArray();
    const std::int64_t at = m->currentEventIndex();
    // The index may be out of date by the time the question is answered, so it is checked against
    // the present list.
    auto event = at >= 0 && at < static_cast<std::int64_t>(list.size()) ? list[static_cast<std::size_t>(at)] : nullptr;
    // Only the event whose menu was opened, while the list still holds it.
    auto chosen = optionEvent_.lock();
    // If the list was loaded again while the question was open, the objects differ and nothing is
    // deleted, even if the index is still in range. An event without a valid key has no path and
    // ends here too.
    const auto path = event && event == chosen ? CalendarDayListTexts::eventDeletePath(*event) : std::nullopt;
    if (!path) return;
    // Stopped by the overlay's Cancel, it is said; either way the calendar is read again.
    std::weak_ptr<CalendarViewController> weakCalendar = std::static_pointer_cast<CalendarViewController>(sharedController());
    (void)OverlayWrite::here([&] { StorageServiceLogic::deleteFile(*path); },
                             {.relist = [weakCalendar] {
                                  if (auto self = weakCalendar.lock()) self->refreshAllCalendar();
                              },
                              .targets = {CalendarDayListTexts::eventWriteTarget(*event)}});
    refreshAllCalendar();
}
