#include "platform/uikit/Pasteboard.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/NotificationCenter.h"

namespace ui {

struct Pasteboard::State {
    mutable std::mutex m;
    std::vector<Item> items;
    std::int64_t changeCount = 0;
    std::shared_ptr<Host> host;
};

Pasteboard::State& Pasteboard::state() const {
    static auto* s = new State;  // the general pasteboard lives as long as the process
    return *s;
}

Pasteboard& Pasteboard::general() {
    static auto* board = new Pasteboard;
    return *board;
}

bool Pasteboard::isTextType(const std::string& type) {
    return type == PasteboardTypeUTF8PlainText || type == "public.plain-text" ||
           type == "public.utf16-plain-text" || type == "public.text";
}

namespace {

std::optional<std::string> stringOf(const Pasteboard::Item& item) {
    // The UTF-8 type first, then the other text types in the map's order.
    if (auto it = item.find(PasteboardTypeUTF8PlainText); it != item.end() && it->second.isString())
        return *it->second.asString();
    for (const auto& [type, value] : item) {
        if (Pasteboard::isTextType(type) && value.isString()) return *value.asString();
    }
    return std::nullopt;
}

}  // namespace

std::vector<Pasteboard::Item> Pasteboard::snapshot() const {
    State& s = state();
    std::shared_ptr<Host> host;
    {
        std::lock_guard<std::mutex> g(s.m);
        host = s.host;
        if (!host) return s.items;
    }
    if (auto desktop = host->currentItems()) return *desktop;
    std::lock_guard<std::mutex> g(s.m);
    return s.items;
}

std::optional<std::string> Pasteboard::string() const {
    auto items = snapshot();
    if (items.empty()) return std::nullopt;
    return stringOf(items.front());
}

void Pasteboard::setString(const std::string& text) {
    setValue(ns::Value(text), PasteboardTypeUTF8PlainText);
}

std::vector<std::string> Pasteboard::strings() const {
    std::vector<std::string> out;
    for (const auto& item : snapshot()) {
        if (auto text = stringOf(item)) out.push_back(*text);
    }
    return out;
}

void Pasteboard::setStrings(const std::vector<std::string>& texts) {
    std::vector<Item> items;
    for (const auto& t : texts) items.push_back(Item{{PasteboardTypeUTF8PlainText, ns::Value(t)}});
    setItems(std::move(items));
}

bool Pasteboard::hasStrings() const {
    auto items = snapshot();
    return std::any_of(items.begin(), items.end(), [](const Item& i) { return stringOf(i).has_value(); });
}

void Pasteboard::setValue(const ns::Value& value, const std::string& type) {
    setItems({Item{{type, value}}});
}

std::optional<ns::Value> Pasteboard::valueForPasteboardType(const std::string& type) const {
    auto items = snapshot();
    if (items.empty()) return std::nullopt;
    auto it = items.front().find(type);
    if (it == items.front().end()) return std::nullopt;
    return it->second;
}

std::optional<ns::Data> Pasteboard::dataForPasteboardType(const std::string& type) const {
    auto value = valueForPasteboardType(type);
    if (!value) return std::nullopt;
    if (const ns::Data* d = value->asData()) return *d;
    if (value->isString()) {
        const std::string& text = *value->asString();
        return ns::Data(text.begin(), text.end());
    }
    return std::nullopt;
}

std::vector<std::string> Pasteboard::pasteboardTypes() const {
    auto items = snapshot();
    std::vector<std::string> types;
    if (!items.empty()) {
        for (const auto& [type, value] : items.front()) types.push_back(type);
    }
    return types;
}

bool Pasteboard::containsPasteboardType(const std::string& type) const {
    auto types = pasteboardTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

std::vector<Pasteboard::Item> Pasteboard::items() const {
    return snapshot();
}

void Pasteboard::setItems(std::vector<Item> items) {
    State& s = state();
    std::shared_ptr<Host> host;
    {
        std::lock_guard<std::mutex> g(s.m);
        s.items = std::move(items);
        ++s.changeCount;
        host = s.host;
        items = s.items;
    }
    if (host) host->pasteboardDidChange(items);
    ns::NotificationCenter::defaultCenter().post(PasteboardChangedNotification, this);
}

std::size_t Pasteboard::numberOfItems() const {
    return snapshot().size();
}

std::int64_t Pasteboard::changeCount() const {
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    return s.changeCount;
}

void Pasteboard::clear() {
    setItems({});
}

void Pasteboard::setHost(std::shared_ptr<Host> host) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.m);
    s.host = std::move(host);
}

}  // namespace ui
