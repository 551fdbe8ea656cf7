#include "app/ClipboardBridge.h"

namespace host {

void ClipboardBridge::install(std::shared_ptr<DesktopClipboard> desktop) {
    ui::Pasteboard::general().setHost(desktop ? std::make_shared<ClipboardBridge>(std::move(desktop)) : nullptr);
}

void ClipboardBridge::pasteboardDidChange(const std::vector<ui::Pasteboard::Item>& items) {
    std::optional<std::string> text;
    if (!items.empty()) {
        for (const auto& [type, value] : items.front()) {
            if (ui::Pasteboard::isTextType(type) && value.isString()) {
                text = *value.asString();
                break;
            }
        }
    }
    std::lock_guard lock(mutex_);
    if (text) desktop_->setText(*text);
    seen_ = desktop_->text();
}

std::optional<std::vector<ui::Pasteboard::Item>> ClipboardBridge::currentItems() {
    std::lock_guard lock(mutex_);
    auto text = desktop_->text();
    if (!text || text->empty() || text == seen_) return std::nullopt;
    ui::Pasteboard::Item item;
    item[ui::PasteboardTypeUTF8PlainText] = ns::Value(*text);
    return std::vector<ui::Pasteboard::Item>{item};
}

}  // namespace host
