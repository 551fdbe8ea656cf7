// The groupware screens against the emulator on loopback (in this process, signed in as ann of
// ACME), and the phone book's filter alone.
//
// Month page (CalendarViewController, the calendar tab's 320-point column):
//   BM_CalendarRedraw: the shown month holds 300 events and so do the months before and after
//   it; the data manager's redrawCalendar over the page's 42 cells, each cell's image views
//   rebuilt from its marks (goal under 1 ms).
//   BM_CalendarPageRender: the same page drawn into a 320 x 768 surface that is kept (a window
//   redraws into its own), layout pass included (goal under 16 ms).
//   BM_DayEventListRatio: a day of 200 events: the data manager's refreshEventList (the request,
//   the records, the order by start time) against the floor, one libcurl GET of the same day with
//   ann's Authorization plus a bare libxml2 parse and the XPath query of its Event elements, in
//   interleaved rounds: "ratio" = client time / floor time (goal at most 1.5).
//   BM_DayListScrollOneScreen: that day's list (the page's table, 320 x 340) moved by its height
//   per step with the layout pass that brings in the new rows (goal under 1 ms; the platform's
//   floor is BM_TableScrollOneScreen of platform_bench).
//
// Week event list (NCEventListViewController, the 700 x 748 panel over the right column), a week
// of 7 x 60 events and 60 more that begin in the week before and run on into it:
//   BM_WeekListLoadRatio: refreshList until its carry-in pass has swapped in the carried events
//   against the floor, the same 14 day GETs on one reused libcurl handle with ann's Authorization,
//   each answer parsed by bare libxml2 with the XPath query of its Event elements, in interleaved
//   rounds: "ratio" (goal at most 1.5).
//   BM_WeekListScrollOneScreen: the week's table moved by its height per step, rows rebuilt (goal
//   under 1 ms; floor BM_TableScrollOneScreen of platform_bench).
//   BM_WeekListFirstDisplay: the table reloaded and the panel (704 x 748) drawn into a kept
//   surface, layout pass included (goal under 16 ms).
//
// Phone book (PhoneBookViewController), 10,000 contacts in 20 groups seeded by the emulator's
// bulk hook (emu::seedBulkPhoneBook):
//   BM_PhoneBookRefreshRatio: the data manager's refreshPhoneBook (the request, one record per
//   contact with every child, the order by reading) against the floor, one libcurl GET of
//   "/PHONEBOOK" plus a bare libxml2 parse, the XPath query of its PhoneBookItem elements and a
//   walk over their children reading each text, in interleaved rounds: "ratio" (goal at most 1.5).
//   BM_ContactListRefresh/<term>: the screen's refreshData and refreshView (the filter, the table
//   reloaded and its first screen laid out) for all contacts, one kana tab, one group and one
//   search text (goal under 5 ms each).
//   BM_ContactListScrollOneScreen: the contact list moved by its height per step (goal under 1 ms).
//   BM_ContactList<term> (filter only): phonebook::filterContacts over 10,000 records made in
//   memory, without the screen.
//
// Every round-based ratio also reports the median milliseconds of both sides and load_avg_1m.
// CC_BENCH_ROUNDS sets the number of rounds (9 by default).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/calendar/CalendarViewController.h"
#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/phonebook/PhoneBookRules.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "bench/BenchSupport.h"
#include "bench/DataLayerBenchSupport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "tools/emulator/GroupwareBulk.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMonthEvents = 300;
constexpr std::size_t kDayEvents = 200;
constexpr std::int64_t kBusyDay = 15;
constexpr std::size_t kWeekDayEvents = 60;
constexpr std::size_t kCarriedEvents = 60;
constexpr std::size_t kContacts = 10000;
constexpr std::size_t kGroups = 20;

// Turns the main run loop until the condition holds (false after a minute).
bool waitUntil(const std::function<bool()>& condition) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > end) return false;
        ns::RunLoop::main().runOnce(0.005);
    }
    return true;
}

struct YearMonth {
    int year;
    int month;
};
YearMonth monthFrom(YearMonth base, int offset) {
    const int index = base.year * 12 + (base.month - 1) + offset;
    return {index / 12, index % 12 + 1};
}
std::string dayPath(YearMonth m, std::int64_t day) {
    char path[40];
    std::snprintf(path, sizeof path, "/SCHEDULE/%04d/%02d/%02lld", m.year, m.month, static_cast<long long>(day));
    return path;
}

// The floor's parse: no network, no entities (as the client parses), the protocol namespace
// bound to "foo", the elements selected; `visit` sees each selected element. Answers how many
// were selected.
int bareParse(const std::string& body, const char* query, const std::function<void(xmlNodePtr)>& visit) {
    xmlDocPtr doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlXPathContextPtr ctx = doc ? xmlXPathNewContext(doc) : nullptr;
    xmlXPathObjectPtr obj = nullptr;
    if (ctx) {
        const std::string ns = BrandSettings::shared()->protocolNamespace();
        xmlXPathRegisterNs(ctx, BAD_CAST "foo", BAD_CAST ns.c_str());
        obj = xmlXPathEvalExpression(BAD_CAST query, ctx);
    }
    const int found = obj && obj->nodesetval ? obj->nodesetval->nodeNr : 0;
    if (visit) {
        for (int i = 0; i < found; ++i) visit(obj->nodesetval->nodeTab[i]);
    }
    if (obj) xmlXPathFreeObject(obj);
    if (ctx) xmlXPathFreeContext(ctx);
    if (doc) xmlFreeDoc(doc);
    return found;
}

// Every child element's name and text read, as a reader of the record's fields does.
void readChildren(xmlNodePtr element) {
    std::size_t bytes = 0;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        bytes += xmlStrlen(child->name);
        for (xmlNodePtr text = child->children; text; text = text->next) {
            if (text->content) bytes += static_cast<std::size_t>(xmlStrlen(text->content));
        }
    }
    benchmark::DoNotOptimize(bytes);
}

// The loop of a scrolling benchmark: one screen height further per step, back to the top at the end.
void scrollOneScreen(benchmark::State& state, ui::TableView& table) {
    table.setContentOffset({0, 0});
    table.layoutIfNeeded();
    const double end = table.contentSize().height - table.bounds().height();
    if (end <= table.bounds().height()) {
        state.SkipWithError("the list is shorter than two screens");
        return;
    }
    double y = 0;
    for (auto _ : state) {
        y += table.bounds().height();
        if (y > end) y = 0;
        table.setContentOffset({0, y});
        table.layoutIfNeeded();
    }
    state.counters["visible_cells"] = static_cast<double>(table.visibleCells().size());
    state.counters["rows"] = static_cast<double>(table.numberOfRowsInSection(0));
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}

// "yyyy/mm/dd" of a date.
std::string dayText(ns::Date date) {
    const ns::DateComponents c = NSDateExtension::getComponents(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", static_cast<int>(c.year.value_or(0)),
                  static_cast<int>(c.month.value_or(0)), static_cast<int>(c.day.value_or(0)));
    return text;
}

// Timed events that begin on `from` and end on `to`, as the client's writer sends them.
std::vector<emu::EventSeed> spanningEvents(const std::string& author, ns::Date from, ns::Date to, std::size_t count) {
    const ns::DateComponents a = NSDateExtension::getComponents(from);
    const ns::DateComponents b = NSDateExtension::getComponents(to);
    auto integer = [](const char* name, long v) {
        return std::string("<") + name + " type=\"integer\">" + std::to_string(v) + "</" + name + ">";
    };
    std::vector<emu::EventSeed> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string children = integer("shareRange", 0) + integer("editpermission", 0) +
                               integer("startyear", a.year.value_or(0)) + integer("startmonth", a.month.value_or(0)) +
                               integer("startday", a.day.value_or(0)) + integer("endyear", b.year.value_or(0)) +
                               integer("endmonth", b.month.value_or(0)) + integer("endday", b.day.value_or(0)) +
                               integer("beginHour", static_cast<long>(i % 12)) + integer("beginMin", 0) +
                               integer("endHour", 18) + integer("endMin", 0) + integer("isAllday", 0) +
                               "<eventDetail type=\"string\">Carried " + std::to_string(i) + "</eventDetail>";
        out.push_back(emu::EventSeed{author, dayText(from), "AM", children});
    }
    return out;
}

// ------------------------------------------------------------------------------ the scene

// The signed-in data layer with its seeded records and the two screens, made once for the
// program at first use. The month shown first is today's.
class GroupwareBenchScene {
public:
    GroupwareBenchScene() {
        if (!layer.ready()) return;
        const TodayInfo today = layer.manager->todayInfo();
        month = {static_cast<int>(today.year), static_cast<int>(today.month)};
        busyMonth = monthFrom(month, 3);
        for (int offset : {-1, 0, 1}) {
            const YearMonth m = monthFrom(month, offset);
            const int days = static_cast<int>(CalendarDataManager::daysInMonth(m.year, m.month));
            layer.records().addEvents("ACME", emu::bulkMonthEvents("ann", m.year, m.month, days, kMonthEvents));
        }
        layer.records().addEvents(
            "ACME", emu::bulkDayEvents("ann", dayPath(busyMonth, kBusyDay).substr(10), kDayEvents));
        emu::seedBulkPhoneBook(layer.records(), "ACME", "ann", kContacts, kGroups);
        // The busy week: the Monday of the 15th six months on; carried events from its Saturday
        // before to its Wednesday.
        const YearMonth weekMonth = monthFrom(month, 6);
        weekMonday = NCEventListViewController::mondayOf(
            NSDateExtension::getDateFromYear(weekMonth.year, weekMonth.month, 15).value_or(ns::Date(0)));
        for (int k = 0; k < 7; ++k)
            layer.records().addEvents("ACME", emu::bulkDayEvents("ann", dayText(weekDay(k)), kWeekDayEvents));
        layer.records().addEvents("ACME", spanningEvents("ann", weekDay(-2), weekDay(2), kCarriedEvents));

        window = std::make_shared<ui::Window>();
        layer.delegate->setWindow(window);
        calendar = CalendarViewController::create();
        window->setRootViewController(calendar);
        window->makeKeyAndVisible();
        calendar->view()->setFrame(cg::Rect(0, 0, CalendarViewController::kColumnWidth, 768));
        ui::ScreenInspector::settle();
        calendar->doManualWillAppear();
        ready_ = ui::ScreenInspector::settle();
    }

    bool ready() const { return ready_; }

    // The page showing today's month, loaded.
    bool showMonth() {
        layer.manager->goYearMonth(month.year, month.month);
        calendar->refreshAllCalendar();
        return ui::ScreenInspector::settle();
    }
    // The page showing the day of 200 events, its list loaded.
    bool showBusyDay() {
        layer.manager->goYearMonth(busyMonth.year, busyMonth.month);
        calendar->refreshAllCalendar();
        for (std::int64_t i = 0; i < 42; ++i) {
            auto cell = calendar->cellAt(i);
            if (cell && cell->day == kBusyDay && cell->dayFlag != CalendarDayButton::kDayOfMonthBefore &&
                cell->dayFlag != CalendarDayButton::kDayOfMonthAfter) {
                calendar->toggleCalendarButton(*cell);
                return waitUntil([this] { return calendar->dataArray.size() == kDayEvents; });
            }
        }
        return false;
    }
    // The phone book as the window's root, entered, its 10,000 contacts listed.
    bool showPhoneBook() {
        if (!phoneBook) {
            phoneBook = std::make_shared<PhoneBookViewController>();
            window->setRootViewController(phoneBook);
            ui::ScreenInspector::settle();
            phoneBook->doManualWillAppear();
        }
        return waitUntil([this] { return phoneBook->dataArray().size() == kContacts; });
    }
    // Back to the calendar as the root.
    void showCalendar() {
        if (window->rootViewController() != calendar) {
            window->setRootViewController(calendar);
            ui::ScreenInspector::settle();
        }
    }

    // Day k of the busy week (negative: the week before), a local midnight.
    ns::Date weekDay(int k) const { return dayAfter(weekMonday, k); }
    static ns::Date dayAfter(ns::Date day, int k) {
        const ns::DateComponents c = NSDateExtension::getComponents(day);
        return NSDateExtension::getDateFromYear(c.year.value_or(0), c.month.value_or(0), c.day.value_or(0) + k)
            .value_or(day);
    }
    // The week list on the busy week, loaded with its carried events.
    bool showWeek() {
        showCalendar();
        if (!weekList) {
            weekList = std::make_shared<NCEventListViewController>();
            weekList->view()->setFrame(cg::Rect(321, 20, 704, 748));
            window->rootViewController()->view()->addSubview(weekList->view());
        }
        weekList->needScroll = false;
        weekList->refreshList(weekMonday);
        return waitUntil([this] { return !weekList->isLoading(); }) &&
               weekList->eventList.size() == 7 && weekList->eventList[0].size() == kWeekDayEvents + kCarriedEvents;
    }

    benchsupport::SignedInDataLayer layer;
    ns::Date weekMonday{0};
    std::shared_ptr<NCEventListViewController> weekList;
    YearMonth month{};
    YearMonth busyMonth{};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CalendarViewController> calendar;
    std::shared_ptr<PhoneBookViewController> phoneBook;

private:
    bool ready_ = false;
};

GroupwareBenchScene* groupwareBenchScene(benchmark::State& state) {
    static GroupwareBenchScene* shared =
        new GroupwareBenchScene();  // lives for the program: the screens outlive every benchmark
    if (!shared->ready()) {
        state.SkipWithError("the signed-in data layer could not be set up");
        return nullptr;
    }
    return shared;
}

// ------------------------------------------------------------------------------ month page

void BM_CalendarRedraw(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    s->showCalendar();
    if (!s->showMonth()) return state.SkipWithError("the month did not load");
    auto& manager = *s->layer.manager;
    for (auto _ : state) manager.redrawCalendar(s->calendar->dicdailyBtn);
    int marked = 0;
    for (std::int64_t i = 0; i < 42; ++i) {
        if (auto cell = s->calendar->cellAt(i); cell && (cell->morning || cell->afternoon)) ++marked;
    }
    state.counters["marked_cells"] = marked;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_CalendarRedraw)->Unit(benchmark::kMicrosecond);

void BM_CalendarPageRender(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    s->showCalendar();
    if (!s->showMonth()) return state.SkipWithError("the month did not load");
    auto& page = *s->calendar->view();
    const cg::Size size = page.bounds().size;
    auto surface = cg::Context::makeImage(size);
    ui::renderView(page, *surface);
    for (auto _ : state) {
        ui::renderView(page, *surface);
        benchmark::ClobberMemory();
    }
    state.counters["width"] = size.width;
    state.counters["height"] = size.height;
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_CalendarPageRender)->Unit(benchmark::kMillisecond);

void BM_DayEventListRatio(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    s->showCalendar();
    if (!s->showBusyDay()) return state.SkipWithError("the day's events did not load");
    auto& manager = *s->layer.manager;
    benchsupport::CurlGetter getter(s->layer.authorization());
    const std::string url = s->layer.url(dayPath(s->busyMonth, kBusyDay));
    // The client's list is checked after its clock has stopped: eventListArray() answers a copy.
    bool clientRan = false;
    bool listsRight = true;
    benchsupport::runTimeRatio(
        state, "client",
        [&] {
            clientRan = true;
            return manager.refreshEventList() == 1;
        },
        [&] { return getter.get(url) && bareParse(getter.body(), "//foo:Event", nullptr) == static_cast<int>(kDayEvents); },
        [&] {
            if (clientRan) listsRight = listsRight && manager.eventListArray().size() == kDayEvents;
            clientRan = false;
        });
    if (!listsRight) return state.SkipWithError("the day's list did not hold the day's events");
    state.counters["answer_KiB"] = static_cast<double>(getter.body().size()) / 1024;
}
BENCHMARK(BM_DayEventListRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DayListScrollOneScreen(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    s->showCalendar();
    if (!s->showBusyDay()) return state.SkipWithError("the day's events did not load");
    s->calendar->refreshView();
    scrollOneScreen(state, *s->calendar->tableView);
}
BENCHMARK(BM_DayListScrollOneScreen)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------------------ week list

void BM_WeekListLoadRatio(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    if (!s->showWeek()) return state.SkipWithError("the week did not load");
    benchsupport::CurlGetter getter(s->layer.authorization());
    std::vector<std::string> urls;
    for (int k = -7; k < 7; ++k) urls.push_back(s->layer.url("/SCHEDULE/" + dayText(s->weekDay(k))));
    // The week's own events and, in the week before, the carried ones (on its Saturday).
    const int expected = static_cast<int>(7 * kWeekDayEvents + kCarriedEvents);
    benchsupport::runTimeRatio(
        state, "client", [&] { return s->showWeek(); },
        [&] {
            int events = 0;
            for (const auto& url : urls) {
                if (!getter.get(url)) return false;
                events += bareParse(getter.body(), "//foo:Event", nullptr);
            }
            return events == expected;
        });
    state.counters["rows_monday"] = static_cast<double>(s->weekList->eventList[0].size());
}
BENCHMARK(BM_WeekListLoadRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WeekListScrollOneScreen(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    if (!s->showWeek()) return state.SkipWithError("the week did not load");
    scrollOneScreen(state, *s->weekList->ios7TB);
}
BENCHMARK(BM_WeekListScrollOneScreen)->Unit(benchmark::kMicrosecond);

void BM_WeekListFirstDisplay(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    if (!s->showWeek()) return state.SkipWithError("the week did not load");
    auto& panel = *s->weekList->view();
    auto surface = cg::Context::makeImage(panel.bounds().size);
    for (auto _ : state) {
        s->weekList->ios7TB->reloadData();
        panel.layoutIfNeeded();
        ui::renderView(panel, *surface);
        benchmark::ClobberMemory();
    }
    state.counters["width"] = panel.bounds().width();
    state.counters["height"] = panel.bounds().height();
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
}
BENCHMARK(BM_WeekListFirstDisplay)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------ phone book

void BM_PhoneBookRefreshRatio(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    if (!s->showPhoneBook()) return state.SkipWithError("the contacts did not load");
    auto& manager = *s->layer.manager;
    benchsupport::CurlGetter getter(s->layer.authorization());
    const std::string url = s->layer.url("/PHONEBOOK");
    benchsupport::runTimeRatio(
        state, "client", [&] { return manager.refreshPhoneBook() == 1 && manager.phoneBookArray().size() == kContacts; },
        [&] { return getter.get(url) && bareParse(getter.body(), "//foo:PhoneBookItem", readChildren) == static_cast<int>(kContacts); });
    state.counters["answer_KiB"] = static_cast<double>(getter.body().size()) / 1024;
}
BENCHMARK(BM_PhoneBookRefreshRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

enum class Term { All, KanaTab, Group, Search };

void BM_ContactListRefresh(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    if (!s->showPhoneBook()) return state.SkipWithError("the contacts did not load");
    auto& screen = *s->phoneBook;
    auto& manager = *s->layer.manager;
    const auto term = static_cast<Term>(state.range(0));
    // The term set as a tap, a group choice or a search sets it; the timed part is the redraw.
    if (term == Term::KanaTab) {
        screen.kataTabBar()->setSelectedTabIndex(2);
        screen.pageSelectScrollViewClicked();
    } else if (term == Term::Group) {
        manager.setCurrentGroupIndex(3);
    } else if (term == Term::Search) {
        screen.showSearchBar();
        screen.phoneGroupSearch()->setText(std::string("さとう"));
        screen.searchBarSearchButtonClicked(*screen.phoneGroupSearch());
    }
    auto& table = *screen.listTableView();
    for (auto _ : state) {
        screen.refreshData();
        screen.refreshView();
        table.layoutIfNeeded();
    }
    state.counters["shown"] = static_cast<double>(screen.dataArray().size());
    state.counters["load_avg_1m"] = benchsupport::loadAverage();
    // Back to every contact.
    if (term == Term::KanaTab) {
        screen.kataTabBar()->setSelectedTabIndex(0);
        screen.pageSelectScrollViewClicked();
    } else if (term == Term::Group) {
        manager.setCurrentGroupIndex(0);
    } else if (term == Term::Search) {
        screen.searchBarCancelButtonClicked(*screen.phoneGroupSearch());
    }
    screen.refreshData();
    screen.refreshView();
}
BENCHMARK(BM_ContactListRefresh)
    ->ArgName("term")
    ->Arg(static_cast<int>(Term::All))
    ->Arg(static_cast<int>(Term::KanaTab))
    ->Arg(static_cast<int>(Term::Group))
    ->Arg(static_cast<int>(Term::Search))
    ->Unit(benchmark::kMillisecond);

void BM_ContactListScrollOneScreen(benchmark::State& state) {
    GroupwareBenchScene* s = groupwareBenchScene(state);
    if (!s) return;
    if (!s->showPhoneBook()) return state.SkipWithError("the contacts did not load");
    scrollOneScreen(state, *s->phoneBook->listTableView());
}
BENCHMARK(BM_ContactListScrollOneScreen)->Unit(benchmark::kMicrosecond);

// ------------------------------------------------------------------------------ filter alone

struct Book {
    Book() {
        const char* readings[] = {"あおき", "かとう", "さとう", "たなか", "なかむら", "はやし",
                                  "まつもと", "やまだ", "りゅう", "わたなべ", "Smith", ""};
        for (int i = 0; i < 20; ++i) {
            auto group = std::make_shared<PhoneGroupItem>();
            group->setKeyid("group-" + std::to_string(i));
            groups.push_back(group);
        }
        for (std::size_t i = 0; i < kContacts; ++i) {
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

void runFilter(benchmark::State& state, const phonebook::ContactFilter& filter) {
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
    runFilter(state, {});
}
BENCHMARK(BM_ContactListAll)->Unit(benchmark::kMillisecond);

void BM_ContactListKanaTab(benchmark::State& state) {
    phonebook::ContactFilter filter;
    filter.tabIndex = 2;
    runFilter(state, filter);
}
BENCHMARK(BM_ContactListKanaTab)->Unit(benchmark::kMillisecond);

void BM_ContactListGroup(benchmark::State& state) {
    phonebook::ContactFilter filter;
    filter.currentGroupIndex = 3;
    runFilter(state, filter);
}
BENCHMARK(BM_ContactListGroup)->Unit(benchmark::kMillisecond);

void BM_ContactListSearch(benchmark::State& state) {
    phonebook::ContactFilter filter;
    filter.searchText = std::string("Name12");
    runFilter(state, filter);
}
BENCHMARK(BM_ContactListSearch)->Unit(benchmark::kMillisecond);

}  // namespace
