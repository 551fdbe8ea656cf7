// The office converter with the installed LibreOffice: documents the tests make themselves become
// PDFs whose first page holds their text, results are cached by key and timestamp, damaged files
// and a missing program fail cleanly, and a converter that hangs is killed with its helpers at its
// time limit or when cancelled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <poppler.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Classes/viewers/OfficeConverter.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Application.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/SteppedWallClock.h"
#include "tests/support/TempDir.h"
#include "tests/viewers/OfficeFixtures.h"

namespace {

namespace fs = std::filesystem;
using Outcome = OfficeConverter::Outcome;

std::string officeConverterReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text of a PDF's page (poppler), and its number of pages.
std::string pageText(const std::string& pdf, int index) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, &error);
    PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, &error) : nullptr;
    g_free(uri);
    if (error) g_error_free(error);
    if (!document) return {};
    std::string text;
    if (PopplerPage* page = poppler_document_get_page(document, index)) {
        gchar* raw = poppler_page_get_text(page);
        text = raw ? raw : "";
        g_free(raw);
        g_object_unref(page);
    }
    g_object_unref(document);
    return text;
}

int pageCount(const std::string& pdf) {
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    PopplerDocument* document = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
    if (!document) return 0;
    const int pages = poppler_document_get_n_pages(document);
    g_object_unref(document);
    return pages;
}

bool waitReal(const std::function<bool()>& condition, double seconds = 60) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class OfficeConverterTest : public ::testing::Test {
protected:
    OfficeConverter::Options options() const {
        OfficeConverter::Options o;
        o.cacheFolder = (dir / "pdf").string();
        o.profileFolder = (dir / "profile").string();
        return o;
    }
    void requireLibreOffice(const OfficeConverter& converter) {
        if (!converter.isAvailable())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps installs it";
    }

    testsupport::TempDir dir;
};

TEST_F(OfficeConverterTest, EachKindBecomesAPdfWithItsTextAndIsCachedByKeyAndTimestamp) {
    OfficeConverter converter(options());
    requireLibreOffice(converter);
    if (IsSkipped()) return;
    for (const auto& kind : officefixtures::kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string document = officefixtures::make(converter, dir / "documents", kind);
        const std::string key = "/SHAREFILE/" + kind.name;
        EXPECT_FALSE(converter.cachedPDF(document, {"", key, "100"}));

        const auto first = converter.convert(document, {"", key, "100"});
        ASSERT_EQ(first.outcome, Outcome::Converted) << first.detail;
        EXPECT_EQ(fs::path(first.pdfPath).parent_path(), dir / "pdf");
        EXPECT_EQ(pageCount(first.pdfPath), kind.pages);
        EXPECT_NE(pageText(first.pdfPath, 0).find(kind.firstText), std::string::npos) << pageText(first.pdfPath, 0);
        EXPECT_EQ(fs::status(first.pdfPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

        // The same version again: the cached file, without a conversion.
        const auto started = converter.conversionsStarted();
        const auto second = converter.convert(document, {"", key, "100"});
        EXPECT_EQ(second.outcome, Outcome::FromCache);
        EXPECT_EQ(second.pdfPath, first.pdfPath);
        EXPECT_EQ(converter.conversionsStarted(), started);
        converter.removeCachedPDF(document, {"", key, "100"});
        EXPECT_FALSE(fs::exists(first.pdfPath));
        EXPECT_FALSE(converter.cachedPDF(document, {"", key, "100"}));
    }
    // A new version of a file is converted anew, under a name of its own.
    const auto kind = officefixtures::kinds().front();
    const std::string key = "/SHAREFILE/" + kind.name;
    const std::string newerDocument = (dir / "documents" / kind.name).string();
    const auto started = converter.conversionsStarted();
    const auto newer = converter.convert(newerDocument, {"", key, "200"});
    EXPECT_EQ(newer.outcome, Outcome::Converted);
    EXPECT_EQ(converter.conversionsStarted(), started + 1);
    EXPECT_EQ(converter.cachedPDF(newerDocument, {"", key, "200"}), newer.pdfPath);
    EXPECT_FALSE(converter.cachedPDF(newerDocument, {"", key, "100"}));
    // Nothing of the work is left beside the results.
    for (const auto& item : fs::directory_iterator(dir / "pdf"))
        EXPECT_EQ(item.path().extension(), ".pdf") << item.path();
    // The private profile kept the settings it was given before its first start.
    const std::string registry =
        officeConverterReadText(dir / "profile" / "user" / "registrymodifications.xcu");
    EXPECT_NE(registry.find("\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value>"), std::string::npos);
    EXPECT_NE(registry.find("\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value>"), std::string::npos);
}

// A stand-in for LibreOffice that "converts" a file at once into a whole one-page PDF carrying
// the file's bytes (one line, in a comment after the header), so that the cache's rules can be
// tried on many versions. Beside the script, a file "<script>.cut" makes it leave the PDF cut to
// half its length, and "<script>.fail" makes it end with status 1 after writing the whole PDF.
std::string copyingConverterForCache(const fs::path& folder) {
    const fs::path script = folder / "copying-office";
    officefixtures::writeText(script, R"(#!/bin/sh
if [ "$1" = --version ]; then echo 'LibreOffice 7.4.0.0'; exit 0; fi
out=; prev=; for a; do [ "$prev" = --outdir ] && out="$a"; prev="$a"; last="$a"; done
name=$(basename "$last"); f="$out/${name%.*}.pdf"
{ printf '%%PDF-1.4\n%%'; cat "$last"; printf '\n'; } > "$f"
o1=$(wc -c < "$f"); printf '1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n' >> "$f"
o2=$(wc -c < "$f"); printf '2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n' >> "$f"
o3=$(wc -c < "$f"); printf '3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n' >> "$f"
x=$(wc -c < "$f")
printf 'xref\n0 4\n0000000000 65535 f \n%010d 00000 n \n%010d 00000 n \n%010d 00000 n \ntrailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$o1" "$o2" "$o3" "$x" >> "$f"
if [ -e "$0.cut" ]; then n=$(wc -c < "$f"); head -c $((n / 2)) "$f" > "$f.half"; mv "$f.half" "$f"; fi
if [ -e "$0.fail" ]; then exit 1; fi
exit 0
)");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// The bytes the copying converter carried into its PDF.
std::string carried(const std::string& pdf) {
    const std::string text = officeConverterReadText(pdf);
    const std::string head = "%PDF-1.4\n%";
    if (!text.starts_with(head)) return "(not a PDF of the copying converter)";
    return text.substr(head.size(), text.find("\n1 0 obj\n") - head.size());
}

// Results outlive the converter (a new launch makes a new one) and are found only for the same
// user, key path, timestamp and content; the least recently used go past the cache's bounds.
TEST_F(OfficeConverterTest, CachedResultsAreKeptAcrossLaunchesPerVersionAndUserWithinBounds) {
    auto options = this->options();
    options.program = copyingConverterForCache(dir.path());
    options.isolateNetwork = false;
    const std::string input = (dir / "in" / "a.docx").string();
    officefixtures::writeText(input, "first");
    const OfficeConverter::CacheKey ann{"https://s acme ann", "/FILE/a.docx", "100"};
    std::string annsPDF;
    {
        OfficeConverter converter(options);
        const auto made = converter.convert(input, ann);
        ASSERT_EQ(made.outcome, Outcome::Converted) << made.detail;
        EXPECT_EQ(carried(made.pdfPath), "first");
        annsPDF = made.pdfPath;
    }
    OfficeConverter later(options);  // the next launch
    EXPECT_EQ(later.cachedPDF(input, ann), annsPDF);
    EXPECT_EQ(later.convert(input, ann).outcome, Outcome::FromCache);
    EXPECT_EQ(later.conversionsStarted(), 0);

    // Another user, another file, another version of the file (also one the server gave the same
    // timestamp): each its own conversion.
    struct Case {
        const char* what;
        OfficeConverter::CacheKey key;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"another user", {"https://s acme bob", ann.path, ann.timestamp}, "first"},
        {"another server", {"https://t acme ann", ann.path, ann.timestamp}, "first"},
        {"another key path", {ann.owner, "/FILE/b.docx", ann.timestamp}, "first"},
        {"a newer timestamp", {ann.owner, ann.path, "200"}, "first"},
        {"changed content, same timestamp", ann, "firsT"},
        {"longer content, same timestamp", ann, "first and more"},
    };
    std::set<std::string> paths{annsPDF};
    std::vector<std::string> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        officefixtures::writeText(input, c.content);
        EXPECT_FALSE(later.cachedPDF(input, c.key));
        const auto result = later.convert(input, c.key);
        ASSERT_EQ(result.outcome, Outcome::Converted) << result.detail;
        EXPECT_EQ(carried(result.pdfPath), c.content);
        EXPECT_TRUE(paths.insert(result.pdfPath).second);
        made.push_back(result.pdfPath);
    }
    officefixtures::writeText(input, "first");
    // Finding a result counts as a use but leaves its modification time, which the PDF check's
    // verdict on the file is kept by: a reopened result is not checked again.
    struct stat before {};
    ASSERT_EQ(::stat(annsPDF.c_str(), &before), 0);
    EXPECT_EQ(later.cachedPDF(input, ann), annsPDF);
    struct stat after {};
    ASSERT_EQ(::stat(annsPDF.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Bounded: three results at most, the least recently used go first (ann's was just used).
    options.cacheLimitFiles = 3;
    OfficeConverter bounded(options);
    officefixtures::writeText(input, "one more");
    const auto newest = bounded.convert(input, ann);
    ASSERT_EQ(newest.outcome, Outcome::Converted);
    std::set<std::string> left;
    for (const auto& item : fs::directory_iterator(dir / "pdf")) left.insert(item.path().string());
    EXPECT_EQ(left, (std::set<std::string>{annsPDF, made.back(), newest.pdfPath}));
    // A result larger than the bound in bytes stays alone.
    options.cacheLimitBytes = 1;
    OfficeConverter tiny(options);
    officefixtures::writeText(input, "the last");
    const auto last = tiny.convert(input, ann);
    ASSERT_EQ(last.outcome, Outcome::Converted);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "pdf"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(last.pdfPath));

    // Without a folder of their own the results lie in the temporary store, in the category the
    // launch's clean-up spares; sign-out removes it.
    const std::string home = ns::FileManager::homeDirectory();
    ns::FileManager::setHomeDirectory((dir / "home").string());
    OfficeConverter::Options inStore;
    inStore.program = options.program;
    inStore.profileFolder = options.profileFolder;
    inStore.isolateNetwork = false;
    const auto stored = OfficeConverter(inStore).convert(input, ann);
    EXPECT_EQ(stored.outcome, Outcome::Converted);
    PathLocalStore::deleteAllTempFiles(true);
    EXPECT_EQ(OfficeConverter(inStore).cachedPDF(input, ann), stored.pdfPath);
    converteddocuments::removeAll();
    EXPECT_FALSE(OfficeConverter(inStore).cachedPDF(input, ann));
    EXPECT_FALSE(fs::exists(stored.pdfPath));
    ns::FileManager::setHomeDirectory(home);
}

// A result is also found by the version the server names (user, key path, timestamp and size)
// before the content is at hand, across launches; only for the content that came with that size,
// and the latest content of the version wins. A note that names nothing finds nothing.
TEST_F(OfficeConverterTest, AResultIsFoundByTheServersVersionBeforeTheContentIsFetched) {
    auto options = this->options();
    options.program = copyingConverterForCache(dir.path());
    options.isolateNetwork = false;
    const std::string input = (dir / "in" / "a.docx").string();
    officefixtures::writeText(input, "first");
    const OfficeConverter::CacheKey ann{"https://s acme ann", "/FILE/a.docx", "100", 5};
    EXPECT_FALSE(OfficeConverter(options).keptPDF(ann));
    std::string annsPDF;
    {
        OfficeConverter converter(options);
        const auto made = converter.convert(input, ann);
        ASSERT_EQ(made.outcome, Outcome::Converted) << made.detail;
        annsPDF = made.pdfPath;
    }
    OfficeConverter later(options);  // the next launch
    EXPECT_EQ(later.keptPDF(ann), annsPDF);
    EXPECT_EQ(later.conversionsStarted(), 0);

    struct Case {
        const char* what;
        OfficeConverter::CacheKey key;
    };
    for (const Case& c : {Case{"another user", {"https://s acme bob", ann.path, ann.timestamp, 5}},
                          Case{"another key path", {ann.owner, "/FILE/b.docx", ann.timestamp, 5}},
                          Case{"a newer timestamp", {ann.owner, ann.path, "200", 5}},
                          Case{"another size", {ann.owner, ann.path, ann.timestamp, 6}},
                          Case{"no size", {ann.owner, ann.path, ann.timestamp, -1}},
                          Case{"no timestamp", {ann.owner, ann.path, "", 5}}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(later.keptPDF(c.key));
    }

    // A download that came with another size than the listing named is not that version.
    officefixtures::writeText(input, "first and more");
    const auto longer = later.convert(input, ann);
    ASSERT_EQ(longer.outcome, Outcome::Converted);
    EXPECT_EQ(later.keptPDF(ann), annsPDF);
    // Content the server changed under the same timestamp and size: the fetched content is
    // converted (it is not the kept result), and from then on the version finds the new result.
    officefixtures::writeText(input, "firsT");
    const auto changed = later.convert(input, ann);
    ASSERT_EQ(changed.outcome, Outcome::Converted);
    EXPECT_NE(changed.pdfPath, annsPDF);
    EXPECT_EQ(carried(changed.pdfPath), "firsT");
    EXPECT_EQ(later.keptPDF(ann), changed.pdfPath);
    // Looking the first content up again notes it again.
    officefixtures::writeText(input, "first");
    EXPECT_EQ(later.convert(input, ann).outcome, Outcome::FromCache);
    EXPECT_EQ(later.keptPDF(ann), annsPDF);

    // A note is a file name of the cache and nothing else; one whose result went names nothing
    // and goes at the next bound.
    std::vector<fs::path> notes;
    for (const auto& item : fs::directory_iterator(dir / "pdf"))
        if (item.path().extension() == ".version") notes.push_back(item.path());
    ASSERT_EQ(notes.size(), 1u);
    for (const std::string& damaged : {std::string("../a.docx"), std::string("/etc/passwd"), std::string(40, 'a'),
                                       fs::path(annsPDF).filename().string() + "\n"}) {
        SCOPED_TRACE(damaged);
        officefixtures::writeText(notes[0], damaged);
        EXPECT_FALSE(later.keptPDF(ann));
    }
    officefixtures::writeText(notes[0], fs::path(annsPDF).filename().string());
    ASSERT_EQ(later.keptPDF(ann), annsPDF);
    fs::remove(annsPDF);
    EXPECT_FALSE(later.keptPDF(ann));
    officefixtures::writeText(input, "another version");
    ASSERT_EQ(later.convert(input, {ann.owner, ann.path, "300", 15}).outcome, Outcome::Converted);
    EXPECT_FALSE(fs::exists(notes[0])) << "a note whose result went is removed with the cache's bound";
    EXPECT_TRUE(later.keptPDF({ann.owner, ann.path, "300", 15}));

    // Fields that run together alike name other versions: the timestamp "100" of 15 bytes is not
    // the timestamp "1001" of 5 bytes, nor is the user's name with the key path's first part
    // another user's; none finds the other's result.
    const OfficeConverter::CacheKey fifteen{ann.owner, "/FILE/c.docx", "100", 15};
    const OfficeConverter::CacheKey five{ann.owner, "/FILE/c.docx", "1001", 5};
    const OfficeConverter::CacheKey movedPart{ann.owner + "/FILE", "/c.docx", "100", 15};
    officefixtures::writeText(input, "fifteen bytes!!");
    const auto ofFifteen = later.convert(input, fifteen);
    ASSERT_EQ(ofFifteen.outcome, Outcome::Converted);
    EXPECT_FALSE(later.keptPDF(five));
    EXPECT_FALSE(later.keptPDF(movedPart));
    officefixtures::writeText(input, "five!");
    const auto ofFive = later.convert(input, five);
    ASSERT_EQ(ofFive.outcome, Outcome::Converted);
    EXPECT_EQ(later.keptPDF(fifteen), ofFifteen.pdfPath);
    EXPECT_EQ(later.keptPDF(five), ofFive.pdfPath);
}

// Only a whole PDF from a converter that succeeded is kept: a result cut short (a full disk) or
// one the converter left when it failed is refused and not cached, and a cached result that is
// not whole is removed and made again.
TEST_F(OfficeConverterTest, OnlyAWholePdfOfASuccessfulConversionIsKeptOrServedFromTheCache) {
    auto options = this->options();
    options.program = copyingConverterForCache(dir.path());
    options.isolateNetwork = false;
    const std::string input = (dir / "in" / "a.docx").string();
    officefixtures::writeText(input, "the text");
    const OfficeConverter::CacheKey key{"https://s acme ann", "/FILE/a.docx", "100"};
    OfficeConverter converter(options);
    auto cachedFiles = [&] {
        std::size_t n = 0;
        if (fs::exists(dir / "pdf"))
            for (const auto& item : fs::directory_iterator(dir / "pdf")) n += item.path().extension() == ".pdf" ? 1 : 0;
        return n;
    };

    struct Case {
        const char* name;
        const char* marker;
        const char* detail;
    };
    for (const Case& c : {Case{"cut short", ".cut", "not a whole PDF"}, Case{"converter failed", ".fail", "exit status 1"}}) {
        SCOPED_TRACE(c.name);
        const fs::path marker = options.program + c.marker;
        officefixtures::writeText(marker, "");
        const auto result = converter.convert(input, key);
        fs::remove(marker);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_TRUE(result.pdfPath.empty());
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
        EXPECT_FALSE(converter.cachedPDF(input, key));
        EXPECT_EQ(cachedFiles(), 0u);
    }

    // A whole result is kept; cut short in the cache (as a full disk may leave it), or with bytes
    // after its last end marker (which the PDF library passes over), it is not served but
    // removed, and the next conversion makes it again.
    const auto made = converter.convert(input, key);
    ASSERT_EQ(made.outcome, Outcome::Converted) << made.detail;
    ASSERT_EQ(converter.cachedPDF(input, key), made.pdfPath);
    const std::string whole = officeConverterReadText(made.pdfPath);
    struct Damage {
        const char* name;
        std::string bytes;
    };
    for (const Damage& d : {Damage{"cut to half", whole.substr(0, whole.size() / 2)},
                            Damage{"cut by 8 bytes", whole.substr(0, whole.size() - 8)},
                            Damage{"bytes after the end marker", whole + "1 0 obj\n"}}) {
        SCOPED_TRACE(d.name);
        officefixtures::writeText(made.pdfPath, d.bytes);
        EXPECT_FALSE(OfficeConverter(options).cachedPDF(input, key));
        EXPECT_FALSE(fs::exists(made.pdfPath));
        const auto again = converter.convert(input, key);
        ASSERT_EQ(again.outcome, Outcome::Converted) << again.detail;
        EXPECT_EQ(officeConverterReadText(again.pdfPath), whole);
    }
    EXPECT_EQ(converter.conversionsStarted(), 6);
}

// A conversion that fails on a full disk says that the disk is the cause (the converter itself
// does not say why it could not write), and keeps nothing.
TEST_F(OfficeConverterTest, AConversionThatFailsOnAFullDiskSaysSo) {
    auto options = this->options();
    options.program = copyingConverterForCache(dir.path());
    options.isolateNetwork = false;
    const std::string input = (dir / "in" / "a.docx").string();
    officefixtures::writeText(input, std::string(64 * 1024, 't'));
    const OfficeConverter::CacheKey key{"https://s acme ann", "/FILE/a.docx", "100"};
    testsupport::SmallFileSystem disk(dir / "pdf");
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here (mounting needs the right to)";
    disk.fill();
    OfficeConverter converter(options);
    const auto result = converter.convert(input, key);
    EXPECT_EQ(result.outcome, Outcome::NoRoom) << result.detail;
    EXPECT_TRUE(result.pdfPath.empty());
    EXPECT_FALSE(converter.cachedPDF(input, key));
}

TEST_F(OfficeConverterTest, DamagedFilesAndAMissingProgramFailWithoutAResult) {
    OfficeConverter converter(options());
    requireLibreOffice(converter);
    if (IsSkipped()) return;
    struct Case {
        std::string name;
        std::string content;
    };
    for (const Case& c : {Case{"broken.xlsx", std::string("PK\x03\x04 broken spreadsheet")},
                          Case{"broken.docx", std::string("PK\x03\x04 word processor document")},
                          Case{"broken.pptx", std::string("PK\x03\x04 broken presentation")}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "in" / c.name;
        officefixtures::writeText(file, c.content);
        const auto result = converter.convert(file.string(), {"", "/FILE/" + c.name, "1"});
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_TRUE(result.pdfPath.empty());
        EXPECT_FALSE(result.detail.empty());
        EXPECT_FALSE(converter.cachedPDF(file.string(), {"", "/FILE/" + c.name, "1"}));
    }
    EXPECT_EQ(converter.convert((dir / "in" / "missing.docx").string(), {"", "/FILE/missing.docx", "1"}).outcome,
              Outcome::Failed);

    auto options = this->options();
    options.program = (dir / "no-such-office").string();
    OfficeConverter missing(options);
    EXPECT_FALSE(missing.isAvailable());
    officefixtures::writeText(dir / "in" / "fine.docx", "x");
    EXPECT_EQ(missing.convert((dir / "in" / "fine.docx").string(), {"", "/FILE/fine.docx", "1"}).outcome, Outcome::NoConverter);
}

// A converter that never finishes is killed, with the helper it started, when its time limit on the
// platform clock has passed, or at once when the conversion is cancelled.
TEST_F(OfficeConverterTest, AHangingConverterIsKilledAtItsLimitOrWhenCancelled) {
    for (const bool byCancel : {false, true}) {
        SCOPED_TRACE(byCancel ? "cancelled" : "time limit");
        // Its monotonic scale has another origin than its dates, as the system clock's has: a
        // deadline taken on one and reckoned on the other never comes, or comes at once.
        auto clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false, 1'699'990'000.0);
        ns::ScopedClock scoped(clock);
        const fs::path pids = dir / (byCancel ? "cancel.pids" : "limit.pids");
        auto options = this->options();
        options.program = officefixtures::hangingConverter(dir.path(), pids);
        OfficeConverter converter(options);
        officefixtures::writeText(dir / "in" / "slow.docx", "x");
        auto cancellation = std::make_shared<OfficeConverter::Cancellation>();
        auto running = std::async(std::launch::async, [&] {
            return converter.convert((dir / "in" / "slow.docx").string(), {"", "/FILE/slow.docx", "1"}, cancellation);
        });
        // The converter and its helper run.
        ASSERT_TRUE(waitReal([&] { return officefixtures::pidsIn(pids).size() == 2; }));
        if (byCancel) {
            cancellation->cancel();
        } else {
            clock->advance(OfficeConverter::kDefaultTimeLimit - 1);
            EXPECT_EQ(running.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
            clock->advance(2);
        }
        ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto result = running.get();
        EXPECT_EQ(result.outcome, byCancel ? Outcome::Cancelled : Outcome::TimedOut);
        EXPECT_FALSE(converter.cachedPDF((dir / "in" / "slow.docx").string(), {"", "/FILE/slow.docx", "1"}));
        for (const pid_t pid : officefixtures::pidsIn(pids))
            EXPECT_TRUE(waitReal([&] { return officefixtures::processGone(pid); })) << "process " << pid << " still runs";
    }
}

// One time limit holds for the profile's first start and the conversion together, reckoned on the
// monotonic clock: a wall clock set an hour forward while the first of the two waits runs does not
// end the second at once.
TEST_F(OfficeConverterTest, AWallClockSetForwardDoesNotEndTheConversionEarly) {
    auto stepped = std::make_shared<testsupport::SteppedWallClock>();
    ns::ScopedClock scoped(stepped);
    const fs::path started = dir / "version.started";
    const fs::path go = dir / "version.go";
    const fs::path script = dir / "stepped-office";
    // Its version answer waits for the test's word; its conversion writes the result at once.
    officefixtures::writeText(script, "#!/bin/sh\n"
                                      "if [ \"$1\" = --version ]; then\n"
                                      "  : > '" + started.string() + "'\n"
                                      "  while [ ! -e '" + go.string() + "' ]; do sleep 0.05; done\n"
                                      "  echo 'LibreOffice 7.4.0.0'; exit 0\n"
                                      "fi\n"
                                      "while [ $# -gt 0 ]; do\n"
                                      "  if [ \"$1\" = --outdir ]; then echo converted > \"$2/source.xlsx\"; fi\n"
                                      "  shift\n"
                                      "done\n");
    fs::permissions(script, fs::perms::owner_all);
    auto options = this->options();
    options.program = script.string();
    OfficeConverter converter(options);
    officefixtures::writeText(dir / "in" / "a.docx", "x");
    const std::string output = (dir / "out.xlsx").string();
    auto running = std::async(std::launch::async, [&] {
        return converter.convertTo((dir / "in" / "a.docx").string(), "xlsx", output);
    });
    ASSERT_TRUE(waitReal([&] { return fs::exists(started); }));
    stepped->setForward(3600);
    officefixtures::writeText(go, "");
    ASSERT_EQ(running.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    const auto result = running.get();
    EXPECT_EQ(result.outcome, Outcome::Converted) << result.detail;
    EXPECT_EQ(officeConverterReadText(output), "converted\n");
}

// The application's end (its will-terminate notification) kills a running conversion that no one
// cancelled, with its helper, and refuses the conversions that come after it.
TEST_F(OfficeConverterTest, TheApplicationsEndCancelsTheRunningConversionAndRefusesLaterOnes) {
    const fs::path pids = dir / "end.pids";
    auto options = this->options();
    options.program = officefixtures::hangingConverter(dir.path(), pids);
    OfficeConverter converter(options);
    officefixtures::writeText(dir / "in" / "slow.docx", "x");
    const std::string input = (dir / "in" / "slow.docx").string();
    auto running = std::async(std::launch::async, [&] { return converter.convert(input, {"", "/FILE/slow.docx", "1"}); });
    ASSERT_TRUE(waitReal([&] { return officefixtures::pidsIn(pids).size() == 2; }));

    // The shared converter would end too: the tests after this one get a fresh one.
    OfficeConverter::setShared(nullptr);
    ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillTerminateNotification);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(running.get().outcome, Outcome::Cancelled);
    for (const pid_t pid : officefixtures::pidsIn(pids))
        EXPECT_TRUE(waitReal([&] { return officefixtures::processGone(pid); })) << "process " << pid << " still runs";

    const auto started = converter.conversionsStarted();
    EXPECT_EQ(converter.convert(input, {"", "/FILE/slow.docx", "2"}).outcome, Outcome::Cancelled);
    EXPECT_EQ(converter.convertTo(input, "xlsx", (dir / "out.xlsx").string()).outcome, Outcome::Cancelled);
    EXPECT_EQ(converter.conversionsStarted(), started);
}

constexpr const char* kClientChildFolder = "OFFICE_CONVERTER_CLIENT_FOLDER";
constexpr const char* kClientChildProgram = "OFFICE_CONVERTER_CLIENT_PROGRAM";
constexpr const char* kClientChildTest = "OfficeConverterClientChild.ConvertsWithAHangingConverter";

// The client of TheConverterIsBoundedByItselfAndDiesWithTheClient, killed by it mid-way: converts
// that case's file with its hanging converter.
TEST(OfficeConverterClientChild, ConvertsWithAHangingConverter) {
    const char* folder = std::getenv(kClientChildFolder);
    const char* program = std::getenv(kClientChildProgram);
    if (!folder || !program) GTEST_SKIP() << "started by TheConverterIsBoundedByItselfAndDiesWithTheClient only";
    const fs::path dir(folder);
    OfficeConverter::Options options;
    options.cacheFolder = (dir / "pdf").string();
    options.profileFolder = (dir / "profile").string();
    options.program = program;
    OfficeConverter(options).convert((dir / "in" / "a.docx").string(), {});
}

// The converter is bounded by itself, not only by the client's watch: each of its processes in
// memory and processor time, the whole group in real time, and it dies with the client.
TEST_F(OfficeConverterTest, TheConverterIsBoundedByItselfAndDiesWithTheClient) {
    officefixtures::writeText(dir / "in" / "a.docx", "x");
    const std::string input = (dir / "in" / "a.docx").string();
    {
        // The limits the converter runs under, as the shell sees them (kilobytes, seconds).
        const fs::path seen = dir / "limits.txt";
        const fs::path script = dir / "limits-office";
        officefixtures::writeText(script, "#!/bin/sh\n"
                                          "if [ \"$1\" = --version ]; then echo 'LibreOffice 7.4.0.0'; exit 0; fi\n"
                                          "{ ulimit -v; ulimit -t; } > '" + seen.string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
        auto options = this->options();
        options.program = script.string();
        options.memoryLimit = std::uint64_t{1} << 30;
        options.timeLimit = 29.5;
        OfficeConverter converter(options);
        EXPECT_EQ(converter.convert(input, {}).outcome, Outcome::Failed);
        EXPECT_EQ(officeConverterReadText(seen), "1048576\n30\n");
    }
    {
        // A client whose clock stands still (a frozen client) still sees the converter end: the
        // guardian ends the group a few seconds past the limit, in real time.
        auto clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
        ns::ScopedClock scoped(clock);
        const fs::path pids = dir / "frozen.pids";
        auto options = this->options();
        options.program = officefixtures::hangingConverter(dir.path(), pids);
        options.timeLimit = 1;
        OfficeConverter converter(options);
        auto running = std::async(std::launch::async, [&] { return converter.convert(input, {}); });
        ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(running.get().outcome, Outcome::Failed);
        for (const pid_t pid : officefixtures::pidsIn(pids))
            EXPECT_TRUE(waitReal([&] { return officefixtures::processGone(pid); })) << "process " << pid << " still runs";
    }
    // A client killed in the middle of a conversion takes the converter and its helpers along.
    // The client is this program started afresh on the case below: a forked copy of a process
    // with threads (earlier cases leave workers behind) may not start threads of its own, and a
    // conversion waits for its converter on one.
    const fs::path pids = dir / "orphan.pids";
    const std::string program = officefixtures::hangingConverter(dir.path(), pids);
    const pid_t client = testsupport::startTestCopy(
        kClientChildTest,
        {std::string(kClientChildFolder) + "=" + dir.str(), std::string(kClientChildProgram) + "=" + program});
    ASSERT_GT(client, 0);
    const bool started = waitReal([&] { return officefixtures::pidsIn(pids).size() == 2; });
    ::kill(client, SIGKILL);
    (void)testsupport::waitForChild(client);
    ASSERT_TRUE(started);
    for (const pid_t pid : officefixtures::pidsIn(pids)) {
        EXPECT_TRUE(waitReal([&] { return officefixtures::processGone(pid); }, 20)) << "process " << pid << " outlived the client";
        ::kill(pid, SIGKILL);  // the test's own leftovers, should the converter have outlived it
    }
}

}  // namespace
