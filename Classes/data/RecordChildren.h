#pragma once
// RecordChildren: the child elements a record reader asks for, found in one walk over the
// record's element. A reader lists the children it reads once, in a RecordChildNames table; the
// index keeps, for each listed name, the first child element of that local name (whatever its
// namespace), the one ns::XmlNode::firstChildElement finds. A record of n fields so costs one walk
// over its children instead of one per field, which for the schedule's events (over thirty
// fields, as many children) was most of reading a day's answer.
//
// The readers answer what VHCommon::parserElementString and parserElementInteger answer for the
// same element and name: the child's text (every text below it), or the given value when the
// element has no such child. A name the table does not list is looked up by a walk of its own.
// Each thread remembers, for a few tables, which slot the child at each place of the last
// element had, and checks that guess by name before it looks a name up.
//
// Threading: a table is immutable once made and may be shared by threads (make it a function-local
// static); an index lives on one thread, no longer than the document of its element.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/XmlDocument.h"

class RecordChildNames {
public:
    static constexpr std::size_t kMaxNames = 64;
    // The names are kept as views: pass string literals (or texts that outlive the table).
    RecordChildNames(std::initializer_list<std::string_view> names);
    // A table of the names of both (a subclass's fields and its base's).
    RecordChildNames(const RecordChildNames& first, std::initializer_list<std::string_view> more);

    std::optional<std::size_t> find(std::string_view name) const;
    std::size_t size() const { return names_.size(); }
    std::string_view nameAt(std::size_t slot) const { return names_[slot]; }

private:
    void add(std::string_view name);
    std::unordered_map<std::string_view, std::size_t> slots_;
    std::vector<std::string_view> names_;  // by slot
};

class RecordChildren {
public:
    RecordChildren(ns::XmlNode element, const RecordChildNames& names);

    // The first child element of that local name; null when there is none.
    ns::XmlNode child(std::string_view name) const;
    // The child's text, else `absent` (or "" when that is absent too).
    std::string string(std::string_view name, const std::optional<std::string>& absent) const;
    // The child's text read as an integer, else `absent`.
    std::int64_t integer(std::string_view name, std::int64_t absent) const;

    // An element's text, as ns::XmlNode::text() answers it.
    static std::string textOf(ns::XmlNode element);

private:
    std::optional<std::size_t> slotOf(std::string_view name) const;

    ns::XmlNode element_;
    const RecordChildNames& names_;
    // Readers mostly ask in the table's order: the slot after the last one asked is tried first.
    mutable std::size_t nextSlot_ = 0;
    std::array<ns::XmlNode, RecordChildNames::kMaxNames> found_{};
};
