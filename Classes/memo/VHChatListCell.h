#pragma once
// VHChatListCell: the table row of one chat message. At most three lines of the text the
// message's file name carries (its first 256 UTF-16 units), a gray "continues" mark under a text
// that does not fit or may be longer, a bold line with time and author, a menu button and, for a
// message with an attachment, an attachment button. The class functions give the row height and
// the read-more decision the message list uses for its heights and its menu (ShowReadMoreModel).
//
// Measuring: the text's bounding box in a box W - 45 wide and unlimited in height, laid out from
// the line-fragment origin with the font's leading, system font 14 (the row's text font). A
// measurement is remembered per font, width and text (a bounded memo shared by every thread), so
// the height, the fill and the menu of one row measure its text once.
//
// ChatCellLayout is the arithmetic of the row given a measured height; tests pin it with the
// layer's fixed fonts.
//
// A row counts as having an attachment when it has no row record, or its record's
// selectFilePath is neither unset nor empty. A reused row hides what the new message lacks.
//
// Rows and their buttons: main thread only. The class functions: any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {
class Button;
class Label;
class TableView;
class TextView;
}  // namespace ui
class CalendarLogMemoInfo;

// Whether a row shows the read-more mark, and the measured size of its text.
class ShowReadMoreModel {
public:
    bool isShowReadMore() const { return isShowReadMore_; }
    void setIsShowReadMore(bool v) { isShowReadMore_ = v; }
    cg::Size detailTextSize() const { return detailTextSize_; }
    void setDetailTextSize(cg::Size v) { detailTextSize_ = v; }

private:
    bool isShowReadMore_ = false;
    cg::Size detailTextSize_{0, 0};
};

// The frames of a row of width W for a text of `length` UTF-16 units measured `measuredHeight`
// high.
struct ChatCellLayout {
    double rowHeight = 0;
    double textHeight = 0;
    bool showsReadMore = false;
    bool showsAttachment = false;
    cg::Rect textFrame;
    cg::Rect readMoreFrame;
    cg::Rect timeFrame;
    cg::Rect menuFrame;
    cg::Rect attachFrame;

    static ChatCellLayout make(double width, double measuredHeight, std::size_t length, bool hasAttachment);
    // The height rules alone.
    static double heightOfRow(double measuredHeight, std::size_t length, bool hasAttachment);
    // The read-more rule alone (an empty text never shows it).
    static bool showsReadMoreFor(double measuredHeight, std::size_t length);
};

class VHChatListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "VHChatListCell_TYPE";
    static constexpr double kTextFontSize = 14;
    static constexpr double kMeasureInset = 45;
    static constexpr std::int64_t kTagBase = 2000;
    using Action = std::function<void(ui::Button& sender)>;

    explicit VHChatListCell(const std::string& reuseIdentifier);

    // The filled row, reused from the table when one is free. The menu button runs menuAction,
    // the attachment button attachAction (touch-up inside); both carry btnTag + 2000 as tag, as
    // does the read-more label. A null record counts as "has an attachment".
    static std::shared_ptr<VHChatListCell> folderListCellFromTableView(
        ui::TableView& tableView, double tableViewWidth, const std::string& detail, const std::string& timeAndMember,
        const std::shared_ptr<CalendarLogMemoInfo>& info, Action menuAction, Action attachAction, std::int64_t btnTag);
    // The row height for a text and a record; the table is not looked at.
    static double folderListCellHeight(ui::TableView* tableView, double tableViewWidth, const std::string& detail,
                                       const std::shared_ptr<CalendarLogMemoInfo>& info);
    // The read-more decision for a text, a table width and a font (none: size zero and NO).
    static std::shared_ptr<ShowReadMoreModel> isShowReadMore(const std::string& text, double tableViewWidth,
                                                             const std::optional<ui::Font>& font);
    // The measured size of a text in a box of tableViewWidth - 45 (remembered).
    static cg::Size measuredTextSize(const std::string& text, double tableViewWidth, const ui::Font& font);
    static bool rowHasAttachment(const std::shared_ptr<CalendarLogMemoInfo>& info);
    // Forgets every remembered measurement (benchmarks that time the first measuring).
    static void forgetMeasurements();

    const std::shared_ptr<ui::TextView>& detailTextView() const { return detailTextView_; }
    const std::shared_ptr<ui::Label>& timeAndMemberLabel() const { return timeAndMemberLabel_; }
    const std::shared_ptr<ui::Button>& menuBtn() const { return menuBtn_; }
    const std::shared_ptr<ui::Button>& attachBtn() const { return attachBtn_; }
    const std::shared_ptr<ui::Label>& readMoreLabel() const { return readMoreLabel_; }

private:
    void buildSubviews(double width);
    void fill(double width, const std::string& detail, const std::string& timeAndMember, bool hasAttachment,
              std::int64_t btnTag);

    std::shared_ptr<ui::TextView> detailTextView_;
    std::shared_ptr<ui::Label> timeAndMemberLabel_;
    std::shared_ptr<ui::Button> menuBtn_;
    std::shared_ptr<ui::Button> attachBtn_;
    std::shared_ptr<ui::Label> readMoreLabel_;
    Action menuAction_;
    Action attachAction_;
};
