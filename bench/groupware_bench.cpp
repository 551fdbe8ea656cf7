// The phone book's contact list over 10,000 contacts: the filter that rebuilds the shown list
// (all contacts, one kana tab, one group, one search text). The goal of each is well under 5 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/phonebook/PhoneBookRules.h"

namespace {

constexpr int kContacts = 10000;

struct Book {
    Book() {
        const char* readings[] = {"あおき", "かとう", "さとう", "たなか", "なかむら", "はやし",
                                  "まつもと", "やまだ", "りゅう", "わたなべ", "Smith", ""};
        for (int i = 0; i < 20; ++i) {
            auto group = std::make_shared<PhoneGroupItem>();
            group->setKeyid("group-" + std::to_string(i));
            groups.push_back(group);
        }
        for (int i = 0; i < kContacts; ++i) {
            auto contact = std::make_shared<PhoneBookItem>();
            const std::string reading = std::string(readings[i % 12]) + std::to_string(i);
            contact->setName_sei("Name" + std::to_string(i));
            contact->setName_mei("Given");
            contact->setName_kana(reading);
            contact->setKanaIndex(CalendarDataManager::getKanaIndexFromString(reading));
            contact->setGroupIndex("group-" + std::to_string(i % 20));
            contacts.push_back(contact);
        }
    }
    std::vector<std::shared_ptr<PhoneBookItem>> contacts;
    std::vector<std::shared_ptr<PhoneGroupItem>> groups;
};

const Book& book() {
    static const Book shared;
    return shared;
}

void run(benchmark::State& state, const phonebook::ContactFilter& filter) {
    const Book& b = book();
    std::size_t shown = 0;
    for (auto _ : state) {
        auto list = phonebook::filterContacts(b.contacts, b.groups, filter);
        shown = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_ContactListAll(benchmark::State& state) {
    run(state, {});
}
BENCHMARK(BM_ContactListAll)->Unit(benchmark::kMillisecond);

void BM_ContactListKanaTab(benchmark::State& state) {
    phonebook::ContactFilter filter;
    filter.tabIndex = 2;
    run(state, filter);
}
BENCHMARK(BM_ContactListKanaTab)->Unit(benchmark::kMillisecond);

void BM_ContactListGroup(benchmark::State& state) {
    phonebook::ContactFilter filter;
    filter.currentGroupIndex = 3;
    run(state, filter);
}
BENCHMARK(BM_ContactListGroup)->Unit(benchmark::kMillisecond);

void BM_ContactListSearch(benchmark::State& state) {
    phonebook::ContactFilter filter;
    filter.searchText = std::string("Name12");
    run(state, filter);
}
BENCHMARK(BM_ContactListSearch)->Unit(benchmark::kMillisecond);

}  // namespace
