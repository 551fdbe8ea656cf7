#pragma once
// ui::Pasteboard: the general pasteboard, in memory.
//
// The pasteboard holds items; each item holds one value per type (a uniform type identifier
// such as "public.utf8-plain-text"). Strings are items whose value is text under a text type
// ("public.utf8-plain-text", "public.plain-text", "public.utf16-plain-text", "public.text");
// setString() writes one item of "public.utf8-plain-text". Every change replaces the whole
// contents and counts up changeCount().
//
// The text fields and text views paste from here ("paste:" is offered only while it holds a
// string) and copy their selection to it. A window build may connect the desktop clipboard
// through setHost(): the host is told every change and, when it answers, supplies what the
// pasteboard reads (headless there is no host and the pasteboard is its own truth).
//
// Thread-safe.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace ui {

inline constexpr const char* PasteboardTypeUTF8PlainText = "public.utf8-plain-text";
inline constexpr const char* PasteboardNameGeneral = "com.apple.UIKit.pboard.general";
inline constexpr const char* PasteboardChangedNotification = "UIPasteboardChangedNotification";

class Pasteboard {
public:
    // One item: values by type.
    using Item = std::map<std::string, ns::Value>;

    // Where the contents go in and out of the desktop (the window build).
    class Host {
    public:
        virtual ~Host() = default;
        virtual void pasteboardDidChange(const std::vector<Item>& items) = 0;
        // The desktop's current contents, or nullopt to keep the pasteboard's own.
        virtual std::optional<std::vector<Item>> currentItems() = 0;
    };

    static Pasteboard& general();

    std::string name() const { return PasteboardNameGeneral; }

    // ---------------------------------------------------------------- strings
    // The first item's string, nullopt when it holds none.
    std::optional<std::string> string() const;
    void setString(const std::string& text);
    // Every item's string, in item order (items without one are skipped).
    std::vector<std::string> strings() const;
    void setStrings(const std::vector<std::string>& texts);
    bool hasStrings() const;

    // ---------------------------------------------------------------- typed values
    // The contents become one item holding `value` under `type`.
    void setValue(const ns::Value& value, const std::string& type);
    // The first item's value of that type.
    std::optional<ns::Value> valueForPasteboardType(const std::string& type) const;
    void setData(const ns::Data& data, const std::string& type) { setValue(ns::Value(data), type); }
    std::optional<ns::Data> dataForPasteboardType(const std::string& type) const;
    // The first item's types, sorted.
    std::vector<std::string> pasteboardTypes() const;
    bool containsPasteboardType(const std::string& type) const;

    std::vector<Item> items() const;
    void setItems(std::vector<Item> items);
    std::size_t numberOfItems() const;

    // Counts every change of contents (also clear()).
    std::int64_t changeCount() const;
    // Empties the pasteboard (tests, reset).
    void clear();

    void setHost(std::shared_ptr<Host> host);

    static bool isTextType(const std::string& type);

    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

private:
    Pasteboard() = default;
    std::vector<Item> snapshot() const;
    struct State;
    State& state() const;
};

}  // namespace ui
