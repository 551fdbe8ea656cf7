#include "Classes/data/RecordChildren.h"

#include <libxml/tree.h>

#include <stdexcept>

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

RecordChildren::RecordChildren(ns::XmlNode element, const RecordChildNames& names) : element_(element), names_(names) {
    const xmlNode* node = element.raw();
    if (!node) return;
    for (xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || !child->name) continue;
        const auto slot = names.find(reinterpret_cast<const char*>(child->name));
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
