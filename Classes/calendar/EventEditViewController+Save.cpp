// The event editor's toolbar: the validation, the change test, Cancel with its discard question,
// and Save (the overlays, where the event is stored, the form into the record, the upload, the
// answer's alert, and the record put back when the server did not take it).
#include <tuple>

#include "Classes/calendar/CalendarDayListTexts.h"
#include "Classes/calendar/EventEditViewController.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/CalendarPage.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"

namespace {

std::string saveIdOf(const std::shared_ptr<CompanionInfo>& user) {
    return user ? user->user_id().value_or("") : "";
}

std::vector<std::string> idsOf(const std::vector<std::shared_ptr<CompanionInfo>>& users) {
    std::vector<std::string> out;
    for (const auto& user : users) out.push_back(saveIdOf(user));
    return out;
}

// What a save writes into the record beyond saveEventInfo: kept to put it back.
struct SharingBackup {
    std::vector<std::shared_ptr<CompanionInfo>> companion;
    std::shared_ptr<CompanionInfo> substitute;
    std::int64_t shareRange = 0;
    std::optional<std::string> target1, target2, target3;
    std::int64_t shareedit = 0;

    static SharingBackup of(const CalendarEventInfo& e) {
        return {e.companion(), e.substitutionInfo(), e.shareRange(), e.shareTarget1(), e.shareTarget2(), e.shareTarget3(),
                e.shareedit()};
    }
    void restore(CalendarEventInfo& e) const {
        e.setCompanion(companion);
        e.setSubstitutionInfo(substitute);
        e.setShareRange(shareRange);
        e.setShareTarget1(target1);
        e.setShareTarget2(target2);
        e.setShareTarget3(target3);
        e.setShareedit(shareedit);
    }
};

}  // namespace

// ---------------------------------------------------------------- validation and change test

bool EventEditViewController::checkContents() {
    const char* refusal = nullptr;
    const auto begin = std::tie(beginyear, beginmonth, beginday, beginHour, beginMin);
    const auto end = std::tie(endyear, endmonth, endday, endHour, endMin);
    if (eventTextView->text().empty()) {
        refusal = "word_please_input_event_detail";
    } else if (!isAllday && !(end > begin)) {
        refusal = "word_please_set_time_after_start_time";
    } else if (isAllday && std::tie(endyear, endmonth, endday) < std::tie(beginyear, beginmonth, beginday)) {
        refusal = "message_please_set_end_day_after_start_day";
    } else if (shareRange->segControl()->selectedSegmentIndex() < 0) {
        refusal = "message_please_select_share_range";
    }
    if (!refusal) return true;
    AlertView::alertWithTitle(ns::localizedString("menu_file_edit"), ns::localizedString(refusal));
    return false;
}

bool EventEditViewController::isEventChanged() const {
    const CalendarEventInfo& e = *eventInfo;
    if (std::tie(beginyear, beginmonth, beginday) != std::make_tuple(e.startyear(), e.startmonth(), e.startday()) ||
        std::tie(endyear, endmonth, endday) != std::make_tuple(e.endyear(), e.endmonth(), e.endday()) ||
        std::tie(beginHour, endHour, beginMin, endMin) !=
            std::make_tuple(e.beginHour(), e.endHour(), e.beginMin(), e.endMin()))
        return true;
    if (isAllday != e.isAllday()) return true;
    if (shareRange->isPermission() != (e.editpermission() != 0)) return true;
    const auto detail = e.eventDetail();
    if (!detail || eventTextView->text() != *detail) return true;
    if (placeTextField->text() != singleLine(e.position().value_or(""))) return true;
    // Participants and substitute by content: the same users in the same order; an empty
    // substitute is none.
    if (idsOf(companionInfo) != idsOf(e.companion())) return true;
    if (saveIdOf(substitutionInfo) != saveIdOf(e.substitutionInfo())) return true;
    return shareRange->isShareRangeChanged();
}

// ---------------------------------------------------------------- Cancel

void EventEditViewController::releaseKeyboard() {
    if (eventTextView) eventTextView->resignFirstResponder();
    if (placeTextField) placeTextField->resignFirstResponder();
}

void EventEditViewController::cancelAction() {
    releaseKeyboard();
    if (!isEventChanged()) {
        closeEditor();
        return;
    }
    std::weak_ptr<EventEditViewController> weakSelf = ns::weakSelf<EventEditViewController>(this);
    AlertView::alertWithTitle(
        ns::localizedString("menu_file_edit"), ns::localizedString("word_question_destory_editing_schedule"),
        ns::localizedString("button_destory"),
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->alertViewTag(0, 0);
        },
        ns::localizedString("alert_cancel"), {});
}

void EventEditViewController::alertViewTag(std::int64_t, std::int64_t buttonIndex) {
    if (buttonIndex == 0) closeEditor();
}

void EventEditViewController::closeEditor() {
    if (eventIndex == -1) eventInfo = std::make_shared<CalendarEventInfo>();  // the new event goes with the form
    SafeModalViewControllerPresenter::dismiss(ns::weakSelf<ui::ViewController>(this).lock(), true);
}

// ---------------------------------------------------------------- Save

void EventEditViewController::saveEventInfo(const CalendarEventInfo& source, CalendarEventInfo& target) {
    target.setIsAllday(source.isAllday());
    target.setStartyear(source.startyear());
    target.setStartmonth(source.startmonth());
    target.setStartday(source.startday());
    target.setEndyear(source.endyear());
    target.setEndmonth(source.endmonth());
    target.setEndday(source.endday());
    target.setBeginHour(source.beginHour());
    target.setBeginMin(source.beginMin());
    target.setEndHour(source.endHour());
    target.setEndMin(source.endMin());
    target.setEventDetail(source.eventDetail());
    target.setPosition(source.position());
    target.setEditpermission(source.editpermission());
}

void EventEditViewController::didSaveEvent(const Day&, const Day&) {
    // Not under this editor's name: the editor may be gone by then.
    static const char refreshTarget = 0;
    ns::DelayedPerform::performAfter(&refreshTarget, "refreshAllCalendar", ns::Value(), 0.1, [] {
        if (auto page = CalendarPage::calView()) page->refreshAllCalendar();
    });
}

void EventEditViewController::saveAction() {
    releaseKeyboard();
    if (!checkContents()) return;

    // The main window's overlay is the one box of the save, with the close button that stops it;
    // taken down on every outcome.
    commonAppDelegate::showActivitor2(ns::localizedString("word_saving"));

    // Where the event is stored: an existing one where it was before this save.
    CalendarEventInfo& e = *eventInfo;
    const bool isNew = eventIndex == -1;
    const std::int64_t year = isNew ? beginyear : e.startyear();
    const std::int64_t month = isNew ? beginmonth : e.startmonth();
    const std::int64_t day = isNew ? beginday : e.startday();
    const bool morning = isNew ? (beginHour < 12 || allDayBtn->isOn()) : (e.beginHour() < 12 || e.isAllday());

    CalendarEventInfo backup;
    saveEventInfo(e, backup);
    const SharingBackup sharing = SharingBackup::of(e);

    e.setIsAllday(allDayBtn->isOn());
    e.setStartyear(beginyear);
    e.setStartmonth(beginmonth);
    e.setStartday(beginday);
    e.setEndyear(endyear);
    e.setEndmonth(endmonth);
    e.setEndday(endday);
    e.setBeginHour(beginHour);
    e.setBeginMin(beginMin);
    e.setEndHour(endHour);
    e.setEndMin(endMin);
    e.setEventDetail(eventTextView->text());
    e.setPosition(placeTextField->text());
    e.setCompanion(companionInfo);
    e.setSubstitutionInfo(substitutionInfo);
    if (e.canedit() == 0) e.setShareedit(1);
    shareRange->saveAuthInfo(e);
    e.setEditpermission(shareRange->permissionBtn()->isOn() ? 1 : 0);

    std::int64_t result = 0;
    if (isNew && newEventTarget.empty()) newEventTarget = OverlayWrite::draftTarget("/SCHEDULE/");
    const std::string target = isNew ? newEventTarget : CalendarDayListTexts::eventWriteTarget(e);
    const Day savedOn{year, month, day};
    const Day beginsOn{beginyear, beginmonth, beginday};
    auto weakEditor = ns::weakSelf<EventEditViewController>(this);
    auto showSaved = [weakEditor, isNew, savedOn, beginsOn] {
        auto self = weakEditor.lock();
        if (!self) return;
        if (isNew) {
            self->eventInfo = std::make_shared<CalendarEventInfo>();
            self->newEventTarget.clear();
        }
        self->didSaveEvent(savedOn, beginsOn);
        SafeModalViewControllerPresenter::dismiss(std::static_pointer_cast<ui::ViewController>(self), true);
    };
    auto readCalendar = [] {
        if (auto page = CalendarPage::calView()) page->refreshAllCalendar();
    };
    const bool done = OverlayWrite::here(
        [&] { result = StorageServiceLogic::uploadCalendarEvent(eventInfo, year, month, day, morning, isNew); },
        {.showMade = showSaved, .relist = readCalendar, .what = eventInfo ? eventInfo->eventDetail().value_or("") : std::string(),
         .targets = {target}});

    commonAppDelegate::hideActivitor();

    if (!done) {
        // Stopped by the overlay's Cancel: the editor stays open with what was typed until the
        // server's answer tells what became of the save (said then); the listed record shows what
        // it held, and the calendar is read again as the server has it now.
        saveEventInfo(backup, e);
        sharing.restore(e);
        readCalendar();
        return;
    }

    if (result == 1) {
        showSaved();
        return;
    }
    switch (result) {
    case 3:
        AlertView::alertWithTitle(ns::localizedString("Network Error"), ns::localizedString("Can't connect to network."));
        break;
    case 4:
        break;
    case 26:
        AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
        break;
    case 27:
        AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
        break;
    default:
        AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("update_event_failed"));
        break;
    }
    // The server did not take it: the listed record shows what it held before.
    saveEventInfo(backup, e);
    sharing.restore(e);
}
