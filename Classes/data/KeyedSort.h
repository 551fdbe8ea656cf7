#pragma once
// A stable sort of a list by a key read once per element: for orders whose comparison would
// otherwise format or parse the same texts of an element at every comparison. Header only; the
// list is sorted in place on the calling thread.

#include <algorithm>
#include <utility>
#include <vector>

// Sorts `list` stably by keyOf(element), compare(keyA, keyB) < 0 putting A first.
template <class Element, class KeyOf, class Compare>
void stableSortByKey(std::vector<Element>& list, KeyOf keyOf, Compare compare) {
    using Key = decltype(keyOf(list.front()));
    std::vector<std::pair<Key, Element>> keyed;
    keyed.reserve(list.size());
    for (auto& element : list) keyed.emplace_back(keyOf(element), std::move(element));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&compare](const auto& a, const auto& b) { return compare(a.first, b.first) < 0; });
    for (std::size_t i = 0; i < keyed.size(); ++i) list[i] = std::move(keyed[i].second);
}
