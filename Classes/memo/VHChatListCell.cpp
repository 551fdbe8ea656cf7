/*
 * Fills the table row of one chat message and answers height and read-more questions without
 * needing a row. A text is measured through one memo shared by the process, and its height and
 * UTF-16 length then go into ChatCellLayout. The row height and the frames come from the same
 * arithmetic, so both must be given the same text, width and font. A row is dequeued or built
 * once, then refilled completely for each message.
 */
#include "Classes/memo/VHChatListCell.h"

#include <mutex>
#include <unordered_map>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

// Limits for the measured height, 18 per line of text. They are not the frame heights: make gives
// the text view 20, 37 or 54.
constexpr double kChatOneLine = 18;
constexpr double kChatTwoLines = 36;
constexpr double kChatThreeLines = 54;
// The row text of a name is cut at 256 units: from there on the message may be longer.
constexpr std::size_t kChatMaybeCutLength = 256;
constexpr std::size_t kChatMeasureMemoLimit = 4096;

// Measurements remembered per font, width and text; cleared when full.
class ChatCellMeasureMemo {
public:
    static ChatCellMeasureMemo& shared() {
        static ChatCellMeasureMemo memo;
        return memo;
    }
    // The lock covers the look-up and the insert but not the measuring between them, so a slow
    // text layout does not hold up other threads. Two threads may therefore measure the same text
    // at once; emplace then keeps the entry that came first.
    cg::Size measure(const std::string& text, double width, const ui::Font& font) {
        // The control character keeps the parts apart, and the text, the one part with free
        // content, comes last.
        std::string key = font.pangoDescription();
        key += '\x1f';
        key += std::to_string(width);
        key += '\x1f';
        key += text;
        {
            std::lock_guard lock(mutex_);
            if (auto it = sizes_.find(key); it != sizes_.end()) return it->second;
        }
        const cg::Size size =
            ui::boundingRect(text, {width, 0},
                             ui::StringDrawingUsesLineFragmentOrigin | ui::StringDrawingUsesFontLeading,
                             ui::TextAttributes(font))
                .size;
        std::lock_guard lock(mutex_);
        // Testing before the insert keeps the map at 4096 entries or fewer. Clearing it costs only
        // a new measurement of texts still in use.
        if (sizes_.size() >= kChatMeasureMemoLimit) sizes_.clear();
        sizes_.emplace(std::move(key), size);
        return size;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        sizes_.clear();
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, cg::Size> sizes_;
};

ui::Font chatCellTextFont() { return ui::Font::systemFont(VHChatListCell::kTextFontSize); }

}  // namespace

// ---------------------------------------------------------------- layout arithmetic

bool ChatCellLayout::showsReadMoreFor(double measuredHeight, std::size_t length) {
    if (length == 0) return false;
    // Either test is enough: 100 units measured 72 high overflow three lines, and 256 units
    // measured 36 high may have been cut. A height of exactly 54 with 255 units shows no mark.
    return measuredHeight > kChatThreeLines || length >= kChatMaybeCutLength;
}

// The order of the tests matters. With 300 units, a height of 72 must give 102 before the length
// test can give 85, and a height of 36 must give 85, which leaves room for the mark, before the
// line tests can give 67. An attachment changes only rows with one line or no text, from 50 to 68.
double ChatCellLayout::heightOfRow(double measuredHeight, std::size_t length, bool hasAttachment) {
    if (length == 0) return hasAttachment ? 68 : 50;
    if (measuredHeight > kChatThreeLines) return 102;
    if (length >= kChatMaybeCutLength) return 85;
    if (measuredHeight > kChatTwoLines) return 84;
    if (measuredHeight > kChatOneLine) return 67;
    return hasAttachment ? 68 : 50;
}

ChatCellLayout ChatCellLayout::make(double width, double measuredHeight, std::size_t length, bool hasAttachment) {
    ChatCellLayout out;
    out.rowHeight = heightOfRow(measuredHeight, length, hasAttachment);
    out.showsReadMore = showsReadMoreFor(measuredHeight, length);
    out.showsAttachment = hasAttachment;
    out.textHeight = measuredHeight > kChatTwoLines ? 54 : measuredHeight > kChatOneLine ? 37 : 20;
    out.textFrame = {10, 6, width - 35, out.textHeight};
    out.readMoreFrame = {15, out.textHeight + 6, 160, 18};
    const double h = out.rowHeight;
    if (hasAttachment) {
        // The factors put the button centres at 8.6/12 and 3.4/12 of the height, equally far from
        // the middle; 16 and 20 are half the button heights. In a row 102 high the tops are 73.1 -
        // 16 = 57.1 and 28.9 - 20 = 8.9.
        out.attachFrame = {width - 32, h * 8.6 / 12 - 16, 32, 32};
        out.menuFrame = {width - 32, h * 3.4 / 12 - 20, 32, 40};
    } else {
        out.attachFrame = {width - 55, 78, 40, 40};
        out.menuFrame = {width - 32, h / 2 - 20, 32, 40};
    }
    // The time line starts where the read-more mark does, so a visible mark pushes it down by 18.
    // A 68 high row with an attachment gets the same shift without a mark: 20 + 6 + 18 = 44, and
    // the label ends at 62.
    double timeY = out.textHeight + 6;
    const bool oneLineWithAttachment = length < kChatMaybeCutLength && measuredHeight <= kChatOneLine && hasAttachment;
    if (out.showsReadMore || (length == 0 && hasAttachment) || oneLineWithAttachment) timeY += 18;
    out.timeFrame = {15, timeY, width - 30, 18};
    return out;
}

// ---------------------------------------------------------------- class functions

cg::Size VHChatListCell::measuredTextSize(const std::string& text, double tableViewWidth, const ui::Font& font) {
    return ChatCellMeasureMemo::shared().measure(text, tableViewWidth - kMeasureInset, font);
}

void VHChatListCell::forgetMeasurements() { ChatCellMeasureMemo::shared().clear(); }

bool VHChatListCell::rowHasAttachment(const std::shared_ptr<CalendarLogMemoInfo>& info) {
    return !info || !info->selectFilePath().value_or("").empty();
}

std::shared_ptr<ShowReadMoreModel> VHChatListCell::isShowReadMore(const std::string& text, double tableViewWidth,
                                                                  const std::optional<ui::Font>& font) {
    auto model = std::make_shared<ShowReadMoreModel>();
    if (text.empty() || !font) return model;
    const cg::Size size = measuredTextSize(text, tableViewWidth, *font);
    model->setDetailTextSize(size);
    // The length is in UTF-16 units, not bytes: 100 Hangul syllables take 300 bytes in UTF-8 but
    // count as 100, below the limit of 256.
    model->setIsShowReadMore(ChatCellLayout::showsReadMoreFor(size.height, ns::utf16Length(text)));
    return model;
}

double VHChatListCell::folderListCellHeight(ui::TableView* /*tableView*/, double tableViewWidth,
                                            const std::string& detail,
                                            const std::shared_ptr<CalendarLogMemoInfo>& info) {
    // This must be the font buildSubviews gives the text view, because fill measures with the
    // view's own font. Changing only one would make row height and frames disagree.
    const double measured = detail.empty() ? 0 : measuredTextSize(detail, tableViewWidth, chatCellTextFont()).height;
    return ChatCellLayout::heightOfRow(measured, ns::utf16Length(detail), rowHasAttachment(info));
}

// ---------------------------------------------------------------- the row

VHChatListCell::VHChatListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // The screen's background in both appearances (the table's default is white).
    setBackgroundColor(VHCommonUI::dynamicWhiteColor());
}

// Must run before the first fill, which dereferences all these views. The frames set here are
// provisional, as fill replaces each of them.
void VHChatListCell::buildSubviews(double width) {
    detailTextView_ = std::make_shared<ui::TextView>();
    detailTextView_->setFrame({10, 6, width - 35, 54});
    detailTextView_->setTextContainerInset({0, 0, 0, 0});
    detailTextView_->setMaximumNumberOfLines(3);
    detailTextView_->setFont(chatCellTextFont());
    detailTextView_->setBackgroundColor(ui::Color::clear());
    detailTextView_->setDataDetectorTypes(ui::DataDetectorTypes::All);
    detailTextView_->setEditable(false);
    detailTextView_->setScrollEnabled(false);
    contentView()->addSubview(detailTextView_);

    timeAndMemberLabel_ = std::make_shared<ui::Label>(cg::Rect{15, 60, width - 30, 18});
    timeAndMemberLabel_->setNumberOfLines(1);
    timeAndMemberLabel_->setFont(ui::Font::boldSystemFont(kTextFontSize));
    timeAndMemberLabel_->setBackgroundColor(ui::Color::clear());
    contentView()->addSubview(timeAndMemberLabel_);

    readMoreLabel_ = std::make_shared<ui::Label>(cg::Rect{15, 78, 160, 18});
    readMoreLabel_->setNumberOfLines(1);
    readMoreLabel_->setFont(chatCellTextFont());
    readMoreLabel_->setTextColor(ui::Color::gray());
    readMoreLabel_->setBackgroundColor(ui::Color::clear());
    readMoreLabel_->setText(ns::localizedString("chat_menu_msg_continues"));
    contentView()->addSubview(readMoreLabel_);

    // The handler keeps a pointer to the member and reads the action at the tap, so a reused row
    // runs its newest action without a new target. An empty action is skipped.
    const auto makeButton = [&](const char* image, Action VHChatListCell::*action, const char* selector) {
        auto button = std::make_shared<ui::Button>(cg::Rect{width - 55, 78, 40, 40});
        button->setBackgroundColor(ui::Color::clear());
        button->setBackgroundImage(VHCommonUI::createDarkModeImage(image), ui::ControlStates::Normal);
        button->addTarget(
            this,
            [this, action](ui::Control& control, ui::Event*) {
                if (this->*action) (this->*action)(static_cast<ui::Button&>(control));
            },
            ui::ControlEvent::TouchUpInside, selector);
        contentView()->addSubview(button);
        return button;
    };
    menuBtn_ = makeButton("ic_menu_group", &VHChatListCell::menuAction_, "optionOpenMenu:");
    attachBtn_ = makeButton("icon_open_attachment", &VHChatListCell::attachAction_, "optionAttach:");
}

// Sets hidden states both ways, because a reused row still carries those of its previous message.
void VHChatListCell::fill(double width, const std::string& detail, const std::string& timeAndMember,
                          bool hasAttachment, std::int64_t btnTag) {
    detailTextView_->setText(detail);
    timeAndMemberLabel_->setText(timeAndMember);
    const double measured = detail.empty() ? 0 : measuredTextSize(detail, width, detailTextView_->font()).height;
    const ChatCellLayout layout = ChatCellLayout::make(width, measured, ns::utf16Length(detail), hasAttachment);
    readMoreLabel_->setHidden(!layout.showsReadMore);
    attachBtn_->setHidden(!hasAttachment);
    detailTextView_->setFrame(layout.textFrame);
    readMoreLabel_->setFrame(layout.readMoreFrame);
    menuBtn_->setFrame(layout.menuFrame);
    attachBtn_->setFrame(layout.attachFrame);
    timeAndMemberLabel_->setFrame(layout.timeFrame);
    for (ui::View* view : {static_cast<ui::View*>(readMoreLabel_.get()), static_cast<ui::View*>(menuBtn_.get()),
                           static_cast<ui::View*>(attachBtn_.get())})
        view->setTag(static_cast<int>(btnTag + kTagBase));
}

std::shared_ptr<VHChatListCell> VHChatListCell::folderListCellFromTableView(
    ui::TableView& tableView, double tableViewWidth, const std::string& detail, const std::string& timeAndMember,
    const std::shared_ptr<CalendarLogMemoInfo>& info, Action menuAction, Action attachAction, std::int64_t btnTag) {
    auto cell = std::dynamic_pointer_cast<VHChatListCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<VHChatListCell>(kReuseIdentifier);
        cell->buildSubviews(tableViewWidth);
    }
    cell->menuAction_ = std::move(menuAction);
    cell->attachAction_ = std::move(attachAction);
    cell->fill(tableViewWidth, detail, timeAndMember, rowHasAttachment(info), btnTag);
    return cell;
}
