// Text helpers on a 1 MiB text: UTF-16 length and percent-coding, for ASCII-only text and for
// mixed Japanese text with emoji (the two shapes of server paths and file names).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/NSString.h"
#include "platform/foundation/PercentCoding.h"

namespace {

constexpr std::size_t kStringBenchMiB = 1 << 20;

std::string makeText(bool mixed) {
    // "/FOLDER/docs/report 2024.pdf" and "/共有/写真😀/a b.jpg" repeated.
    const std::string piece = mixed ? "/共有/写真😀/a b.jpg" : "/FOLDER/docs/report 2024.pdf";
    std::string text;
    text.reserve(kStringBenchMiB + piece.size());
    while (text.size() < kStringBenchMiB) text += piece;
    text.resize(kStringBenchMiB);
    // Keep the end on a character boundary.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    return text;
}

void BM_Utf16Length(benchmark::State& state) {
    const std::string text = makeText(state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(ns::utf16Length(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf16Length)->Arg(0)->Arg(1);

void BM_PercentEncodeQuery(benchmark::State& state) {
    const std::string text = makeText(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ns::percentEncode(text, ns::CharacterSet::URLQueryAllowed()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PercentEncodeQuery)->Arg(0)->Arg(1);

void BM_PercentDecode(benchmark::State& state) {
    const std::string encoded =
        ns::percentEncode(makeText(state.range(0) != 0), ns::CharacterSet::URLQueryAllowed());
    for (auto _ : state) benchmark::DoNotOptimize(ns::percentDecode(encoded));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_PercentDecode)->Arg(0)->Arg(1);

}  // namespace
