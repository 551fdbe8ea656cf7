// Runs every input of fuzz/corpus/<target>/ through the target's function, built with the ordinary
// compiler and the test build's sanitizers: a fault once found (and its input kept) stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/SourcePaths.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = CC_FUZZ_CORPUS_DIR;
// The most one allocation may ask for: the memory limit scripts/fuzz gives libFuzzer, which turns a
// larger allocation into a finding of its own.
constexpr std::size_t kAllocationLimit = std::size_t{2048} << 20;
// The picture readers' seeds hold crafted pictures (a HEIC grid naming 30,000 x 30,000 pixels, a
// GIF of 60,000 frames): their bound is tighter, the most a picture within the decoder's bounds
// takes as one bitmap (100 megapixels, 400 MB) and a little more.
std::size_t allocationLimitOf(const std::string& target) {
    if (target == "library_image" || target == "server_image") return std::size_t{512} << 20;
    return kAllocationLimit;
}

std::vector<std::string> targetNames() {
    std::vector<std::string> names;
    for (const auto& [name, function] : fuzz::registry()) names.push_back(name);
    return names;
}

std::vector<fs::path> inputsOf(const std::string& target) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kCorpus / target, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { fuzz::setUpSandbox(); }
};

TEST_P(FuzzReplay, EveryCorpusInputPassesItsChecks) {
    const std::string& target = GetParam();
    const fuzz::TargetFunction function = fuzz::registry().at(target);
    const auto inputs = inputsOf(target);
    ASSERT_FALSE(inputs.empty()) << "no seed inputs in " << (kCorpus / target);
    for (const fs::path& input : inputs) {
        const std::string bytes = readBytes(input);
        const testsupport::LargestAllocation watch;
        try {
            function(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        } catch (const fuzz::CheckFailure& failure) {
            ADD_FAILURE() << input.filename().string() << ": " << failure.what();
        }
        if (watch.available() && watch.bytes() > allocationLimitOf(target)) {
            ADD_FAILURE() << input.filename().string() << ": one allocation of " << watch.bytes() << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A corpus folder without a target would never run.
TEST(FuzzCorpus, EveryFolderBelongsToATarget) {
    for (const auto& entry : fs::directory_iterator(kCorpus)) {
        if (!entry.is_directory()) continue;
        EXPECT_TRUE(fuzz::registry().count(entry.path().filename().string()))
            << entry.path().filename().string() << " has no fuzz target";
    }
}

}  // namespace
