// The check before a PDF is opened: a file that runs the PDF library's open away is refused
// within the checker's limits while ordinary files open, each file is checked once until it
// changes, no file opens without the checker, and the main run loop turns during a check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/graphics/PDFOpenCheck.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using cg::PDFDocument;
using cg::PDFOpenCheck;
using testsupport::TempDir;

// Points CC_PDF_CHECKER somewhere for the life of the object.
class CheckerOverride {
public:
    explicit CheckerOverride(const std::string& path) {
        if (const char* old = std::getenv("CC_PDF_CHECKER")) previous_ = old;
        ::setenv("CC_PDF_CHECKER", path.c_str(), 1);
    }
    ~CheckerOverride() {
        if (previous_) ::setenv("CC_PDF_CHECKER", previous_->c_str(), 1);
        else ::unsetenv("CC_PDF_CHECKER");
    }
    CheckerOverride(const CheckerOverride&) = delete;
    CheckerOverride& operator=(const CheckerOverride&) = delete;

private:
    std::optional<std::string> previous_;
};

// A checker that notes each run in `log`, waits `pause` seconds and hands over to the real one.
std::string writeLoggingChecker(const TempDir& dir, const std::string& log, const std::string& pause = "0") {
    const std::string real = PDFOpenCheck::checkerPath();
    const std::string script = (dir / "logging-checker").string();
    std::ofstream(script) << "#!/bin/sh\necho run >> '" << log << "'\nsleep " << pause << "\nexec '" << real
                          << "' \"$@\"\n";
    ::chmod(script.c_str(), 0700);
    return script;
}

int linesIn(const std::string& path) {
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

TEST(PDFOpenCheck, AFileThatRunsTheOpenAwayIsRefusedWhileOrdinaryFilesOpen) {
    ASSERT_TRUE(std::filesystem::exists(PDFOpenCheck::checkerPath())) << PDFOpenCheck::checkerPath();
    TempDir dir;
    struct Case {
        const char* name;
        long long objectNumber;  // 0: an ordinary file of two pages
        std::int64_t pages;      // -1: refused
    };
    const Case cases[] = {
        {"ordinary.pdf", 0, 2},
        // An odd object number alone is no reason to refuse a file.
        {"object-200000.pdf", 200'000, 1},
        // 800 MB for the library's table: past the checker's memory limit (and on that path the
        // library crashes the process it runs in).
        {"object-20000000.pdf", 20'000'000, -1},
    };
    for (const Case& c : cases) {
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(c.objectNumber == 0 ? pdffixtures::write(path, {{595, 842, 0}, {842, 595, 0}})
                                        : pdffixtures::writeWithObjectNumbered(path, c.objectNumber));
        const auto document = PDFDocument::openFile(path);
        if (c.pages < 0) {
            EXPECT_EQ(document, nullptr) << c.name;
        } else {
            ASSERT_NE(document, nullptr) << c.name;
            EXPECT_EQ(document->numberOfPages(), c.pages) << c.name;
            EXPECT_NE(document->page(1), nullptr) << c.name;
        }
    }
}

TEST(PDFOpenCheck, EachFileIsCheckedOnceUntilItChanges) {
    TempDir dir;
    const std::string log = (dir / "runs.log").string();
    const CheckerOverride checker(writeLoggingChecker(dir, log));
    const std::string path = (dir / "twice.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    for (int i = 0; i < 3; ++i) ASSERT_NE(PDFDocument::openFile(path), nullptr);
    EXPECT_EQ(linesIn(log), 1);
    // Another file, then the first one changed in place: each is checked (and the change shows).
    const std::string other = (dir / "other.pdf").string();
    ASSERT_TRUE(pdffixtures::write(other, {{595, 842, 0}}));
    ASSERT_NE(PDFDocument::openFile(other), nullptr);
    EXPECT_EQ(linesIn(log), 2);
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}, {595, 842, 0}, {595, 842, 0}}));
    const auto changed = PDFDocument::openFile(path);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->numberOfPages(), 3);
    EXPECT_EQ(linesIn(log), 3);
    // A refused file is remembered as refused.
    const std::string runaway = (dir / "runaway.pdf").string();
    ASSERT_TRUE(pdffixtures::writeWithObjectNumbered(runaway, 20'000'000));
    EXPECT_EQ(PDFDocument::openFile(runaway), nullptr);
    EXPECT_EQ(PDFDocument::openFile(runaway), nullptr);
    EXPECT_EQ(linesIn(log), 4);
}

TEST(PDFOpenCheck, WithoutTheCheckerNoFileOpensAndNothingIsRemembered) {
    TempDir dir;
    const std::string path = (dir / "plain.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    {
        const CheckerOverride checker((dir / "no-such-checker").string());
        EXPECT_EQ(PDFDocument::openFile(path), nullptr);
    }
    EXPECT_NE(PDFDocument::openFile(path), nullptr);
}

TEST(PDFOpenCheck, TheMainRunLoopTurnsWhileAFileIsChecked) {
    ns::RunLoop::setMainThread();
    TempDir dir;
    const CheckerOverride checker(writeLoggingChecker(dir, (dir / "runs.log").string(), "0.3"));
    const std::string path = (dir / "slow.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    bool served = false;
    ns::RunLoop::main().perform([&served] { served = true; });
    EXPECT_NE(PDFDocument::openFile(path), nullptr);
    EXPECT_TRUE(served);
}

}  // namespace
