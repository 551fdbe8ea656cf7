/*
 * Builds and fills the rows of the upload queue. The factory stores the percentage and the whole
 * name first, then lays the row out, because the layout derives the bar's fill and the shortened
 * name from these stored values. Showing or hiding the delete button runs the same layout again
 * with another shift. The fill is computed from the bar's frame and the name from the label's
 * width, so both are redone after the frames are set.
 */
#include "Classes/media/VHUploadListCell.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Classes/frame/VHViewUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

std::shared_ptr<ui::Label> uploadRowLabel(ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFont(13));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

VHUploadListCell::VHUploadListCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("list_com"));
    setBackgroundView(backgroundImageView_);

    iconImageView_ = std::make_shared<ui::ImageView>();
    lab1_ = uploadRowLabel(ui::TextAlignment::Left);
    lab1_->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
    lab2_ = uploadRowLabel(ui::TextAlignment::Right);
    lab3_ = uploadRowLabel(ui::TextAlignment::Right);

    labProgressBack_ = std::make_shared<ui::View>();
    labProgressBack_->setBackgroundColor(ui::Color::clear());
    labProgressBack_->layer()->setCornerRadius(5);
    labProgressBack_->layer()->setBorderWidth(1);
    labProgressBack_->layer()->setBorderColor(ui::Color::rgba(0, 140 / 255.0, 1, 1));
    labProgressShow_ = std::make_shared<ui::View>();
    labProgressShow_->setBackgroundColor(appTintColor());
    labProgressShow_->layer()->setCornerRadius(4);

    // The fill is added after the bar's frame and so is drawn on top of it.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{
             iconImageView_, lab1_, lab2_, lab3_, labProgressBack_, labProgressShow_})
        contentView()->addSubview(view);
}

double VHUploadListCell::getBtnWidth() {
    const std::string language = ns::preferredLanguage();
    // Tests the start of the language code, so "ja" and "ja-JP" both give 66.
    return language.rfind("ja", 0) == 0 ? 66 : 80;
}

void VHUploadListCell::layoutForWidth(double width, double shift) {
    iconImageView_->setFrame({6 + shift, 5, 48, 34});
    // For a width of 768 the name is 198 wide and ends at 258, the size runs from 274 to 334 and
    // the percentage from 340 to 384, exactly half the width. The name takes up what the fixed
    // columns leave.
    const double nameWidth = width * 0.5 - 186;
    lab1_->setFrame({60 + shift, 0, nameWidth, kRowHeight});
    lab2_->setFrame({lab1_->frame().maxX() + 16, 0, 60, kRowHeight});
    lab3_->setFrame({lab2_->frame().maxX() + 6, 0, 44, kRowHeight});
    // The shift is added to the start and taken from the width, so the right end stays 12 points
    // from the row's edge. At 768 the bar runs from 390 to 756, and with a shift of 80 from 470 to
    // 756.
    labProgressBack_->setFrame({width * 0.5 + 6 + shift, 14, width * 0.5 - 18 - shift, 16});
    layoutFill();
    showName();
}

void VHUploadListCell::showName() { lab1_->setText(fittedName(name_, lab1_->font(), lab1_->frame().width())); }

std::string VHUploadListCell::fittedName(const std::string& name, const ui::Font& font, double width) {
    const auto fits = [&](std::string_view text) { return ui::sizeWithFont(text, font).width <= width; };
    if (fits(name)) return name;
    // What stays whole: the extension (a dot that is neither first nor far from the end, no space
    // after it), and before it a closing parenthesised part with the space before it.
    std::size_t kept = name.size();
    const std::size_t dot = name.rfind('.');
    // Up to 7 bytes after the dot count as an extension. The dot in "No. 5" does not, because a
    // space follows it.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 8 && name.find(' ', dot) == std::string::npos)
        kept = dot;
    // The closing parenthesised parts, all of them: a moment and the number that tells two alike.
    while (kept > 0 && name[kept - 1] == ')') {
        const std::size_t open = name.rfind('(', kept - 1);
        // Without an opening parenthesis there is no part to keep, and one at the very start would
        // leave nothing to shorten.
        if (open == std::string::npos || open == 0) break;
        // For "Talk (2026-12-26 03:07:47) (2).m4a" the first pass moves kept before " (2)" and the
        // second before the moment, so only "Talk" can be shortened.
        kept = name[open - 1] == ' ' ? open - 1 : open;
    }
    const std::string_view tail = std::string_view(name).substr(kept);
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …
    // The longest start of the rest (whole characters, no closing space) that fits before them,
    // found by halving the starts a cut between characters gives: a longer start is never
    // narrower, so the ones that fit come first.
    std::vector<std::size_t> cuts;
    // In UTF-8 the bytes 10xxxxxx continue a character; skipping them keeps a cut from splitting
    // one.
    for (std::size_t at = 1; at < kept; ++at)
        if ((static_cast<unsigned char>(name[at]) & 0xC0) != 0x80) cuts.push_back(at);
    const auto shownWithCut = [&](std::size_t cut) {
        std::string_view stem = std::string_view(name).substr(0, cut);
        while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
        return std::string(stem) + std::string(kEllipsis) + std::string(tail);
    };
    std::size_t fitting = 0;  // cuts[0, fitting) are known to fit
    std::size_t unknownEnd = cuts.size();  // cuts[unknownEnd, size) are known not to
    while (fitting < unknownEnd) {
        // Rounding up makes mid at least fitting + 1, so each pass narrows the range and the loop
        // ends. With 5 cuts the first try is 3; if that fits, the next is 4, and if 4 does not
        // fit, 3 is the answer.
        const std::size_t mid = fitting + (unknownEnd - fitting + 1) / 2;  // how many, 1 or more
        if (fits(shownWithCut(cuts[mid - 1]))) {
            fitting = mid;
        } else {
            unknownEnd = mid - 1;
        }
    }
    if (fitting > 0) return shownWithCut(cuts[fitting - 1]);
    return std::string(kEllipsis) + std::string(tail);
}

void VHUploadListCell::layoutFill() {
    const cg::Rect back = labProgressBack_->frame();
    // The fill is inset by 2 points on each side: a bar 366 wide leaves 362, and 50 percent fills
    // 181. The lower bound keeps a very narrow row from giving a negative size.
    const double inner = std::max(0.0, back.width() - 4);
    labProgressShow_->setFrame({back.minX() + 2, back.minY() + 2, inner * double(progress_) / 100.0,
                                std::max(0.0, back.height() - 4)});
}

std::shared_ptr<VHUploadListCell> VHUploadListCell::folderListCellFromTableView(ui::TableView& tableView,
                                                                               const ui::ImagePtr& image,
                                                                               const std::string& str1,
                                                                               const std::string& str2,
                                                                               std::int64_t progress) {
    auto cell = std::dynamic_pointer_cast<VHUploadListCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) cell = std::make_shared<VHUploadListCell>(kReuseIdentifier);
    // Clamped once here, so the text and the fill agree: 130 shows as "100%" with a full bar.
    cell->progress_ = std::clamp<std::int64_t>(progress, 0, 100);
    // A reused row may still be moved aside from its last use; the flag and the shift of 0 below
    // put it back together.
    cell->movedAside_ = false;
    cell->name_ = str1;
    cell->layoutForWidth(tableView.frame().width(), 0);
    cell->iconImageView_->setImage(image);
    cell->lab2_->setText(str2);
    cell->lab3_->setText(std::to_string(cell->progress_) + "%");
    return cell;
}

void VHUploadListCell::changeCellWhenEditBegin(const ui::TableView& tableView) {
    movedAside_ = true;
    // The name keeps its width when the row moves, so its shortened form stays the same.
    layoutForWidth(tableView.frame().width(), getBtnWidth());
}

void VHUploadListCell::changeCellWhenEditEnd(const ui::TableView& tableView) {
    movedAside_ = false;
    layoutForWidth(tableView.frame().width(), 0);
}

void VHUploadListCell::setSelected(bool selected, bool animated) {
    // The base class keeps the selection state; the visible change is the swapped background
    // image.
    ui::TableViewCell::setSelected(selected, animated);
    if (backgroundImageView_) backgroundImageView_->setImage(ui::Image::named(selected ? "list_com_sel" : "list_com"));
}
