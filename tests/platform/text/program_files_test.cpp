// ns::ProgramFiles: a part of the program found from the executable's place (an installed layout
// and the build folders), the environment's override first, and a missing part said once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/ProgramFiles.h"
#include "tests/support/TempDir.h"

namespace {

using ns::ProgramFiles;
namespace fs = std::filesystem;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

const std::vector<std::string> kPlaces{"libpart.so", "../lib/cloud-client/libpart.so", "../platform/libpart.so",
                                       "../../platform/libpart.so"};

TEST(ProgramFiles, APartIsFoundFromTheExecutablesFolderInTheFirstPlaceThatHoldsIt) {
    testsupport::TempDir dir;
    const fs::path root = dir.path();
    // An installed program: bin/cloud-client, lib/cloud-client/libpart.so.
    touch(root / "usr/lib/cloud-client/libpart.so");
    EXPECT_EQ(ProgramFiles::findBelow((root / "usr/bin").string(), kPlaces),
              (root / "usr/lib/cloud-client/libpart.so").string());
    // Beside the executable wins over the library folder.
    touch(root / "usr/bin/libpart.so");
    EXPECT_EQ(ProgramFiles::findBelow((root / "usr/bin").string(), kPlaces), (root / "usr/bin/libpart.so").string());
    // The build folder, moved as a whole: app/ and tests/<folder>/ find platform/.
    touch(root / "moved/platform/libpart.so");
    EXPECT_EQ(ProgramFiles::findBelow((root / "moved/app").string(), kPlaces),
              (root / "moved/platform/libpart.so").string());
    EXPECT_EQ(ProgramFiles::findBelow((root / "moved/tests/media").string(), kPlaces),
              (root / "moved/platform/libpart.so").string());
    // A folder of that name is no file; nowhere gives nothing.
    fs::create_directories(root / "empty/bin/libpart.so");
    EXPECT_EQ(ProgramFiles::findBelow((root / "empty/bin").string(), kPlaces), std::nullopt);
    EXPECT_EQ(ProgramFiles::findBelow("", kPlaces), std::nullopt);
}

TEST(ProgramFiles, TheEnvironmentNamesThePartBeforeAnyPlace) {
    EXPECT_FALSE(ProgramFiles::executableFolder().empty());
    EXPECT_TRUE(fs::is_directory(ProgramFiles::executableFolder()));
    // The test program's own name beside it stands in for a part that is there.
    const std::string self = fs::read_symlink("/proc/self/exe").filename().string();
    EXPECT_EQ(ProgramFiles::locate("CC_TEST_PART_UNSET", {"no-such-part", self}),
              (fs::path(ProgramFiles::executableFolder()) / self).string());
    ::setenv("CC_TEST_PART", "/elsewhere/libpart.so", 1);
    EXPECT_EQ(ProgramFiles::locate("CC_TEST_PART", {self}), std::optional<std::string>("/elsewhere/libpart.so"));
    ::setenv("CC_TEST_PART", "", 1);
    EXPECT_EQ(ProgramFiles::locate("CC_TEST_PART", {"no-such-part"}), std::nullopt);
    ::unsetenv("CC_TEST_PART");
}

TEST(ProgramFiles, AMissingPartIsSaidOnceAndWaitsForTheListener) {
    ProgramFiles::setMissingListener(nullptr);
    ProgramFiles::resetReportsForTesting();
    std::vector<std::pair<std::string, std::string>> heard;
    EXPECT_TRUE(ProgramFiles::reportMissing("module", "Titles are not saved: the module is missing."));
    EXPECT_FALSE(ProgramFiles::reportMissing("module", "again"));
    ProgramFiles::setMissingListener([&heard](const std::string& part, const std::string& message) {
        heard.emplace_back(part, message);
    });
    ASSERT_EQ(heard.size(), 1u) << "the report made before the listener reaches it";
    EXPECT_EQ(heard[0], (std::pair<std::string, std::string>{"module", "Titles are not saved: the module is missing."}));
    EXPECT_TRUE(ProgramFiles::reportMissing("checker", "PDF files cannot be opened."));
    EXPECT_FALSE(ProgramFiles::reportMissing("checker", "PDF files cannot be opened."));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].first, "checker");
    ProgramFiles::setMissingListener(nullptr);
    ProgramFiles::resetReportsForTesting();
}

}  // namespace
