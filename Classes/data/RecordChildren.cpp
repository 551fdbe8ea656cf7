#include "Classes/data/RecordChildren.h"

#include <libxml/tree.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "platform/foundation/NumberReading.h"

RecordChildNames::RecordChildNames(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) add(name);
}

RecordChildNames::RecordChildNames(const RecordChildNames& first, std::initializer_list<std::string_view> more)
    : slots_(first.slots_), names_(first.names_) {
    for (std::string_view name : more) add(name);
}

void RecordChildNames::add(std::string_view name) {
    if (slots_.count(name)) return;
    if (slots_.size() >= kMaxNames) throw std::length_error("RecordChildNames: too many names");
    const std::size_t slot = names_.size();
    slots_.emplace(name, slot);
    names_.push_back(name);
}

std::optional<std::size_t> RecordChildNames::find(std::string_view name) const {
    auto it = slots_.find(name);
    if (it == slots_.end()) return std::nullopt;
    return it->second;
}

namespace {

// The slots of the children of the last element read with a table, by the children's places:
// the records of one answer list their children in the same order, so the slot of the child at
// the same place in the element before is tried first (one comparison of names instead of a
// look-up). A few tables per thread, as a record's reader may read a record of another kind
// inside it.
class SlotGuesses {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    std::vector<std::size_t>& of(const RecordChildNames& names) {
        for (Entry& entry : entries_) {
            if (entry.names == &names) return entry.slots;
        }
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % entries_.size();
        entry.names = &names;
        entry.slots.clear();
        return entry.slots;
    }

private:
    struct Entry {
        const RecordChildNames* names = nullptr;
        std::vector<std::size_t> slots;
    };
    std::array<Entry, 4> entries_{};
    std::size_t next_ = 0;
};

}  // namespace

RecordChildren::RecordChildren(ns::XmlNode element, const RecordChildNames& names) : element_(element), names_(names) {
    const xmlNode* node = element.raw();
    if (!node) return;
    thread_local SlotGuesses guesses;
    std::vector<std::size_t>& guessed = guesses.of(names);
    std::size_t place = 0;
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->name) continue;
        const std::string_view name(reinterpret_cast<const char*>(child->name));
        std::optional<std::size_t> slot;
        // A guess is checked (a table made anew at the place of another one may be smaller).
        if (place < guessed.size() && guessed[place] < names.size() && names.nameAt(guessed[place]) == name) {
            slot = guessed[place];
        } else {
            slot = names.find(name);
            if (place >= guessed.size()) guessed.resize(place + 1, SlotGuesses::kNone);
            guessed[place] = slot.value_or(SlotGuesses::kNone);
        }
        ++place;
        if (slot && !found_[*slot]) found_[*slot] = ns::XmlNode(child);  // the first of a name counts
    }
}

std::optional<std::size_t> RecordChildren::slotOf(std::string_view name) const {
    if (nextSlot_ < names_.size() && names_.nameAt(nextSlot_) == name) return nextSlot_++;
    const auto slot = names_.find(name);
    if (slot) nextSlot_ = *slot + 1;
    return slot;
}

ns::XmlNode RecordChildren::child(std::string_view name) const {
    if (const auto slot = slotOf(name)) return found_[*slot];
    return element_.firstChildElement(name);
}

std::string RecordChildren::textOf(ns::XmlNode element) {
    const xmlNode* node = element.raw();
    // Most fields hold one text node: its content is the element's text.
    if (node && node->children && !node->children->next && node->children->type == XML_TEXT_NODE &&
        node->children->content)
        return reinterpret_cast<const char*>(node->children->content);
    if (node && !node->children) return std::string();
    return element.text();
}

std::string RecordChildren::string(std::string_view name, const std::optional<std::string>& absent) const {
    if (ns::XmlNode found = child(name)) return textOf(found);
    return absent.value_or(std::string());
}

std::int64_t RecordChildren::integer(std::string_view name, std::int64_t absent) const {
    if (ns::XmlNode found = child(name)) return ns::integerValue(textOf(found));
    return absent;
}
