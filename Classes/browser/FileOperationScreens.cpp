// The operation screens' factories and their recording stand-in.
#include "Classes/browser/FileOperationScreens.h"

#include <array>
#include <mutex>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace {

constexpr std::size_t kSlotCount = 2;

struct Registry {
    std::mutex lock;
    std::array<FileOperationScreens::Factory, kSlotCount> slots;
    std::vector<FileOperationScreens::Made> made;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

std::size_t slotIndex(FileOperationScreenKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

const char* FileOperationScreens::className(FileOperationScreenKind kind) {
    switch (kind) {
        case FileOperationScreenKind::WebPublishViewController:
            return "WebPublishViewController";
        case FileOperationScreenKind::NetPrintViewController:
            return "NetPrintViewController";
    }
    return "";
}

void FileOperationScreens::setFactory(FileOperationScreenKind kind, Factory factory) {
    std::lock_guard guard(registry().lock);
    registry().slots[slotIndex(kind)] = std::move(factory);
}

void FileOperationScreens::resetAll() {
    std::lock_guard guard(registry().lock);
    for (auto& slot : registry().slots) slot = nullptr;
    registry().made.clear();
}

std::shared_ptr<ui::ViewController> FileOperationScreens::make(FileOperationScreenKind kind,
                                                               const FileOperationScreenRequest& request) {
    Factory factory;
    {
        std::lock_guard guard(registry().lock);
        factory = registry().slots[slotIndex(kind)];
        registry().made.push_back(Made{kind, request});
    }
    if (factory) {
        if (auto screen = factory(request)) return screen;
    }
    return std::make_shared<ui::NavigationController>(std::make_shared<FileOperationStandInScreen>(kind, request));
}

std::vector<FileOperationScreens::Made> FileOperationScreens::takeMade() {
    std::lock_guard guard(registry().lock);
    return std::exchange(registry().made, {});
}

FileOperationStandInScreen::FileOperationStandInScreen(FileOperationScreenKind kind, FileOperationScreenRequest request)
    : kind_(kind), request_(std::move(request)) {
    setTitle(FileOperationScreens::className(kind));
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void FileOperationStandInScreen::loadView() {
    ui::ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(ui::Color::white(1.0));
    const double width = root->bounds().size.width;
    constexpr double kMargin = 20;
    constexpr double kLine = 24;

    auto title = std::make_shared<ui::Label>(cg::Rect(kMargin, kMargin, width - 3 * kMargin - 80, 32));
    title->setFont(ui::Font::boldSystemFont(22));
    title->setText(FileOperationScreens::className(kind_));
    root->addSubview(title);

    auto close = ui::Button::make(ui::ButtonType::System);
    close->setFrame(cg::Rect(width - kMargin - 80, kMargin, 80, 32));
    close->setTitle(ns::localizedString("opener_stand_in_close"), ui::ControlStates::Normal);
    std::weak_ptr<ui::ViewController> weakSelf = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    close->addTarget(this, [weakSelf](ui::Control&, ui::Event*) {
        if (auto self = weakSelf.lock()) self->dismissViewController(true);
    }, ui::ControlEvent::TouchUpInside, "close");
    close->setAutoresizingMask(ui::ViewAutoresizing::FlexibleLeftMargin);
    root->addSubview(close);
    closeButton_ = close;

    auto subtitle = std::make_shared<ui::Label>(cg::Rect(kMargin, kMargin + 40, width - 2 * kMargin, kLine));
    subtitle->setText(ns::localizedString("opener_stand_in_message"));
    subtitle->setTextColor(ui::Color::white(0.4));
    root->addSubview(subtitle);

    double y = kMargin + 40 + kLine + 12;
    std::vector<std::pair<std::string, std::string>> lines = {{"uk", "\"" + request_.uk + "\""}};
    if (kind_ == FileOperationScreenKind::NetPrintViewController)
        lines.emplace_back("fileName", request_.fileName ? "\"" + *request_.fileName + "\"" : "(none)");
    for (const auto& [name, value] : lines) {
        auto line = std::make_shared<ui::Label>(cg::Rect(kMargin, y, width - 2 * kMargin, kLine));
        line->setFont(ui::Font::systemFont(15));
        line->setText(name + " = " + value);
        root->addSubview(line);
        y += kLine;
    }
}
