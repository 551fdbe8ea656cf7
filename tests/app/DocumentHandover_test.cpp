// cloud-client --open FILE: the option, and the copy into the application's inbox that is handed
// over as a file URL.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/DocumentHandover.h"
#include "app/HostOptions.h"
#include "platform/foundation/PercentCoding.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Checks how a document named on the command line is parsed, copied into an inbox folder and
// turned into a file URL. The copying tests each work in a temporary directory of their own, and
// the URL is made from the path the copy returned. This helper reads a file back as raw bytes, so
// copy and source can both be compared with what was written.
std::string documentHandoverReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DocumentHandover, OpenOptionNamesTheFile) {
    auto parsed = host::parseHostOptions({"--headless", "--open", "/tmp/a b.pdf"}, std::nullopt, "/home/u");
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->openPath, "/tmp/a b.pdf");
    EXPECT_FALSE(host::parseHostOptions({"--open"}, std::nullopt, "/home/u").options);
    // With no arguments parsing succeeds and leaves openPath unset, unlike the option without a
    // value, which yields no options.
    EXPECT_FALSE(host::parseHostOptions({}, std::nullopt, "/home/u").options->openPath);
}

TEST(DocumentHandover, CopiesIntoTheInboxUnderAFreeNameAndLeavesTheSource) {
    testsupport::TempDir dir;
    const fs::path source = dir.path() / "My Plan.pdf";
    std::ofstream(source, std::ios::binary) << "pdf bytes";
    const fs::path inbox = dir.path() / "Documents" / "Inbox";
    std::string error;

    // Neither Documents nor Inbox exists yet, so the first call has to create both; the second
    // finds the name taken.
    auto first = host::copyIntoInbox(source.string(), inbox.string(), error);
    auto second = host::copyIntoInbox(source.string(), inbox.string(), error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(fs::path(*first), inbox / "My Plan.pdf");
    // The number goes before the extension, so the copy keeps its file type.
    EXPECT_EQ(fs::path(*second), inbox / "My Plan-1.pdf");
    EXPECT_EQ(documentHandoverReadAll(*second), "pdf bytes");
    EXPECT_EQ(documentHandoverReadAll(source), "pdf bytes");
    struct stat info {};
    ASSERT_EQ(::stat(inbox.c_str(), &info), 0);
    // The mask drops the file type bits; what is left must give access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const std::string url = host::fileURLOfPath(*first);
    // Searching backwards from position 0 can match only there, which makes this a prefix check.
    EXPECT_EQ(url.rfind("file:///", 0), 0u);
    // The space in "My Plan.pdf" has to be escaped, and decoding must bring it back.
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_EQ(ns::pathOfFileURL(url), *first);
}

TEST(DocumentHandover, MissingFileOrFolderIsAnErrorAndNothingIsPlaced) {
    testsupport::TempDir dir;
    const fs::path inbox = dir.path() / "Inbox";
    // The second source exists but is a directory.
    for (const fs::path& source : {dir.path() / "missing.pdf", dir.path()}) {
        SCOPED_TRACE(source.string());
        std::string error;
        EXPECT_FALSE(host::copyIntoInbox(source.string(), inbox.string(), error));
        EXPECT_NE(error.find(source.string()), std::string::npos);
        // Existence is tested first because is_empty throws on a missing path; an inbox created
        // but left empty is accepted.
        EXPECT_FALSE(fs::exists(inbox) && !fs::is_empty(inbox));
    }
}

}  // namespace
