// The openers' screen registry and its recording stand-in.
#include "Classes/data/OpenerScreens.h"

#include <array>
#include <mutex>

#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace {

// Counts the slots from the last enumerator: avTouchViewController is 10, which gives 11. A kind
// added after it would index past the array, so it has to stay last.
constexpr std::size_t kSlotCount = static_cast<std::size_t>(OpenerScreenKind::avTouchViewController) + 1;

// One lock guards all of these fields; the functions below copy or move out what they need while
// holding it.
struct Registry {
    std::mutex lock;
    std::array<OpenerScreens::Factory, kSlotCount> slots;
    OpenerScreens::KeptConversionLookup keptConversion;
    std::vector<OpenerScreens::Made> made;
};

// Built on first use, so a library may fill its slot at any point of start-up, whatever the order
// of static initialisation.
Registry& registry() {
    static Registry instance;
    return instance;
}

std::size_t slotIndex(OpenerScreenKind kind) {
    return static_cast<std::size_t>(kind);
}

// The quotes keep an empty value, shown as "", apart from a missing one, shown as (none).
std::string text(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "(none)";
}
std::string flag(bool value) {
    return value ? "YES" : "NO";
}
std::string record(const std::shared_ptr<fileInformation>& info) {
    if (!info) return "(none)";
    return text(info->uk());
}

}  // namespace

// Values still at their defaults are left out, so the lines show what the opener set.
std::vector<std::pair<std::string, std::string>> OpenerScreenRequest::describe() const {
    std::vector<std::pair<std::string, std::string>> lines;
    if (fileInfo) lines.emplace_back("record", record(fileInfo));
    if (displayName) lines.emplace_back("displayName", text(displayName));
    if (remoteFileUrl) lines.emplace_back("remoteFileUrl", text(remoteFileUrl));
    if (timestamp) lines.emplace_back("timestamp", text(timestamp));
    if (author) lines.emplace_back("author", text(author));
    // These two flags are listed even when false, unlike the flags below, so every description
    // states them.
    lines.emplace_back("isReadOnly", flag(isReadOnly));
    lines.emplace_back("isOffline", flag(isOffline));
    if (isEHTML) lines.emplace_back("isEHTML", flag(isEHTML));
    if (recordFilePath) lines.emplace_back("recordFilePath", text(recordFilePath));
    // Tests whether an index is present, not its value: picture 0 still gets its line.
    if (picIndex) lines.emplace_back("picIndex", std::to_string(*picIndex));
    if (isUseCache) lines.emplace_back("isUseCache", flag(isUseCache));
    if (isSlideMode1) lines.emplace_back("isSlideMode1", flag(isSlideMode1));
    if (isSlideMode2) lines.emplace_back("isSlideMode2", flag(isSlideMode2));
    if (isSlideMode3) lines.emplace_back("isSlideMode3", flag(isSlideMode3));
    if (slideFileName) lines.emplace_back("slideFileName", text(slideFileName));
    if (slideFileInfoForSave) lines.emplace_back("slideFileInfoForSave", record(slideFileInfoForSave));
    if (localPathOfCacheFile) lines.emplace_back("localPathOfCacheFile", text(localPathOfCacheFile));
    if (playerURL) lines.emplace_back("player", text(playerURL));
    if (keptConversion) lines.emplace_back("keptConversion", text(keptConversion));
    return lines;
}

const char* OpenerScreens::className(OpenerScreenKind kind) {
    // No default case, so a compiler that checks enum switches can point out a kind added without
    // a name.
    switch (kind) {
        case OpenerScreenKind::MemoEditViewController: return "MemoEditViewController";
        case OpenerScreenKind::NewMemoEditViewController: return "NewMemoEditViewController";
        case OpenerScreenKind::ChatEditViewController: return "ChatEditViewController";
        case OpenerScreenKind::PicViewController: return "PicViewController";
        case OpenerScreenKind::PdfImageViewController: return "PdfImageViewController";
        case OpenerScreenKind::SlideImageViewController: return "SlideImageViewController";
        case OpenerScreenKind::PDFExampleViewController: return "PDFExampleViewController";
        case OpenerScreenKind::PDFViewController: return "PDFViewController";
        case OpenerScreenKind::DocViewController: return "DocViewController";
        case OpenerScreenKind::VHAVPlayerViewController: return "VHAVPlayerViewController";
        case OpenerScreenKind::avTouchViewController: return "avTouchViewController";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

void OpenerScreens::setSlot(OpenerScreenKind kind, Factory factory) {
    std::lock_guard guard(registry().lock);
    registry().slots[slotIndex(kind)] = std::move(factory);
}

// A null factory makes an empty std::function, which hasSlot() and make() read as an empty slot.
void OpenerScreens::resetSlot(OpenerScreenKind kind) {
    setSlot(kind, nullptr);
}

// Also drops the kept-conversion look-up and the record of made screens, so one test leaves
// nothing to the next.
void OpenerScreens::resetAll() {
    std::lock_guard guard(registry().lock);
    for (auto& slot : registry().slots) slot = nullptr;
    registry().keptConversion = nullptr;
    registry().made.clear();
}

void OpenerScreens::setKeptConversionLookup(KeptConversionLookup lookup) {
    std::lock_guard guard(registry().lock);
    registry().keptConversion = std::move(lookup);
}

std::optional<std::string> OpenerScreens::keptConversion(const fileInformation& info) {
    KeptConversionLookup lookup;
    {
        // The look-up is copied and then called outside the lock: the mutex is not recursive, so
        // one that came back to the registry would otherwise block itself.
        std::lock_guard guard(registry().lock);
        lookup = registry().keptConversion;
    }
    return lookup ? lookup(info) : std::nullopt;
}

bool OpenerScreens::hasSlot(OpenerScreenKind kind) {
    std::lock_guard guard(registry().lock);
    return static_cast<bool>(registry().slots[slotIndex(kind)]);
}

OpenerScreen OpenerScreens::make(OpenerScreenKind kind, const OpenerScreenRequest& request) {
    Factory factory;
    {
        std::lock_guard guard(registry().lock);
        factory = registry().slots[slotIndex(kind)];
        auto& made = registry().made;
        // Makes room before the append: at 32 records, 32 - 32 + 1 = 1 goes, leaving 31, and the
        // new one brings the count back to 32.
        if (made.size() >= kMadeKept)
            made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(made.size() - kMadeKept + 1));
        made.push_back(Made{kind, request});
    }
    if (factory) {
        OpenerScreen screen = factory(request);
        if (screen.controller) return screen;
    }
    auto standIn = std::make_shared<OpenerStandInScreen>(kind, request);
    OpenerScreen screen;
    screen.controller = standIn;
    if (kind == OpenerScreenKind::VHAVPlayerViewController) {
        // The closure holds the screen weakly, so a kept playback start neither prolongs the
        // screen's life nor does anything once it is gone.
        std::weak_ptr<OpenerStandInScreen> weak = standIn;
        screen.startPlayback = [weak] {
            if (auto strong = weak.lock()) strong->startPlayback();
        };
    }
    return screen;
}

std::vector<OpenerScreens::Made> OpenerScreens::made() {
    std::lock_guard guard(registry().lock);
    return registry().made;
}

std::vector<OpenerScreens::Made> OpenerScreens::takeMade() {
    std::lock_guard guard(registry().lock);
    // Takes and empties the record in one locked step, so a screen recorded by another thread is
    // in this result or the next, never lost between.
    return std::exchange(registry().made, {});
}

OpenerStandInScreen::OpenerStandInScreen(OpenerScreenKind kind, OpenerScreenRequest request)
    : kind_(kind), request_(std::move(request)) {
    setTitle(OpenerScreens::className(kind));
    // Inside a navigation controller the content starts below its bar.
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

// Places the title and close button on one row, the message under them and then the value lines,
// using the width the view has now; the resizing masks adapt it to later widths.
std::shared_ptr<ui::Button> layOutStandInView(ui::ViewController& screen, const std::string& titleText,
                                              const std::vector<std::pair<std::string, std::string>>& lines) {
    auto root = screen.view();
    root->setBackgroundColor(ui::Color::white(1.0));
    const double width = root->bounds().size.width;
    constexpr double kMargin = 20;
    constexpr double kLine = 24;

    // The view may be laid out wider than it is shown (a form sheet is sized after its view
    // loads): the texts follow its width and long values keep their ends.
    auto title = std::make_shared<ui::Label>(cg::Rect(kMargin, kMargin, width - 3 * kMargin - 80, 32));
    // At a width of 540 the title runs from 20 to 420 and the button from 440 to 520, which leaves
    // one margin between them and one at the right edge.
    title->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    title->setFont(ui::Font::boldSystemFont(22));
    title->setText(titleText);
    root->addSubview(title);

    auto close = ui::Button::make(ui::ButtonType::System);
    close->setFrame(cg::Rect(width - kMargin - 80, kMargin, 80, 32));
    close->setTitle(ns::localizedString("opener_stand_in_close"), ui::ControlStates::Normal);
    // The view owns the button and the screen owns the view, so a strong reference in the button's
    // action would keep the screen alive in a cycle.
    std::weak_ptr<ui::ViewController> weakSelf =
        std::static_pointer_cast<ui::ViewController>(screen.shared_from_this());
    close->addTarget(&screen, [weakSelf](ui::Control&, ui::Event*) {
        if (auto self = weakSelf.lock()) self->dismissViewController(true);
    }, ui::ControlEvent::TouchUpInside, "close");
    // Only the left margin stretches, so the button keeps its size and its distance from the right
    // edge.
    close->setAutoresizingMask(ui::ViewAutoresizing::FlexibleLeftMargin);
    root->addSubview(close);

    auto subtitle = std::make_shared<ui::Label>(cg::Rect(kMargin, kMargin + 40, width - 2 * kMargin, kLine));
    subtitle->setText(ns::localizedString("opener_stand_in_message"));
    subtitle->setTextColor(ui::Color::white(0.4));
    subtitle->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    root->addSubview(subtitle);

    // The first value line starts at 20 + 40 + 24 + 12 = 96, the next at 120.
    double y = kMargin + 40 + kLine + 12;
    for (const auto& [name, value] : lines) {
        auto line = std::make_shared<ui::Label>(cg::Rect(kMargin, y, width - 2 * kMargin, kLine));
        line->setFont(ui::Font::systemFont(15));
        line->setText(name + " = " + value);
        line->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
        line->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
        root->addSubview(line);
        y += kLine;
    }
    return close;
}

void OpenerStandInScreen::loadView() {
    // The base class goes first, because the layout adds its labels to the view that this call
    // sets up.
    ui::ViewController::loadView();
    closeButton_ = layOutStandInView(*this, OpenerScreens::className(kind_), request_.describe());
}
