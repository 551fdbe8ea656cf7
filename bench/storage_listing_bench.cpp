// Folder listing answers: a listing of 10,000 entries read into records, against the floor of
// that work, a bare libxml2 parse of the same bytes with the same XPath query. The goal is a
// record reading that costs at most 1.5 times the bare parse (BM_ListingRatio's "ratio").
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "bench/BenchSupport.h"

namespace {

constexpr const char* kNamespace = "urn:bench:listing";
constexpr int kEntries = 10000;

// A listing as the server writes it: every child present, one folder in ten. The bytes are
// written into storage reserved once: freeing a large temporary here would move glibc's dynamic
// mmap threshold and change where both benchmarks' parser buffers come from.
const ns::Data& listingBytes() {
    static const ns::Data data = [] {
        ns::Data out;
        out.reserve(static_cast<std::size_t>(kEntries) * 1100 + 256);
        auto add = [&out](std::string_view text) { out.insert(out.end(), text.begin(), text.end()); };
        add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListResult xmlns=\"");
        add(kNamespace);
        add("\">\n");
        std::string xml;
        for (int i = 0; i < kEntries; ++i) {
            const bool folder = i % 10 == 0;
            const std::string n = std::to_string(i);
            const std::string name = folder ? "Folder " + n : "Report " + n + ".pdf";
            xml =
                "<Contents><Name>" + name + "</Name><resourcename>/" + (folder ? "FOLDER" : "FILE") +
                "/bench/" + name + "</resourcename><folderid>" + (folder ? "F" + n : "") +
                "</folderid><fatherid>F-root</fatherid><author>user" + n +
                "</author><deviceid>device-1</deviceid><Type>" + (folder ? "folder" : "file") +
                "</Type><Size>" + std::to_string(1000 + i * 37) +
                "</Size><LastModified>Sun, 06 Nov 1994 08:49:37 GMT</LastModified><isEmpty>false</isEmpty>"
                "<isowner>1</isowner><editpermission>1</editpermission><timestamp>784111777000</timestamp>"
                "<fullpath>/bench/" +
                name +
                "</fullpath><ownername>Owner Name</ownername><creationdate>Sun, 06 Nov 1994 08:49:37 GMT"
                "</creationdate><owner>owner1</owner><authorname>Author Name</authorname>"
                "<offlineflg>0</offlineflg><expiretime>0</expiretime><isReadOnly>false</isReadOnly>"
                "<lockUserId></lockUserId><lockUserName></lockUserName><lockStartTime></lockStartTime>"
                "<actionType></actionType><actionFileType></actionFileType><actionProgress></actionProgress>"
                "<actionSrc></actionSrc><actionDest></actionDest><OriginalPath></OriginalPath>"
                "<PreAuthorname></PreAuthorname><PreAuthor></PreAuthor><PreModified></PreModified>"
                "</Contents>\n";
            add(xml);
        }
        add("</ListResult>\n");
        return out;
    }();
    return data;
}

// The listing read into records; false when it was not read whole.
bool readRecords(const ns::Data& data, CommandParameter::FileInfoList& list) {
    std::optional<ns::Error> error;
    const auto r =
        RestStorageServiceAdaptor::readFolderListing(data, kNamespace, "/FOLDER/bench", false, list, error);
    return r == CloudServiceResult::kSuccess && list.size() == static_cast<std::size_t>(kEntries);
}

// The floor: parse (no network, no entity substitution, as the client parses) and select the
// entries, nothing more. False when the entries were not all found.
bool bareParse(const ns::Data& data) {
    xmlDocPtr doc =
        xmlReadMemory(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), nullptr,
                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlXPathContextPtr ctx = doc ? xmlXPathNewContext(doc) : nullptr;
    xmlXPathObjectPtr obj = nullptr;
    if (ctx) {
        xmlXPathRegisterNs(ctx, BAD_CAST "foo", BAD_CAST kNamespace);
        obj = xmlXPathEvalExpression(BAD_CAST "//foo:Contents", ctx);
    }
    const int found = obj && obj->nodesetval ? obj->nodesetval->nodeNr : 0;
    if (obj) xmlXPathFreeObject(obj);
    if (ctx) xmlXPathFreeContext(ctx);
    if (doc) xmlFreeDoc(doc);
    benchmark::DoNotOptimize(found);
    return found == kEntries;
}

void BM_ListingToRecords(benchmark::State& state) {
    const ns::Data& data = listingBytes();
    for (auto _ : state) {
        CommandParameter::FileInfoList list;
        if (!readRecords(data, list)) {
            state.SkipWithError("the listing was not read");
            break;
        }
        benchmark::DoNotOptimize(list.data());
        // Dropping the records is the caller's business, not the reading's.
        state.PauseTiming();
        list = CommandParameter::FileInfoList();
        benchsupport::settleHeap();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["entries"] = kEntries;
}
BENCHMARK(BM_ListingToRecords)->Unit(benchmark::kMillisecond);

void BM_BareLibxml2ParseAndXPath(benchmark::State& state) {
    const ns::Data& data = listingBytes();
    for (auto _ : state) {
        if (!bareParse(data)) {
            state.SkipWithError("the bare parse found the wrong number of entries");
            break;
        }
        state.PauseTiming();
        benchsupport::settleHeap();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_BareLibxml2ParseAndXPath)->Unit(benchmark::kMillisecond);

// Both, alternating, so that both see the same load of the machine: "ratio" is the time of the
// record reading over the time of the bare parse (goal <= 1.5).
void BM_ListingRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const ns::Data& data = listingBytes();
    constexpr int kRounds = 15;
    double records = 0;
    double bare = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            CommandParameter::FileInfoList list;
            auto t0 = Clock::now();
            const bool read = readRecords(data, list);
            auto t1 = Clock::now();
            list = CommandParameter::FileInfoList();
            benchsupport::settleHeap();
            auto t2 = Clock::now();
            const bool parsed = bareParse(data);
            auto t3 = Clock::now();
            benchsupport::settleHeap();
            if (!read || !parsed) {
                state.SkipWithError("a variant failed");
                return;
            }
            records += std::chrono::duration<double>(t1 - t0).count();
            bare += std::chrono::duration<double>(t3 - t2).count();
        }
    }
    state.counters["records_ms"] = records * 1000 / (kRounds * static_cast<double>(state.iterations()));
    state.counters["bare_ms"] = bare * 1000 / (kRounds * static_cast<double>(state.iterations()));
    state.counters["ratio"] = bare > 0 ? records / bare : 0;
}
BENCHMARK(BM_ListingRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
