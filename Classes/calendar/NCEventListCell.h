#pragma once
// NCEventListCell: the row of one schedule event in a day section of the week event list, 60
// points high. Left to right: the event's time on the section's day, the owner's name, three
// captioned lines (title, place, participants), the writer's note of an event entered for a
// substitute owner, and the menu button. The row's content views are built anew on every use,
// so that a reused row shows nothing of its previous event.
//
// The texts are pure functions (timeText, ownerText, participantsText, writerNote) so the week
// list's rules can be checked apart from any view.
//
// Main thread only. Rows are held by their table; the menu button's target weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/scrolling/TableViewCell.h"

class CalendarEventInfo;
namespace ui {
class Button;
class TableView;
}  // namespace ui

// Receives the row's menu button (the week list).
class NCEventListCellTarget {
public:
    virtual ~NCEventListCellTarget() = default;
    virtual void showCellMenu(ui::Button& sender) = 0;
};

class NCEventListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "NCEventListCell";
    static constexpr double kRowHeight = 60;
    static constexpr int kTimeTag = 1000;
    static constexpr int kOwnerTag = 2000;
    static constexpr int kTitleCaptionTag = 3000;
    static constexpr int kTitleTag = 4000;
    static constexpr int kPlaceCaptionTag = 5000;
    static constexpr int kPlaceTag = 6000;
    static constexpr int kParticipantsCaptionTag = 7000;
    static constexpr int kParticipantsTag = 8000;
    static constexpr int kWriterNoteTag = 9000;
    static constexpr int kMenuTagBase = 11000;

    explicit NCEventListCell(const std::string& reuseIdentifier);

    // A reused or new row of the table filled with item as listed on headerDate's section; n is
    // row * 10 + section. Null without a table or an event.
    static std::shared_ptr<NCEventListCell> folderListCellFromTableView(
        ui::TableView* table, const std::shared_ptr<CalendarEventInfo>& item, ns::Date headerDate, std::int64_t n,
        const std::weak_ptr<NCEventListCellTarget>& target);

    // Both dates on one local calendar day; false when either is absent.
    static bool isSameDay(const std::optional<ns::Date>& a, const std::optional<ns::Date>& b);

    // The menu button's tag of a row and its decoding (a week has seven sections).
    static std::int64_t menuTag(std::int64_t row, std::int64_t section) { return kMenuTagBase + row * 10 + section; }
    static std::int64_t sectionOfTag(std::int64_t tag) { return tag % 10; }
    static std::int64_t rowOfTag(std::int64_t tag) { return (tag - kMenuTagBase) / 10; }

    // The time column on the row's day: all day, the one day's times, the start, the end, or
    // all day for a day in between.
    static std::string timeText(const CalendarEventInfo& event, ns::Date rowDay);
    // The substitute owner's name when there is one, else the writer's.
    static std::string ownerText(const CalendarEventInfo& event);
    // The participants' names joined by ", ".
    static std::string participantsText(const CalendarEventInfo& event);
    // "nc_word_substitution_is" followed by the writer's name for an event entered for a
    // substitute owner; the caption alone otherwise.
    static std::string writerNote(const CalendarEventInfo& event);

    // The views the last fill added (tests check that a reused row holds one set).
    const std::vector<std::shared_ptr<ui::View>>& filledViews() const { return filled_; }

private:
    void clear();
    void add(const std::shared_ptr<ui::View>& view);

    std::vector<std::shared_ptr<ui::View>> filled_;
};
