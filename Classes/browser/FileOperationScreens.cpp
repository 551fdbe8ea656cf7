// The operation screens' factories and their recording stand-in.
#include "Classes/browser/FileOperationScreens.h"

#include "Classes/data/OpenerScreens.h"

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

// One slot for each FileOperationScreenKind; a new kind needs this raised too, since slotIndex is
// used as an index without a bounds check.
constexpr std::size_t kSlotCount = 2;

// The one lock guards both the slots and the record of made screens.
struct Registry {
    std::mutex lock;
    std::array<FileOperationScreens::Factory, kSlotCount> slots;
    std::vector<FileOperationScreens::Made> made;
};

// Built on first use, so a factory can be set at any point of start-up.
Registry& registry() {
    static Registry instance;
    return instance;
}

// The enumerator's value is the slot: WebPublishViewController is 0, NetPrintViewController 1, so
// their order matters.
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
        // The factory is copied out under the lock and called after it is released: the mutex is
        // not recursive, so a factory that came back to this class would otherwise deadlock.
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
    // Leaves an empty record behind, so the next call returns only screens made since this one.
    return std::exchange(registry().made, {});
}

FileOperationStandInScreen::FileOperationStandInScreen(FileOperationScreenKind kind, FileOperationScreenRequest request)
    : kind_(kind), request_(std::move(request)) {
    setTitle(FileOperationScreens::className(kind));
    setEdgesForExtendedLayout(ui::RectEdge::None);
}

void FileOperationStandInScreen::loadView() {
    ui::ViewController::loadView();
    std::vector<std::pair<std::string, std::string>> lines = {{"uk", "\"" + request_.uk + "\""}};
    // An absent name reads (none) without quotes, which sets it apart from an empty name, shown as
    // "".
    if (kind_ == FileOperationScreenKind::NetPrintViewController)
        lines.emplace_back("fileName", request_.fileName ? "\"" + *request_.fileName + "\"" : "(none)");
    closeButton_ = layOutStandInView(*this, FileOperationScreens::className(kind_), lines);
}
