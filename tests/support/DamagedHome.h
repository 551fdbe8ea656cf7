#pragma once
// A record of a crafted home damaged in one of the ways a start meets (garbage, a cut file, a
// FIFO, a sparse file far over any bound, a link to a file outside the home, a link to nothing),
// and the checks that
// the reader kept it aside whole, said it once, took nothing from outside and read a bounded
// number of bytes. Header-only; GoogleTest assertions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RecordFiles.h"

namespace testsupport {

enum class Damage { kGarbage, kCut, kFifo, kSparse, kLinkOutside, kDanglingLink };

inline const std::vector<Damage>& allDamages() {
    static const std::vector<Damage> all = {Damage::kGarbage, Damage::kCut,         Damage::kFifo,
                                            Damage::kSparse,  Damage::kLinkOutside, Damage::kDanglingLink};
    return all;
}

inline const char* damageName(Damage damage) {
    switch (damage) {
        case Damage::kGarbage: return "garbage";
        case Damage::kCut: return "cut";
        case Damage::kFifo: return "fifo";
        case Damage::kSparse: return "sparse";
        case Damage::kLinkOutside: return "link outside";
        case Damage::kDanglingLink: return "dangling link";
    }
    return "?";
}

inline std::string fileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::int64_t accessTimeNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_atim.tv_sec) * 1'000'000'000 + st.st_atim.tv_nsec;
}

// An access time older than the change: a read (under relatime too) then moves it.
inline void ageAccessTime(const std::string& path) {
    struct timespec times[2];
    times[0].tv_sec = 1'000'000'000;  // 2001
    times[0].tv_nsec = 0;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Whether the file system of the folder shows reads in access times.
inline bool readsShowInAccessTime(const std::string& folder) {
    const std::string probe = folder + "/atime-probe";
    { std::ofstream(probe) << "probe"; }
    ageAccessTime(probe);
    const std::int64_t before = accessTimeNs(probe);
    (void)fileContent(probe);
    const bool shows = accessTimeNs(probe) != before;
    ::unlink(probe.c_str());
    return shows;
}

// One damaged record: made by craft(), checked by the expect... functions.
struct CraftedRecord {
    Damage damage = Damage::kGarbage;
    std::string path;       // where the record should be
    std::string outside;    // the link's target (kLinkOutside)
    std::string bytes;      // what was put there (garbage, the cut half, the target's content)
    std::uint64_t size = 0; // the size put there (kSparse)
    bool atimeShows = false;
    std::int64_t outsideAtime = 0;
    std::uint64_t bytesReadBefore = 0;
};

// Puts the damage in place of the record at path. `whole` is a whole record of its kind (the cut
// file is its first half; the link's target outside the home holds it); `overBound` is a size
// beyond the record's bound (the sparse file's). `outsideFolder` lies outside the home.
inline CraftedRecord craftDamagedRecord(Damage damage, const std::string& path, const std::string& whole,
                                        std::uint64_t overBound, const std::string& outsideFolder) {
    CraftedRecord made;
    made.damage = damage;
    made.path = path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (damage) {
        case Damage::kGarbage:
            made.bytes = std::string("\x89garbage\0\xff not a record of any kind <<<", 38);
            EXPECT_TRUE(ns::FileManager::writeFile(path, std::string_view(made.bytes), false));
            break;
        case Damage::kCut:
            made.bytes = whole.substr(0, whole.size() / 2);
            EXPECT_TRUE(ns::FileManager::writeFile(path, std::string_view(made.bytes), false));
            break;
        case Damage::kFifo:
            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Damage::kSparse: {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(overBound)), 0);
            ::close(fd);
            made.size = overBound;
            break;
        }
        case Damage::kLinkOutside:
            std::filesystem::create_directories(outsideFolder);
            made.outside = outsideFolder + "/outside-record";
            made.bytes = whole;
            EXPECT_TRUE(ns::FileManager::writeFile(made.outside, std::string_view(whole), false));
            made.atimeShows = readsShowInAccessTime(outsideFolder);
            ageAccessTime(made.outside);
            made.outsideAtime = accessTimeNs(made.outside);
            EXPECT_EQ(::symlink(made.outside.c_str(), path.c_str()), 0);
            break;
        case Damage::kDanglingLink:
            // A place taken by a link that leads nowhere (its target never made).
            made.outside = outsideFolder + "/never-made/record";
            EXPECT_EQ(::symlink(made.outside.c_str(), path.c_str()), 0);
            break;
    }
    made.bytesReadBefore = ns::FileManager::bytesReadForTesting();
    return made;
}

// (Call expectOutsideNotOpened() first: this reads the link's target.)
// The record was renamed aside whole (one copy, of the same kind and content), the person was
// told once where it is, nothing outside the home was read, and the read took few bytes.
inline void expectKeptAsideAndSaid(const CraftedRecord& made, std::uint64_t mostBytesRead) {
    SCOPED_TRACE(damageName(made.damage));
    EXPECT_LE(ns::FileManager::bytesReadForTesting() - made.bytesReadBefore, mostBytesRead);
    const auto copies = ns::DamagedFiles::copiesOf(made.path);
    ASSERT_EQ(copies.size(), 1u);
    const std::string& aside = copies[0];
    EXPECT_NE(aside.find(ns::DamagedFiles::kInfix), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::lstat(aside.c_str(), &st), 0);
    switch (made.damage) {
        case Damage::kGarbage:
        case Damage::kCut:
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(fileContent(aside), made.bytes);
            break;
        case Damage::kFifo:
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            break;
        case Damage::kSparse:
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), made.size);
            break;
        case Damage::kLinkOutside: {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(std::filesystem::read_symlink(aside).string(), made.outside);
            EXPECT_EQ(fileContent(made.outside), made.bytes);
            break;
        }
        case Damage::kDanglingLink:
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(std::filesystem::read_symlink(aside).string(), made.outside);
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(made.outside).parent_path()))
                << "nothing was made where the link leads";
            break;
    }
    const auto told = ns::DamagedFiles::waitingForTesting();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(aside), std::string::npos) << told[0];
}

// The link's target was not opened (its access time kept), when the file system shows it. Call
// before anything of the test reads the target.
inline void expectOutsideNotOpened(const CraftedRecord& made) {
    if (made.damage != Damage::kLinkOutside || !made.atimeShows) return;
    EXPECT_EQ(accessTimeNs(made.outside), made.outsideAtime);
}

// After the next save: a new regular file in the record's place, the copy aside untouched.
inline void expectSavedBesideTheCopy(const CraftedRecord& made) {
    SCOPED_TRACE(damageName(made.damage));
    struct stat st {};
    ASSERT_EQ(::lstat(made.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ns::DamagedFiles::copiesOf(made.path).size(), 1u);
}

// A record's folder that, after the start has read it, is replaced by a link to a folder outside
// the home (which holds one file of its own): the next save must neither follow the link nor
// touch anything there.
struct SwappedFolder {
    std::string folder;   // the record's folder in the home
    std::string outside;  // where the link leads
    std::string sentinel; // the one file there
};

inline SwappedFolder swapFolderForLinkOutside(const std::string& folder, const std::string& outsideFolder) {
    SwappedFolder swapped{folder, outsideFolder, outsideFolder + "/outside-file"};
    std::filesystem::create_directories(outsideFolder);
    EXPECT_TRUE(ns::FileManager::writeFile(swapped.sentinel, std::string_view("outside"), false));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(::symlink(outsideFolder.c_str(), folder.c_str()), 0);
    return swapped;
}

// After the save: outside as it was; the link kept aside in the home (one copy) and said once,
// as a save says it (what was saved is kept) unless the save read the record first and met the
// link there (`saidAsASave` false: said as the read says it); the record `name` saved as a
// regular file in a folder made anew in its place.
inline void expectSavedInsideAndSaidOnce(const SwappedFolder& swapped, const std::string& name,
                                         bool saidAsASave = true) {
    std::vector<std::string> outsideNames;
    for (const auto& entry : std::filesystem::directory_iterator(swapped.outside))
        outsideNames.push_back(entry.path().filename().string());
    EXPECT_EQ(outsideNames, std::vector<std::string>{"outside-file"}) << "nothing made or renamed outside";
    EXPECT_EQ(fileContent(swapped.sentinel), "outside");
    struct stat st {};
    ASSERT_EQ(::lstat(swapped.folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a folder made anew in the home";
    ASSERT_EQ(::lstat((swapped.folder + "/" + name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const auto copies = ns::DamagedFiles::copiesOf(swapped.folder);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(std::filesystem::read_symlink(copies[0]).string(), swapped.outside);
    std::size_t said = 0;
    for (const auto& text : ns::DamagedFiles::waitingForTesting()) said += text.find(copies[0]) != std::string::npos;
    EXPECT_EQ(said, 1u);
    const std::string saveText = ns::localizedFormat(ns::kMessageFolderSetAsideOnSave, copies[0]);
    const auto told = ns::DamagedFiles::waitingForTesting();
    EXPECT_EQ(std::find(told.begin(), told.end(), saveText) != told.end(), saidAsASave);
}

}  // namespace testsupport
