/*
 * Places icon-and-title buttons in a grid and sends their taps to one delegate. getLayout turns a
 * flat list into per-row counts and remembers the items; setItems uses both, sizes the cells,
 * gives each item the menu's delegate and adds it as a subview. So getLayout has to run before
 * setItems, and the delegate has to be set by then. The methods that hide the top row measure it
 * from normalFrame_, the frame given at construction, and rowcount_, recorded by setItems, not
 * from the frame the menu has at the moment.
 */
#include "Classes/frame/ButtonMenu.h"

#include <algorithm>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace {
constexpr double kInset = 3;

// The image drawn at `size`, or the image itself when it already has that size.
ui::ImagePtr rescaleImageToSize(const ui::ImagePtr& image, cg::Size size) {
    // A null image is handed back as null, so setFrame needs no special case for an item without
    // an icon.
    if (!image || image->size() == size) return image;
    return VHCommonUI::resizeImage(image, size.width, size.height);
}

}  // namespace

// ---------------------------------------------------------------- ButtonMenuItem

ButtonMenuItem::ButtonMenuItem(const std::string& title, ui::ImagePtr image, std::string action)
    : ui::Button(ui::ButtonType::Custom), action3_(std::move(action)), image_(std::move(image)) {
    setBackgroundColor(ui::Color::white());
    myLabel_ = std::make_shared<ui::Label>();
    myLabel_->setTextAlignment(ui::TextAlignment::Center);
    myLabel_->setFont(ui::Font::systemFont(11));
    myLabel_->setBackgroundColor(ui::Color::clear());
    myLabel_->setText(title);
    myImageView_ = std::make_shared<ui::ImageView>(image_);
}

std::shared_ptr<ButtonMenuItem> ButtonMenuItem::create(const std::string& title, ui::ImagePtr image,
                                                       std::string action) {
    auto item = std::make_shared<ButtonMenuItem>(title, std::move(image), std::move(action));
    item->addSubview(item->myLabel_);
    item->addSubview(item->myImageView_);
    return item;
}

void ButtonMenuItem::setDelegate(std::weak_ptr<ButtonMenuItemDelegate> delegate) {
    delegate_ = std::move(delegate);
    // Removing the earlier target first keeps a second call from sending the action twice per tap.
    // The handler locks delegate_ when the tap comes, so a delegate that is gone by then makes the
    // tap do nothing.
    removeTarget(this, ui::ControlEvent::TouchUpInside);
    addTarget(
        this,
        [this](ui::Control&, ui::Event*) {
            if (auto receiver = delegate_.lock()) receiver->performButtonMenuAction(action3_, *this);
        },
        ui::ControlEvent::TouchUpInside, action3_);
}

void ButtonMenuItem::setFrame(const cg::Rect& frame) {
    ui::Button::setFrame(frame);
    // An empty frame leaves the icon and the title as they were; going on would turn the inset
    // sizes negative and ask for an image of negative size.
    if (frame.width() == 0 || frame.height() == 0) return;
    const cg::Rect inner{kInset, kInset, frame.width() - 2 * kInset, frame.height() - 2 * kInset};
    // A 100 by 86 frame leaves an inner box of 94 by 80, an upper part 60 high and so a 60-point
    // icon at (20, 3). The title gets a quarter of the icon's side, 15, and ends at the inner
    // bottom edge: y = 3 + 80 - 15 = 68.
    const double boxHeight = inner.height() * 3 / 4;
    const double side = std::min(inner.width(), boxHeight);
    myImageView_->setFrame(
        {inner.origin.x + (inner.width() - side) / 2, inner.origin.y + (boxHeight - side) / 2, side, side});
    // Scaling starts from the original in image_ each time, so repeated layouts do not degrade an
    // already scaled copy.
    myImageView_->setImage(rescaleImageToSize(image_, {side, side}));
    const double labelHeight = side / 4;
    myLabel_->setFrame(
        {inner.origin.x, inner.origin.y + inner.height() - labelHeight, inner.width(), labelHeight});
}

void ButtonMenuItem::setEnabled(bool enabled) {
    ui::Button::setEnabled(enabled);
    myImageView_->setAlpha(enabled ? 1.0 : 0.5);
    myLabel_->setTextColor(enabled ? ui::Color::black() : ui::Color::gray());
}

std::string ButtonMenuItem::title() const {
    return myLabel_->text();
}

void ButtonMenuItem::setTitle(const std::string& title) {
    myLabel_->setText(title);
}

// ---------------------------------------------------------------- ButtonMenu

ButtonMenu::ButtonMenu(const cg::Rect& frame) : ui::View(frame), normalFrame_(frame) {}

std::optional<std::vector<std::int64_t>> ButtonMenu::getLayout(
    const std::vector<std::shared_ptr<ui::View>>& objects) {
    if (objects.empty()) return std::nullopt;
    // An empty list has returned before this point, so the items of an earlier layout survive it.
    internalItems_.clear();
    std::vector<std::int64_t> rows;
    std::int64_t count = 0;
    // [A, B, nullptr, C] gives {2, 1}. The row still open at the end is counted too, so [A,
    // nullptr] gives {1, 0}, with an empty last row.
    for (const auto& object : objects) {
        if (auto item = std::dynamic_pointer_cast<ButtonMenuItem>(object)) {
            internalItems_.push_back(item);
            ++count;
        } else {
            rows.push_back(count);
            count = 0;
        }
    }
    rows.push_back(count);
    return rows;
}

void ButtonMenu::setItems(const std::optional<std::vector<std::int64_t>>& rows) {
    if (!rows || rows->empty()) return;
    rowcount_ = static_cast<std::int64_t>(rows->size());
    // The 1-point gaps are taken off before dividing. A 320 by 131 menu with rows {2, 1} has cells
    // 65 high; the first row's are 159.5 wide at x 0 and 160.5, and the second row's single cell
    // is 320 wide at y 66.
    const double height =
        (frame().height() - static_cast<double>(rowcount_ - 1)) / static_cast<double>(rowcount_);
    std::size_t next = 0;
    for (std::size_t r = 0; r < rows->size(); ++r) {
        const std::int64_t n = (*rows)[r];
        // An empty row places nothing but still takes its share of the height, because r counts
        // on.
        if (n <= 0) continue;
        const double width = (frame().width() - static_cast<double>(n - 1)) / static_cast<double>(n);
        for (std::int64_t c = 0; c < n && next < internalItems_.size(); ++c, ++next) {
            const auto& item = internalItems_[next];
            item->setFrame(
                {(width + 1) * static_cast<double>(c), (height + 1) * static_cast<double>(r), width, height});
            item->setDelegate(delegate_);
            addSubview(item);
        }
    }
}

double ButtonMenu::rowHeight() const {
    if (rowcount_ <= 0) return 0;
    // Based on the full frame, so the result is the same whether or not the top row is hidden at
    // the time.
    return (normalFrame_.height() - static_cast<double>(rowcount_ - 1)) / static_cast<double>(rowcount_);
}

cg::Rect ButtonMenu::frameWithoutTopRow() const {
    if (rowcount_ <= 0) return normalFrame_;
    const double rows = static_cast<double>(rowcount_);
    // The top moves down by as much as the height shrinks, so the bottom edge stays put: a menu
    // 200 high with four rows starts 50 lower and is 150 high.
    return {normalFrame_.origin.x, normalFrame_.origin.y + normalFrame_.height() / rows, normalFrame_.width(),
            normalFrame_.height() * (rows - 1) / rows};
}

void ButtonMenu::setViewForOffLine(bool offline) {
    const double shift = rowHeight();
    if (offline) {
        setFrame(frameWithoutTopRow());
        // The menu's frame is assigned outright, but the items move relative to where they are.
        // isNormal_ keeps a repeated call with the same value from shifting them twice.
        if (isNormal_) {
            for (const auto& item : internalItems_) item->setFrame(item->frame().offsetBy(0, -shift));
        }
    } else {
        setFrame(normalFrame_);
        if (!isNormal_) {
            for (const auto& item : internalItems_) item->setFrame(item->frame().offsetBy(0, shift));
        }
    }
    isNormal_ = !offline;
}

std::shared_ptr<ButtonMenuItem> ButtonMenu::itemWithAction(const std::string& action) const {
    for (const auto& item : internalItems_) {
        if (item->action3() == action) return item;
    }
    return nullptr;
}

void ButtonMenu::setViewForChatRoomOfflineOn(bool on) {
    auto chat = itemWithAction("enterChat:");
    auto offline = itemWithAction("offLineSet:");
    if (!chat || !offline) return;
    auto config = commonAppDelegate::config();
    const bool chatEnabled = config && config->isEnableChat();
    // Rearranges only when the chat item's visibility has to change; if it already agrees with the
    // configuration, the call ends here whatever `on` says. A missing configuration counts as chat
    // disabled.
    if (!chat->isHidden() == chatEnabled) return;
    std::weak_ptr<ui::Responder> weakSelf = weak_from_this();
    VHCommon::runInMainThread([weakSelf, chat, offline, chatEnabled, on] {
        auto self = std::static_pointer_cast<ButtonMenu>(weakSelf.lock());
        if (!self) return;
        chat->setHidden(!chatEnabled);
        const double width = self->frame().width();
        if (!chatEnabled) {
            if (on) {
                const cg::Rect f = offline->frame();
                offline->setFrame({0, f.origin.y, width, f.height()});
            } else {
                self->setFrame(self->frameWithoutTopRow());
            }
            return;
        }
        if (on) {
            // Same 1-point gap as in setItems: a width of 320 gives two halves of 159.5, the
            // second at x 160.5.
            const double half = (width - 1) / 2;
            const cg::Rect c = chat->frame();
            const cg::Rect o = offline->frame();
            chat->setFrame({0, c.origin.y, half, c.height()});
            offline->setFrame({half + 1, o.origin.y, half, o.height()});
        } else {
            self->setFrame(self->frameWithoutTopRow());
            const cg::Rect c = chat->frame();
            chat->setFrame({0, c.origin.y, width, c.height()});
        }
    });
}
