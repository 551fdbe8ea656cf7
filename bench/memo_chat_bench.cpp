// The chat message list of a month (ChatListViewController with VHChatListCell rows) in a 703 x
// 620 table: 2,000 messages of 1 to 300 characters, Japanese and Latin, a third with an
// attachment, newest first as a listing gives them.
//
//   BM_ChatListReloadAndScroll: the rows set, the table reloaded (every row's height) and scrolled
//   end to end by its height per step (each row that comes in filled), with the row measurements
//   forgotten first, so every text is measured anew. "us_per_row" is the time per row.
//   BM_ChatRowRatio: the same against the floor, the same 2,000 texts measured once each with bare
//   pango (one layout, the cell's font and width W - 45, word-and-character wrapping), in
//   interleaved rounds, the list first in one round and the floor first in the next: "ratio" =
//   list time / floor time (goal at most 1.3), with both medians per row and load_avg_1m.
//   CC_BENCH_ROUNDS sets the number of rounds (9 by default).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/memo/ChatListViewController.h"
#include "Classes/memo/VHChatListCell.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

constexpr int kChatBenchMessages = 2000;
constexpr double kChatBenchWidth = 703;

// Deterministic texts: Latin words and Japanese runs, 1 to 300 characters.
std::vector<std::string> chatBenchTexts() {
    static const char* latin[] = {"crane", "site", "drawing", "meeting", "ok", "tomorrow", "the", "plan", "is", "ready"};
    static const char* japanese[] = {"了解", "会議", "図面", "現場", "明日", "確認", "します", "です"};
    std::mt19937 random(94);
    std::vector<std::string> texts;
    for (int i = 0; i < kChatBenchMessages; ++i) {
        const std::size_t target = 1 + random() % 300;
        std::string text;
        std::size_t units = 0;
        const bool jp = i % 2 == 0;
        while (units < target) {
            if (jp) {
                const std::string word = japanese[random() % 8];
                text += word;
                units += word.size() / 3;
            } else {
                const std::string word = latin[random() % 10];
                text += word + " ";
                units += word.size() + 1;
            }
            if (random() % 40 == 0) text += "\n", ++units;
        }
        texts.push_back(text);
    }
    return texts;
}

ChatListViewController::Rows chatBenchRows(const std::vector<std::string>& texts) {
    ChatListViewController::Rows rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto row = std::make_shared<CalendarLogMemoInfo>();
        row->setFileName(texts[i]);
        row->setSelectFilePath(i % 3 == 0 ? std::string("/SHAREFILE/Projects/plan.txt") : std::string());
        auto file = std::make_shared<fileInformation>();
        file->setAuthor(std::string(i % 2 ? "demo" : "alice"));
        file->setAuthorname(std::string(i % 2 ? "Demo User" : "Alice Example"));
        file->setCreationdate(std::string("Wed, 16 Dec 2026 09:05:00 GMT"));
        row->setFileInfo(file);
        rows.push_back(row);
    }
    return rows;
}

struct ChatBenchScene {
    ChatBenchScene() {
        ns::RunLoop::setMainThread();
        list = std::make_shared<ChatListViewController>();
        root = std::make_shared<ui::View>(cg::Rect{0, 0, kChatBenchWidth, 620});
        root->addSubview(list->view());
        list->chatTableView()->layoutIfNeeded();
    }
    // Reload and scroll end to end; the rows measured anew.
    void run(const ChatListViewController::Rows& rows) {
        VHChatListCell::forgetMeasurements();
        list->setDataArray(rows);
        auto& table = *list->chatTableView();
        table.reloadData();
        table.setContentOffset({0, 0});
        table.layoutIfNeeded();
        const double end = table.contentSize().height - table.bounds().height();
        for (double y = 0; y < end;) {
            y = std::min(end, y + table.bounds().height());
            table.setContentOffset({0, y});
            table.layoutIfNeeded();
        }
    }
    std::shared_ptr<ChatListViewController> list;
    std::shared_ptr<ui::View> root;
};

// The floor: each text measured once with one bare pango layout.
struct ChatBenchPangoFloor {
    ChatBenchPangoFloor() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cr = cairo_create(surface);
        layout = pango_cairo_create_layout(cr);
        PangoFontDescription* font =
            pango_font_description_from_string(ui::Font::systemFont(14).pangoDescription().c_str());
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_width(layout, static_cast<int>((kChatBenchWidth - VHChatListCell::kMeasureInset) * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    ~ChatBenchPangoFloor() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    double run(const std::vector<std::string>& texts) {
        double total = 0;
        for (const auto& text : texts) {
            pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
            PangoRectangle logical;
            pango_layout_get_extents(layout, nullptr, &logical);
            total += logical.height;
        }
        return total;
    }
    cairo_surface_t* surface;
    cairo_t* cr;
    PangoLayout* layout;
};

double chatBenchSeconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double chatBenchMedian(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double chatBenchLoadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

void BM_ChatListReloadAndScroll(benchmark::State& state) {
    const auto rows = chatBenchRows(chatBenchTexts());
    ChatBenchScene scene;
    double seconds = 0;
    for (auto _ : state) seconds += chatBenchSeconds([&] { scene.run(rows); });
    state.counters["us_per_row"] = seconds * 1e6 / (static_cast<double>(state.iterations()) * kChatBenchMessages);
    state.counters["rows"] = static_cast<double>(scene.list->chatTableView()->numberOfRowsInSection(0));
}
BENCHMARK(BM_ChatListReloadAndScroll)->Unit(benchmark::kMillisecond);

void BM_ChatRowRatio(benchmark::State& state) {
    const auto texts = chatBenchTexts();
    const auto rows = chatBenchRows(texts);
    ChatBenchScene scene;
    ChatBenchPangoFloor floor;
    const char* roundsText = std::getenv("CC_BENCH_ROUNDS");
    const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 9;
    for (auto _ : state) {
        std::vector<double> list, bare, measured, ratios;
        for (int round = 0; round < rounds; ++round) {
            double heights = 0;
            // The list first in even rounds, the floor first in odd ones.
            double a = 0, b = 0;
            if (round % 2 == 0) {
                a = chatBenchSeconds([&] { scene.run(rows); });
                b = chatBenchSeconds([&] { heights = floor.run(texts); });
            } else {
                b = chatBenchSeconds([&] { heights = floor.run(texts); });
                a = chatBenchSeconds([&] { scene.run(rows); });
            }
            benchmark::DoNotOptimize(heights);
            // The row's measuring alone (the rest of a row is its fill and the table's layout).
            VHChatListCell::forgetMeasurements();
            const double c = chatBenchSeconds([&] {
                for (const auto& text : texts)
                    heights += VHChatListCell::measuredTextSize(text, kChatBenchWidth, ui::Font::systemFont(14)).height;
            });
            measured.push_back(c);
            list.push_back(a);
            bare.push_back(b);
            ratios.push_back(a / b);
        }
        state.counters["ratio"] = chatBenchMedian(ratios);
        state.counters["list_us_per_row"] = chatBenchMedian(list) * 1e6 / kChatBenchMessages;
        state.counters["floor_us_per_row"] = chatBenchMedian(bare) * 1e6 / kChatBenchMessages;
        state.counters["measure_us_per_row"] = chatBenchMedian(measured) * 1e6 / kChatBenchMessages;
        state.counters["load_avg_1m"] = chatBenchLoadAverage();
    }
}
BENCHMARK(BM_ChatRowRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
