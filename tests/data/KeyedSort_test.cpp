#include "Classes/data/KeyedSort.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
    int key;
    int serial;  // the place in the list before the sort
};

int compareInts(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Sorted by key, equal keys in their first order: the same as std::stable_sort, for lists that
// grow and shrink from sort to sort (the buffers of the thread are reused), with many ties.
TEST(KeyedSortTest, AgreesWithAStableSortOnListsOfChangingSizes) {
    std::mt19937 random(7);
    for (std::size_t size : {0u, 1u, 2u, 200u, 3u, 60u, 1000u, 5u, 60u}) {
        std::vector<std::shared_ptr<Item>> list;
        for (std::size_t i = 0; i < size; ++i)
            list.push_back(std::make_shared<Item>(Item{static_cast<int>(random() % 7), static_cast<int>(i)}));
        auto expected = list;
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a->key < b->key; });
        stableSortByKey(list, [](const auto& item) { return item->key; }, compareInts);
        ASSERT_EQ(list, expected) << size;
    }
}

// The key is read once per element, whatever the number of comparisons; keys that own memory
// (texts) and a comparison that orders them backwards.
TEST(KeyedSortTest, ReadsEachKeyOnceAndKeepsTiesInPlace) {
    std::vector<std::string> list = {"b1", "a1", "c1", "a2", "b2", "c2", "a3"};
    int reads = 0;
    stableSortByKey(
        list,
        [&reads](const std::string& text) {
            ++reads;
            return std::string(40, text[0]);  // too long for a string's own room
        },
        [](const std::string& a, const std::string& b) { return -a.compare(b); });
    EXPECT_EQ(reads, 7);
    EXPECT_EQ(list, (std::vector<std::string>{"c1", "c2", "b1", "b2", "a1", "a2", "a3"}));
}

}  // namespace
