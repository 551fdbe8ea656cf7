// ns::SharedLibrary: a library opened on first use, its functions resolved, and a missing library
// or function reported once, clearly, without a crash.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "platform/foundation/LazySymbols.h"
#include "platform/foundation/SharedLibrary.h"

namespace {

#define CC_TEST_ZLIB_FUNCTIONS(X) X(zlibVersion) X(crc32)
struct ZlibFunctions {
    CC_TEST_ZLIB_FUNCTIONS(CC_LAZY_FIELD)
};

TEST(SharedLibrary, OpensOnFirstUseAndFillsTheTable) {
    ZlibFunctions functions;
    int resolves = 0;
    ns::SharedLibrary library("the compression library", {"libz.so.1"}, [&](ns::SharedLibrary& library) {
        ++resolves;
        std::string missing;
        ZlibFunctions& table = functions;
        CC_TEST_ZLIB_FUNCTIONS(CC_LAZY_RESOLVE)
        return missing;
    });
    EXPECT_EQ(resolves, 0);
    std::string error;
    ASSERT_TRUE(library.available(&error)) << error;
    ASSERT_TRUE(library.available());
    EXPECT_EQ(resolves, 1);
    ASSERT_NE(functions.zlibVersion, nullptr);
    EXPECT_EQ(std::string(functions.zlibVersion()), std::string(zlibVersion()));
    const unsigned char bytes[] = "abc";
    EXPECT_EQ(functions.crc32(0, bytes, 3), crc32(0, bytes, 3));

    // A test can make it answer as if it were missing, and undo that.
    ns::SharedLibrary::setMissingForTesting("the compression library", true);
    EXPECT_FALSE(library.available(&error));
    EXPECT_NE(error.find("the compression library"), std::string::npos) << error;
    ns::SharedLibrary::setMissingForTesting("the compression library", false);
    EXPECT_TRUE(library.available());
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamedAndNeverResolved) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* function;
        const char* expected;
    };
    const Case cases[] = {
        {"missing file", {"libcc-no-such-library.so.0"}, "zlibVersion", "libcc-no-such-library.so.0"},
        {"missing companion", {"libz.so.1", "libcc-no-such-library.so.0"}, "zlibVersion",
         "libcc-no-such-library.so.0"},
        {"missing function", {"libz.so.1"}, "cc_no_such_function", "lacks the function cc_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int resolves = 0;
        ns::SharedLibrary library("the test library", c.files, [&](ns::SharedLibrary& library) {
            ++resolves;
            return library.symbol(c.function) ? std::string() : std::string(c.function);
        });
        std::string error;
        EXPECT_FALSE(library.available(&error));
        EXPECT_NE(error.find("the test library"), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // Asked again: the same answer, without trying again.
        std::string again;
        EXPECT_FALSE(library.available(&again));
        EXPECT_EQ(again, error);
        EXPECT_LE(resolves, 1);
    }
}

}  // namespace
