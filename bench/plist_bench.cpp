// Property lists and keyed archives: writing and reading a dictionary of ~1,000 entries and an
// archive of ~1,000 small objects (the size of a large upload queue or listing cache).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

namespace {

ns::Value bigDictionary() {
    ns::Value::Dictionary d;
    for (int i = 0; i < 1000; ++i) {
        const std::string key = "entry-" + std::to_string(i);
        switch (i % 5) {
            case 0:
                d.emplace(
                    key, "/Shared/Folder " + std::to_string(i) + "/ファイル <" + std::to_string(i) + ">.pdf");
                break;
            case 1:
                d.emplace(key, static_cast<long long>(i) * 1'000'003);
                break;
            case 2:
                d.emplace(key, ns::Date(1'700'000'000.0 + i));
                break;
            case 3:
                d.emplace(key, ns::Value::array({i, i % 2 == 0, 0.5 * i}));
                break;
            default:
                d.emplace(key,
                          ns::Value::dictionary({{"id", i}, {"name", "item"}, {"bytes", ns::Data(16, 7)}}));
        }
    }
    return ns::Value(std::move(d));
}

struct FileInfo : ns::Archivable {
    std::string path;
    std::int64_t size = 0;
    std::int32_t kind = 0;
    bool isFolder = false;
    ns::Date modified;
    std::string className() const override { return "BenchFileInfo"; }
    void encodeWithCoder(ns::KeyedArchiver& c) const override {
        c.encodeString(path, "path");
        c.encodeInt64(size, "size");
        c.encodeInt32(kind, "kind");
        c.encodeBool(isFolder, "isFolder");
        c.encodeDate(modified, "modified");
    }
    void initWithCoder(const ns::KeyedUnarchiver& c) override {
        path = c.decodeString("path");
        size = c.decodeInt64("size");
        kind = c.decodeInt32("kind");
        isFolder = c.decodeBool("isFolder");
        modified = c.decodeDate("modified").value_or(ns::Date());
    }
};

struct Listing : ns::Archivable {
    std::vector<std::shared_ptr<FileInfo>> files;
    std::string className() const override { return "BenchListing"; }
    void encodeWithCoder(ns::KeyedArchiver& c) const override { c.encodeArrayOfObjects(files, "files"); }
    void initWithCoder(const ns::KeyedUnarchiver& c) override {
        files = c.decodeArrayOfObjectsOfClass<FileInfo>("files");
    }
};

Listing bigListing() {
    ns::KeyedUnarchiver::registerClass<FileInfo>("BenchFileInfo");
    ns::KeyedUnarchiver::registerClass<Listing>("BenchListing");
    Listing l;
    for (int i = 0; i < 1000; ++i) {
        auto f = std::make_shared<FileInfo>();
        f->path = "/MyFolder/Documents/report-" + std::to_string(i) + ".xlsx";
        f->size = 1024LL * i;
        f->kind = i % 7;
        f->isFolder = i % 10 == 0;
        f->modified = ns::Date(1'700'000'000.0 + i * 60);
        l.files.push_back(std::move(f));
    }
    return l;
}

void BM_PropertyListWrite(benchmark::State& state) {
    const ns::Value v = bigDictionary();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto xml = ns::PropertyList::xmlFromValue(v);
        bytes = xml->size();
        benchmark::DoNotOptimize(xml);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PropertyListWrite);

void BM_PropertyListRead(benchmark::State& state) {
    const std::string xml = *ns::PropertyList::xmlFromValue(bigDictionary());
    for (auto _ : state) {
        auto v = ns::PropertyList::valueFromXml(xml);
        if (!v) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_PropertyListRead);

void BM_ArchiveWrite(benchmark::State& state) {
    const Listing listing = bigListing();
    for (auto _ : state) {
        auto data = ns::KeyedArchiver::archivedData(listing);
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ArchiveWrite);

void BM_ArchiveRead(benchmark::State& state) {
    const ns::Data data = *ns::KeyedArchiver::archivedData(bigListing());
    for (auto _ : state) {
        auto listing = ns::KeyedUnarchiver::unarchiveObjectOfClass<Listing>(data);
        if (!listing || listing->files.size() != 1000) state.SkipWithError("unarchive failed");
        benchmark::DoNotOptimize(listing);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ArchiveRead);

}  // namespace
