/*
 * Turns one calendar event into a row of the week list, with columns for time, owner, captioned
 * details, writer's note and menu button, parted by thin lines. The static text functions derive
 * the strings from the record and, for the time, from the day the row stands under.
 * folderListCellFromTableView takes a reused or new cell, empties it and fills it with newly made
 * views. What add() records in filled_ is what clear() removes at the next fill, so the two have
 * to be used together. A tap on the menu button goes to the weakly held target.
 */
#include "Classes/calendar/NCEventListCell.h"

#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

// std::int64_t is long on some platforms and long long on others; the cast gives the localized
// formats one argument type.
long asLong(std::int64_t v) { return static_cast<long>(v); }

std::string allDayText() { return ns::format("%@  %@", ns::localizedString("word_over_date"), std::string()); }

std::shared_ptr<ui::Label> makeLabel(const cg::Rect& frame, const ui::Font& font, int tag) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(VHCommonUI::dynamicBlackColor());
    label->setTag(tag);
    return label;
}

std::shared_ptr<ui::View> makeLine(const cg::Rect& frame, const ui::Color& color) {
    auto line = std::make_shared<ui::View>(frame);
    line->setBackgroundColor(color);
    return line;
}

// The substitute's name, when the event has a substitute with a name.
std::optional<std::string> substituteName(const CalendarEventInfo& event) {
    auto substitute = event.substitutionInfo();
    if (!substitute) return std::nullopt;
    auto name = substitute->user_nm();
    if (!name || name->empty()) return std::nullopt;
    return name;
}

}  // namespace

NCEventListCell::NCEventListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

bool NCEventListCell::isSameDay(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b) {
    return NewCalendarDataManager::isSameDay(a, b);
}

// An event over several days reads differently on each of its rows. From 10 March 22:00 to 12
// March 06:00, the row of the 10th gets event_starts with 22 and 0, the 11th the all-day text, and
// the 12th event_ends with 6 and 0.
std::string NCEventListCell::timeText(const CalendarEventInfo& e, ns::Date rowDay) {
    if (e.isAllday()) return allDayText();
    const auto start = NewCalendarDataManager::dateWithYear(e.startyear(), e.startmonth(), e.startday());
    const auto end = NewCalendarDataManager::dateWithYear(e.endyear(), e.endmonth(), e.endday());
    // Both dates are built from year, month and day alone, so equal seconds mean the same day.
    // This test has to come before the row-day tests, or a one-day event would match its start day
    // and show no end time.
    if (start && end && start->secondsSince1970 == end->secondsSince1970)
        return ns::format(ns::localizedString("event_a_day"), asLong(e.beginHour()), asLong(e.beginMin()),
                          asLong(e.endHour()), asLong(e.endMin()));
    if (isSameDay(rowDay, start))
        return ns::format(ns::localizedString("event_starts"), asLong(e.beginHour()), asLong(e.beginMin()));
    if (isSameDay(rowDay, end))
        return ns::format(ns::localizedString("event_ends"), asLong(e.endHour()), asLong(e.endMin()));
    // Reached on the days between start and end, and also when neither date matches the row's day.
    return allDayText();
}

// A named substitute takes the author's place in this column; writerNote then carries the author's
// name. Both ask substituteName, so the two columns cannot disagree about which case applies.
std::string NCEventListCell::ownerText(const CalendarEventInfo& e) {
    if (auto name = substituteName(e)) return *name;
    return e.authorname().value_or("");
}

std::string NCEventListCell::participantsText(const CalendarEventInfo& e) {
    std::string out;
    // Null entries are skipped, and the separator waits until there is text before it: A and B
    // give "A, B", and no participants give an empty string.
    for (const auto& user : e.companion()) {
        if (!user) continue;
        if (!out.empty()) out += ", ";
        out += user->user_nm().value_or("");
    }
    return out;
}

std::string NCEventListCell::writerNote(const CalendarEventInfo& e) {
    // The name is left empty when no named substitute exists, since the owner column shows the
    // author already; the caption itself stays.
    const std::string writer = substituteName(e) ? e.authorname().value_or("") : std::string();
    return ns::format("%@%@", ns::localizedString("nc_word_substitution_is"), writer);
}

void NCEventListCell::clear() {
    // Takes away just the views recorded by add(), so anything else in the content view stays.
    for (const auto& view : filled_) view->removeFromSuperview();
    filled_.clear();
}

void NCEventListCell::add(const std::shared_ptr<ui::View>& view) {
    contentView()->addSubview(view);
    // A view put into the content view without this record would survive reuse and show through
    // the next event's row.
    filled_.push_back(view);
}

std::shared_ptr<NCEventListCell> NCEventListCell::folderListCellFromTableView(
    ui::TableView* table, const std::shared_ptr<CalendarEventInfo>& item, ns::Date headerDate, std::int64_t n,
    const std::weak_ptr<NCEventListCellTarget>& target) {
    if (!table || !item) return nullptr;
    auto cell = std::dynamic_pointer_cast<NCEventListCell>(table->dequeueReusableCellWithIdentifier(kReuseIdentifier));
    // The cast is null when the table has no cell to reuse or hands back another class; a new cell
    // is made in both cases.
    if (!cell) cell = std::make_shared<NCEventListCell>(kReuseIdentifier);
    cell->clear();
    const CalendarEventInfo& e = *item;
    const ui::Color split = VHCommonUI::getSplitLineColor();
    const ui::Font timeFont = ui::Font::systemFont(14);
    const ui::Font textFont = ui::Font::systemFont(15);

    auto time = makeLabel(cg::Rect(4, 2, 52, 60), timeFont, kTimeTag);
    time->setNumberOfLines(2);
    time->setTextColor(split);
    time->setText(timeText(e, headerDate));
    // Set on every fill, because a reused cell may still carry the colour of today's row or of
    // another day's.
    cell->setBackgroundColor(isSameDay(headerDate, ns::Date::now()) ? VHCommonUI::getTodayCellBgColor()
                                                                      : VHCommonUI::getOtherDayCellBgColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);

    auto owner = makeLabel(cg::Rect(58, 2, 100, 60), textFont, kOwnerTag);
    owner->setNumberOfLines(2);
    owner->setText(ownerText(e));

    // Captions are right-aligned and end at x 240; the values start at 242 and end at 520, just
    // short of the dividing line at 522.
    auto caption = [&](double y, int tag, const std::string& text) {
        auto label = makeLabel(cg::Rect(160, y, 80, 20), textFont, tag);
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setText(text);
        return label;
    };
    // The values stand beside their captions, up to the writer's note.
    auto value = [&](double y, int tag, const ui::Font& font, const std::string& text) {
        auto label = makeLabel(cg::Rect(242, y, 278, 20), font, tag);
        label->setText(text);
        return label;
    };
    auto titleCaption = caption(0, kTitleCaptionTag, ns::format("%@：", ns::localizedString("word_event")));
    auto title = value(0, kTitleTag, textFont, e.eventDetail().value_or(""));
    auto placeCaption = caption(20, kPlaceCaptionTag, ns::format("%@：", ns::localizedString("word_location")));
    auto place = value(20, kPlaceTag, timeFont, e.position().value_or(""));
    auto participantsCaption = caption(40, kParticipantsCaptionTag, ns::localizedString("field_companion"));
    // This caption gets no added colon, unlike the two above. If it is wider than its 80 points,
    // the cut falls in the middle, so its last characters stay visible.
    participantsCaption->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    auto participants = value(40, kParticipantsTag, timeFont, participantsText(e));

    auto note = makeLabel(cg::Rect(524, 0, 130, 60), ui::Font::systemFont(13), kWriterNoteTag);
    note->setNumberOfLines(2);
    note->setText(writerNote(e));

    auto menu = ui::Button::make(ui::ButtonType::Custom);
    menu->setFrame(cg::Rect(662, 10, 32, 40));
    menu->setImage(ui::Image::named("ic_menu_group"), ui::ControlStates::Normal);
    // The receiver is handed nothing but the button, so the tag is what tells it which row was
    // tapped: n = 3 gives kMenuTagBase + 3.
    menu->setTag(static_cast<int>(kMenuTagBase + n));
    // The button keeps its own action; a strong reference inside that action would be a cycle that
    // keeps the button alive after clear() has removed it.
    std::weak_ptr<ui::Button> weakMenu = menu;
    menu->addTarget(
        cell.get(),
        [target, weakMenu](ui::Control&, ui::Event*) {
            auto receiver = target.lock();
            auto button = weakMenu.lock();
            if (receiver && button) receiver->showCellMenu(*button);
        },
        ui::ControlEvent::TouchUpInside, "showCellMenu:");

    cell->add(time);
    cell->add(makeLine(cg::Rect(56, 3, 1, 54), split));
    cell->add(owner);
    cell->add(makeLine(cg::Rect(158, 3, 1, 54), split));
    for (const auto& view : {titleCaption, title, placeCaption, place, participantsCaption, participants})
        cell->add(view);
    cell->add(makeLine(cg::Rect(522, 3, 1, 54), split));
    cell->add(note);
    cell->add(makeLine(cg::Rect(656, 3, 1, 54), split));
    cell->add(menu);
    // Added last, so it lies above the other views. At 59.5 plus 0.5 it ends at 60, level with the
    // bottom of the participants line (40 + 20).
    cell->add(makeLine(cg::Rect(0, 59.5, 704, 0.5), ui::Color::lightGray()));
    return cell;
}
