#pragma once
// A stable sort of a list by a key read once per element: for orders whose comparison would
// otherwise format or parse the same texts of an element at every comparison. Header only; the
// list is sorted in place on the calling thread.
//
// The keys and the moved elements live in buffers each thread keeps for its next sort, so a sort
// of a list the size of the last one allocates nothing: a large block asked for right after a
// parsed answer's nodes were freed would make the allocator merge all of them first.

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

// Sorts `list` stably by keyOf(element), compare(keyA, keyB) < 0 putting A first.
template <class Element, class KeyOf, class Compare>
void stableSortByKey(std::vector<Element>& list, KeyOf keyOf, Compare compare) {
    using Key = std::decay_t<decltype(keyOf(list.front()))>;
    if (list.size() < 2) return;
    thread_local std::vector<std::pair<Key, std::size_t>> keyed;
    thread_local std::vector<Element> sorted;
    keyed.clear();
    keyed.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) keyed.emplace_back(keyOf(list[i]), i);
    // Equal keys keep their places: the position breaks the tie.
    std::sort(keyed.begin(), keyed.end(), [&compare](const auto& a, const auto& b) {
        const int c = compare(a.first, b.first);
        return c != 0 ? c < 0 : a.second < b.second;
    });
    sorted.clear();
    sorted.reserve(list.size());
    for (const auto& entry : keyed) sorted.push_back(std::move(list[entry.second]));
    std::move(sorted.begin(), sorted.end(), list.begin());
    sorted.clear();
    keyed.clear();
}
