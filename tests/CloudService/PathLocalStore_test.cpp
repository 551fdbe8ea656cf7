#include "CloudServiceSDK/CloudService/PathLocalStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using std::nullopt;
using std::optional;
using std::string;

const std::regex kRandomName("[0-9a-f]{32}");

void writeText(const fs::path& path, const string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

string readText(const fs::path& path) {
    std::ifstream in(path);
    return string(std::istreambuf_iterator<char>(in), {});
}

// Every test runs with its own home folder, so D is <temp>/Documents.
class LocalStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ns::FileManager::setHomeDirectory(home_.str()); }
    void TearDown() override { ns::FileManager::setHomeDirectory(""); }

    string docs() const { return (home_.path() / "Documents").string(); }
    string tmp() const { return docs() + "/tmp"; }
    // Every file and folder below the home folder, relative to it.
    std::set<string> tree() const {
        std::set<string> out;
        for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
            out.insert(fs::relative(entry.path(), home_.path()).string());
        }
        return out;
    }

    testsupport::TempDir home_;
};

TEST_F(LocalStoreTest, LocationsLieBelowTheDocumentsFolder) {
    EXPECT_EQ(PathLocalStore::documentDirectory(), docs());
    EXPECT_EQ(PathLocalStore::temporaryDirectory(), tmp());
    EXPECT_EQ(PathLocalStore::fullPathOfFile("ConfigInfo.xml"), docs() + "/ConfigInfo.xml");
    EXPECT_EQ(PathLocalStore::fullPathOfFile("../outside.xml"), "");
}

TEST_F(LocalStoreTest, TempFilePathsByCategory) {
    struct Case {
        string file;
        optional<string> category;
        string expected;  // below D/tmp
        string createdFolder;
    };
    const Case cases[] = {
        {"a.jpg", "", "jpg/a.jpg", "jpg"},
        {"a.jpg", nullopt, "jpg/a.jpg", "jpg"},
        {"readme", "", "other/readme", "other"},
        {"readme", nullopt, "other/readme", "other"},
        {"temp.mail", "mail", "mail/temp.mail", "mail"},
        {"", "pdf_image", "pdf_image", "pdf_image"},
        {"sub/page.jpg", "image", "image/sub/page.jpg", "image"},
        {"r.log", "do_not_delete_debugLog/2024-01-02", "do_not_delete_debugLog/2024-01-02/r.log",
         "do_not_delete_debugLog/2024-01-02"},
        {"x.jpg", "CacheFile/FOLDER/dir", "CacheFile/FOLDER/dir/x.jpg", "CacheFile/FOLDER/dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " in " + c.category.value_or("(none)"));
        EXPECT_EQ(PathLocalStore::fullPathOfTempFile(c.file, c.category), tmp() + "/" + c.expected);
        EXPECT_TRUE(fs::is_directory(tmp() + "/" + c.createdFolder));
    }
    // Folders inside the file name are not created.
    EXPECT_FALSE(fs::exists(tmp() + "/image/sub"));
}

TEST_F(LocalStoreTest, TempFilePathWithoutCreateFlagCreatesNothing) {
    EXPECT_EQ(PathLocalStore::fullPathOfTempFile("x.png", std::string("image"), false),
              tmp() + "/image/x.png");
    EXPECT_EQ(PathLocalStore::fullPathOfTempFile("x.png", std::string(""), false), tmp() + "/png/x.png");
    EXPECT_TRUE(tree().empty());
}

TEST_F(LocalStoreTest, HostileTempFileNamesAndCategoriesAreRefused) {
    struct Case {
        string file;
        optional<string> category;
    };
    const Case cases[] = {
        {"../../etc/passwd", "image"},
        {"..", "image"},
        {".", "image"},
        {"a/./b", "image"},
        {"a//b", "image"},
        {"a/", "image"},
        {string("a\0b.jpg", 7), "image"},
        {"x", ".."},
        {"x", "../../etc"},
        {"x", "image/../../.."},
        {"x", "image/."},
        {"x", string("im\0age", 6)},
        {"x.jpg", "//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " in " + c.category.value_or("(none)"));
        EXPECT_EQ(PathLocalStore::fullPathOfTempFile(c.file, c.category), "");
    }
    EXPECT_TRUE(tree().empty()) << "a refused path must not create folders";
}

TEST_F(LocalStoreTest, ConfigEntityPathForSaveAndLoad) {
    const string store = tmp() + "/do_not_delete_config/ConfigInfo.xml";
    // Loading with neither file present answers the fallback beside the documents.
    EXPECT_EQ(PathLocalStore::pathOfConfigEntity("ConfigInfo", false), docs() + "/ConfigInfo.xml");
    EXPECT_EQ(PathLocalStore::pathOfConfigEntity("ConfigInfo", true), store);
    EXPECT_TRUE(fs::is_directory(tmp() + "/do_not_delete_config"));
    writeText(store, "<x/>");
    EXPECT_EQ(PathLocalStore::pathOfConfigEntity("ConfigInfo", false), store);
    EXPECT_EQ(PathLocalStore::pathOfConfigEntity("../../Evil", true), "");
    EXPECT_EQ(PathLocalStore::pathOfConfigEntity("../../Evil", false), "");
}

TEST_F(LocalStoreTest, OfflineLocalPaths) {
    struct Case {
        optional<string> server;
        optional<string> extension;
        optional<string> expected;  // below D
    };
    const Case cases[] = {
        {nullopt, nullopt, nullopt},
        {"", "cmd", nullopt},
        {"/FILE/dir/a.pdf", nullopt, "OffLineData/FILE/dir/a.pdf"},
        {"/FILE/dir/a.pdf", "cmd", "OffLineData/FILE/dir/a.pdf.cmd"},
        {"/FILE/dir/a.pdf", "", "OffLineData/FILE/dir/a.pdf"},
        {"/BRIEFCASE/BriefCase", "cmd", "OffLineData/BRIEFCASE/BriefCase.cmd"},
        {"/FOLDER/日本語 フォルダ", nullopt, "OffLineData/FOLDER/日本語 フォルダ"},
        // Hostile or malformed server paths.
        {"/FILE/../../etc/passwd", nullopt, nullopt},
        {"/FILE/a/./b", nullopt, nullopt},
        {"/FILE//a", nullopt, nullopt},
        {"/FILE/a/", nullopt, nullopt},
        {"/", nullopt, nullopt},
        {"/..", nullopt, nullopt},
        {"FILE/a", nullopt, nullopt},  // would be the sibling folder "OffLineDataFILE"
        {string("/FILE/a\0.pdf", 12), nullopt, nullopt},
        {"/FILE/a", "x/../../../../etc", nullopt},
        {"/FILE/a", "/etc", nullopt},
        {"/FILE/a", string("c\0md", 4), nullopt},
        // Content names never end in ".cmd", so no content file or folder is a command file.
        {"/FILE/x.cmd", nullopt, "OffLineData/FILE/x.cmd_"},
        {"/FILE/x.cmd_", nullopt, "OffLineData/FILE/x.cmd__"},
        {"/FILE/x.cmd", "cmd", "OffLineData/FILE/x.cmd.cmd"},
        {"/FILE/x", "cmd", "OffLineData/FILE/x.cmd"},
        {"/FILE/x.CMD", nullopt, "OffLineData/FILE/x.CMD"},
        {"/FILE/x.cmd.txt", nullopt, "OffLineData/FILE/x.cmd.txt"},
        {"/FOLDER/a.cmd/b", nullopt, "OffLineData/FOLDER/a.cmd_/b"},
        {"/FOLDER/a.cmd/b", "cmd", "OffLineData/FOLDER/a.cmd_/b.cmd"},
        {"/FILE/.cmd", nullopt, "OffLineData/FILE/.cmd_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.value_or("(null)") + " ext " + c.extension.value_or("(none)"));
        const optional<string> got = PathLocalStore::getOffLineLocalPath(c.server, c.extension);
        if (c.expected) {
            EXPECT_EQ(got, docs() + "/" + *c.expected);
        } else {
            EXPECT_EQ(got, nullopt);
        }
    }
}

TEST_F(LocalStoreTest, StoredPathsAreReRootedIntoTheCurrentStore) {
    struct Case {
        string stored;
        string expected;  // "@" stands for D/tmp
    };
    const Case cases[] = {
        {"/var/mobile/Containers/Data/Application/0A1B/Documents/tmp/do_not_delete_moved/f.jpg",
         "@/do_not_delete_moved/f.jpg"},
        {"/old/home/Documents/tmp/a/Documents/tmp/b.bin", "@/a/Documents/tmp/b.bin"},  // first occurrence
        {"/elsewhere/photo.jpg", "/elsewhere/photo.jpg"},
        {"/old/Documents/tmpfile", "/old/Documents/tmpfile"},
        {"", ""},
        {"/old/Documents/tmp/../../../etc/passwd", ""},
        {"/old/Documents/tmp/", ""},
        {"/old/Documents/tmp/x/./y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        string expected = c.expected;
        if (expected.starts_with('@')) expected = tmp() + expected.substr(1);
        EXPECT_EQ(PathLocalStore::reRootedTempPath(c.stored), expected);
    }
    // A path of the current store reads back as itself.
    const string current = PathLocalStore::fullPathOfTempFile("x.bin", std::string("do_not_delete_moved"));
    EXPECT_EQ(PathLocalStore::reRootedTempPath(current), current);
}

// The documents folder may lie below a folder whose path holds the marker: paths of the current
// store stay where they are, and a path of an earlier installation is still cut at its first
// marker.
TEST_F(LocalStoreTest, StoredPathsOfAHomeWhosePathContainsTheMarker) {
    const fs::path home = home_.path() / "srv/Documents/tmp/alice";
    ns::FileManager::setHomeDirectory(home.string());
    const string store = (home / "Documents/tmp").string();
    ASSERT_EQ(PathLocalStore::temporaryDirectory(), store);
    const string current =
        PathLocalStore::fullPathOfTempFile("f.jpg", std::string("do_not_delete_moved"));
    EXPECT_EQ(PathLocalStore::reRootedTempPath(current), current);
    EXPECT_EQ(PathLocalStore::reRootedTempPath(store + "/do_not_delete_moved/../../../x"), "");
    EXPECT_EQ(PathLocalStore::reRootedTempPath("/var/app/Documents/tmp/do_not_delete_moved/g.jpg"),
              store + "/do_not_delete_moved/g.jpg");
}

TEST_F(LocalStoreTest, StoredPathsAreConfinedToTheirFolders) {
    struct Case {
        string stored;     // "@" stands for D/tmp
        string queueFile;  // "" refused, "=" the re-rooted path
        string workFile;
    };
    const Case cases[] = {
        {"@/do_not_delete_command/0123.cmd", "=", ""},
        {"/old/Documents/tmp/do_not_delete_command/0123.cmd", "=", ""},
        {"@/do_not_delete_command/command.data", "", ""},
        {"@/do_not_delete_command", "", ""},
        {"@/cmd/0123.cmd", "", "="},
        {"@/do_not_delete_moved/a.jpg", "", "="},
        {"@/do_not_delete_bin/a.bin", "", "="},
        {"@/CacheFile/r/a.pdf", "", "="},
        {"@/do_not_delete_config/ConfigInfo.xml", "", ""},
        {"@/do_not_delete_info/info_ver", "", ""},
        {"@/do_not_delete_debugLog/2026/a.log", "", ""},
        {"@/do_not_delete_log/a.log", "", ""},
        {"@/a.jpg", "", ""},
        {"@/do_not_delete_moved/../../secret", "", ""},
        {"/home/user/secret.cmd", "", ""},
        {"/FILE/a.cmd", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const string stored = c.stored.starts_with('@') ? tmp() + c.stored.substr(1) : c.stored;
        const string reRooted = PathLocalStore::reRootedTempPath(stored);
        EXPECT_EQ(PathLocalStore::reRootedQueueCommandFile(stored),
                  c.queueFile == "=" ? reRooted : c.queueFile);
        EXPECT_EQ(PathLocalStore::reRootedWorkFile(stored), c.workFile == "=" ? reRooted : c.workFile);
    }
}

// Folders the store makes and files it writes are the user's alone, whatever the umask says.
TEST_F(LocalStoreTest, FoldersAndFilesAreReadableByTheUserAlone) {
    const mode_t previous = ::umask(022);
    const string file = PathLocalStore::fullPathOfTempFile("a.bin", std::string("do_not_delete_moved/deep"));
    writeText(home_.path() / "Pictures/p.jpg", "p");
    const bool copied = PathLocalStore::copy((home_.path() / "Pictures/p.jpg").string(), file);
    const string work = PathLocalStore::fullPathOfTempFile("w.bin", std::string("other"));
    std::FILE* created = PathLocalStore::openFile(work, false);
    std::FILE* appended = PathLocalStore::openFile(tmp() + "/other/a.bin", true);
    ::umask(previous);
    ASSERT_TRUE(copied);
    ASSERT_NE(created, nullptr);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(std::fputs("x", created), 1);
    std::fclose(created);
    std::fclose(appended);

    auto mode = [](const string& path) { return fs::status(path).permissions() & fs::perms::all; };
    const string moved = tmp() + "/do_not_delete_moved";
    for (const string& folder : {docs(), tmp(), moved, moved + "/deep", tmp() + "/other"}) {
        EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
    }
    const fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;
    for (const string& path : {file, work, tmp() + "/other/a.bin"}) {
        EXPECT_EQ(mode(path), private_file) << path;
    }
    EXPECT_EQ(readText(work), "x");
}

// A file marked saved keeps its bytes and never takes the place of another marked one; a name
// that is not one safe name marks nothing. The start keeps marked files of every work folder, and
// only those, in the category's kept folder, oldest first.
TEST_F(LocalStoreTest, FilesMarkedSavedAreKeptByTheStartAndOnlyThey) {
    const fs::path work = PathLocalStore::fullPathOfTempFile("", string("caf"));
    const fs::path recording = work / "take.caf";
    struct Case {
        const char* name;
        const char* marked;  // the file name it gets; nullptr: refused, left in place
    };
    const Case cases[] = {{"1.caf", "saved-1.caf"}, {"1.caf", "saved-1-1.caf"}, {"2", "saved-2"},
                          {"../x.caf", nullptr},    {"a/b.caf", nullptr},       {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(recording, c.name);
        const string marked = PathLocalStore::markWorkFileSaved(recording.string(), c.name);
        if (!c.marked) {
            EXPECT_EQ(marked, "");
            EXPECT_TRUE(fs::exists(recording));
            continue;
        }
        EXPECT_EQ(marked, (work / c.marked).string());
        EXPECT_FALSE(fs::exists(recording));
        EXPECT_EQ(readText(marked), c.name);
    }
    EXPECT_EQ(PathLocalStore::markWorkFileSaved((work / "missing.caf").string(), "m.caf"), "");
    EXPECT_EQ(PathLocalStore::savedName((work / "saved-1-1.caf").string()), "1-1.caf");
    EXPECT_EQ(PathLocalStore::savedName((work / "take.caf").string()), "");
    // A mark that names its account's tag: the name saved under, and the tag, read back.
    writeText(recording, "tagged");
    const string tagged = PathLocalStore::markWorkFileSaved(recording.string(), "t.caf", "0123456789abcdef");
    EXPECT_EQ(tagged, (work / "saved-@0123456789abcdef@t.caf").string());
    EXPECT_EQ(PathLocalStore::savedName(tagged), "t.caf");
    EXPECT_EQ(PathLocalStore::savedAccountTag(tagged), std::optional<string>("0123456789abcdef"));
    EXPECT_EQ(PathLocalStore::savedAccountTag((work / "saved-1.caf").string()), std::nullopt);
    writeText(recording, "refused");
    EXPECT_EQ(PathLocalStore::markWorkFileSaved(recording.string(), "t.caf", "a@b"), "");
    fs::remove(recording);

    // A marked file of another work folder, and a file of a record folder named like one.
    writeText(PathLocalStore::fullPathOfTempFile("saved-m.mov", string("other")), "m");
    writeText(PathLocalStore::fullPathOfTempFile("saved-q.cmd", string(PathLocalStore::kCategoryCommand)), "q");
    PathLocalStore::keepSavedWorkFiles();
    PathLocalStore::deleteAllTempFiles(true);
    std::vector<string> kept;
    for (const auto& path : PathLocalStore::savedWorkFilesKept("caf")) kept.push_back(fs::path(path).filename());
    EXPECT_EQ(std::set<string>(kept.begin(), kept.end()),
              (std::set<string>{"saved-1.caf", "saved-1-1.caf", "saved-2", "saved-@0123456789abcdef@t.caf"}));
    EXPECT_EQ(PathLocalStore::savedWorkFilesKept("other").size(), 1u);
    EXPECT_TRUE(fs::exists(PathLocalStore::fullPathOfTempFile("saved-q.cmd", string(PathLocalStore::kCategoryCommand))));
    EXPECT_FALSE(fs::exists(work));

    PathLocalStore::deleteSavedTempFiles();
    EXPECT_TRUE(PathLocalStore::savedWorkFilesKept("caf").empty());
}

TEST_F(LocalStoreTest, RandomNamesAreNewOnEveryCallEvenAtTheSameInstant) {
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(1'700'000'000.25, false));
    std::set<string> names;
    for (int k = 0; k < 20; ++k) {
        const string name = PathLocalStore::randomName();
        EXPECT_TRUE(std::regex_match(name, kRandomName)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST_F(LocalStoreTest, CacheFolderNames) {
    const string cacheFolder = tmp() + "/CacheFile";
    const string path = PathLocalStore::randomFileNameBasedOnInCacheFolder("/FILE/dir/report.pdf");
    ASSERT_TRUE(path.starts_with(cacheFolder + "/")) << path;
    EXPECT_TRUE(std::regex_match(path.substr(cacheFolder.size()), std::regex("/[0-9a-f]{32}/report\\.pdf")))
        << path;
    EXPECT_TRUE(fs::is_directory(cacheFolder));
    const string randomFolder = fs::path(path).parent_path().string();
    EXPECT_FALSE(fs::exists(randomFolder));
    // A move into that path makes the random folder.
    writeText(home_ / "body.bin", "body");
    ASSERT_TRUE(PathLocalStore::move((home_ / "body.bin").string(), path));
    EXPECT_EQ(readText(path), "body");

    for (const string& hostile :
         std::vector<string>{"/FILE/dir/..", "/FILE/.", "/", "", string("/FILE/a\0b", 9)}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(PathLocalStore::randomFileNameBasedOnInCacheFolder(hostile), "");
    }

    EXPECT_EQ(PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder("0123abcd_p1", "jpg"),
              cacheFolder + "/0123abcd_p1.jpg");
    EXPECT_EQ(PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder("0123abcd_p1", ""),
              cacheFolder + "/0123abcd_p1");
    EXPECT_EQ(PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder("../../x", "jpg"), "");
    EXPECT_EQ(PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder("x", "jpg/../../../y"), "");
    EXPECT_EQ(PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder("", "jpg"), "");
}

TEST_F(LocalStoreTest, RandomNamesInTheMovedCategoryKeepTheExtension) {
    const string moved = tmp() + "/do_not_delete_moved/";
    const string withExtension = PathLocalStore::randomFileNameBasedOn("/some/where/IMG_0001.JPG");
    ASSERT_TRUE(withExtension.starts_with(moved)) << withExtension;
    EXPECT_TRUE(std::regex_match(withExtension.substr(moved.size()), std::regex("[0-9a-f]{32}\\.JPG")));
    const string without = PathLocalStore::randomFileNameBasedOn("/some/where/README");
    ASSERT_TRUE(without.starts_with(moved)) << without;
    EXPECT_TRUE(std::regex_match(without.substr(moved.size()), kRandomName));
}

TEST_F(LocalStoreTest, MoveToRandomNameAnswersTheNewPathOrNothing) {
    const fs::path source = home_ / "in" / "photo.jpg";
    writeText(source, "jpeg");
    const string moved = PathLocalStore::moveFileToRandomFileName(source.string());
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(fs::path(moved).extension(), ".jpg");
    EXPECT_EQ(readText(moved), "jpeg");
    EXPECT_FALSE(fs::exists(source));

    // A failed move answers "", and no file appears in the store.
    const auto before = tree();
    EXPECT_EQ(PathLocalStore::moveFileToRandomFileName((home_ / "in" / "missing.jpg").string()), "");
    EXPECT_EQ(PathLocalStore::moveFileToRandomFileName(""), "");
    auto after = tree();
    EXPECT_EQ(after, before);
}

TEST_F(LocalStoreTest, MoveOfAFileUrlToRandomName) {
    const fs::path source = home_ / "Inbox dir" / "my file%.txt";
    writeText(source, "handed over");
    const string url = "file://" + (home_ / "Inbox%20dir" / "my%20file%25.txt").string();
    const string moved = PathLocalStore::pathCopyFileToRandomFileName(url);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(readText(moved), "handed over");
    EXPECT_FALSE(fs::exists(source)) << "the item is moved, not copied";

    writeText(source, "again");
    const string localhost = "file://localhost" + (home_ / "Inbox%20dir" / "my%20file%25.txt").string();
    EXPECT_FALSE(PathLocalStore::pathCopyFileToRandomFileName(localhost).empty());

    for (const string& bad : std::vector<string>{
             string("http://example.invalid/x.txt"), "file://" + (home_ / "nothing.txt").string(),
             string("file://host/x.txt"), string("file:///bad%zz"), string("relative.txt"), string("")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(PathLocalStore::pathCopyFileToRandomFileName(bad), "");
    }
}

TEST_F(LocalStoreTest, MoveAndCopyAnswers) {
    const string src = (home_ / "src.txt").string();
    writeText(src, "abc");
    // An empty destination: NO, and the source stays.
    EXPECT_FALSE(PathLocalStore::move(src, ""));
    EXPECT_TRUE(fs::exists(src));
    // The destination's parent is created.
    const string dst = (home_ / "a" / "b" / "dst.txt").string();
    EXPECT_TRUE(PathLocalStore::move(src, dst));
    EXPECT_EQ(readText(dst), "abc");
    EXPECT_FALSE(fs::exists(src));
    // An existing destination is not replaced.
    writeText(src, "new");
    EXPECT_FALSE(PathLocalStore::move(src, dst));
    EXPECT_EQ(readText(dst), "abc");
    EXPECT_FALSE(PathLocalStore::move((home_ / "missing").string(), (home_ / "x").string()));

    const string copied = (home_ / "copy.txt").string();
    EXPECT_TRUE(PathLocalStore::copy(dst, copied));
    EXPECT_EQ(readText(copied), "abc");
    EXPECT_TRUE(fs::exists(dst));
    EXPECT_FALSE(PathLocalStore::copy(dst, copied));
    EXPECT_FALSE(PathLocalStore::copy((home_ / "missing").string(), (home_ / "c2").string()));
}

TEST_F(LocalStoreTest, QueriesAndRemoval) {
    const fs::path folder = home_ / "f";
    writeText(folder / "one.txt", "12345");
    writeText(folder / "sub" / "two.txt", "");

    EXPECT_TRUE(PathLocalStore::fileExistsAtPath((folder / "one.txt").string()));
    EXPECT_FALSE(PathLocalStore::isDirectory((folder / "one.txt").string()));
    EXPECT_TRUE(PathLocalStore::isDirectory(folder.string()));
    EXPECT_FALSE(PathLocalStore::fileExistsAtPath((folder / "none").string()));
    EXPECT_FALSE(PathLocalStore::fileExistsAtPath(""));

    EXPECT_EQ(PathLocalStore::sizeOfFile((folder / "one.txt").string()), 5u);
    ns::Error error;
    EXPECT_EQ(PathLocalStore::sizeOfFile((folder / "none").string(), &error), 0u);
    EXPECT_FALSE(error.domain.empty());
    ASSERT_TRUE(PathLocalStore::attributesOfItemAtPath((folder / "one.txt").string()).has_value());
    EXPECT_EQ(PathLocalStore::attributesOfItemAtPath((folder / "one.txt").string())->size, 5u);
    EXPECT_EQ(PathLocalStore::attributesOfItemAtPath((folder / "none").string()), std::nullopt);

    EXPECT_EQ(PathLocalStore::contentsOfDirectoryAtPath(folder.string()),
              (std::vector<string>{"one.txt", "sub"}));
    EXPECT_EQ(PathLocalStore::contentsOfDirectoryAtPath((folder / "none").string()), std::nullopt);

    // createIfNotExistDir makes the whole chain and leaves an existing file alone.
    PathLocalStore::createIfNotExistDir((home_ / "x" / "y" / "z").string());
    EXPECT_TRUE(fs::is_directory(home_ / "x" / "y" / "z"));
    PathLocalStore::createIfNotExistDir((folder / "one.txt").string());
    EXPECT_TRUE(fs::is_regular_file(folder / "one.txt"));

    PathLocalStore::deleteFile("");
    PathLocalStore::deleteFile((folder / "none").string());
    PathLocalStore::deleteFile(folder.string());
    EXPECT_FALSE(fs::exists(folder));

    writeText(home_ / "u.txt", "u");
    EXPECT_TRUE(PathLocalStore::removeItemAtURL("file://" + (home_ / "u.txt").string()));
    EXPECT_FALSE(fs::exists(home_ / "u.txt"));
    EXPECT_FALSE(PathLocalStore::removeItemAtURL("file://" + (home_ / "u.txt").string()));
    EXPECT_FALSE(PathLocalStore::removeItemAtURL("https://example.invalid/u.txt"));
}

// A temporary store as the application leaves it after some use.
class CleanUpTest : public LocalStoreTest {
  protected:
    void SetUp() override {
        LocalStoreTest::SetUp();
        for (const char* file :
             {"do_not_delete_command/command.data", "do_not_delete_command/0a1b.cmd",
              "do_not_delete_moved/0a1b.jpg", "do_not_delete_bin/0a1b.bin",
              "do_not_delete_config/ConfigInfo.xml", "do_not_delete_config/PDFEditorInfo.xml",
              "do_not_delete_info/info_ver", "do_not_delete_debugLog/2024-01-02/r.log",
              "do_not_delete_log/2024-01-02 10-11-12.log", "cmd_cache/cache.data", "cmd/0a1b.cmd",
              "CacheFile/0a1b/a.pdf", "image/t.jpg", "pdf_image/p_1.jpg", "export/a.xlsx", "mail/temp.mail",
              "jpg/x.jpg", "other/readme", "stray.txt"}) {
            writeText(fs::path(tmp()) / file, "x");
        }
        // A link to a folder outside the store: the clean-up removes the link, not what it points at.
        writeText(home_ / "outside" / "keep.txt", "keep");
        fs::create_directory_symlink(home_ / "outside", fs::path(tmp()) / "link");
    }

    std::set<string> topLevel() const {
        std::set<string> out;
        for (const auto& entry : fs::directory_iterator(tmp())) out.insert(entry.path().filename().string());
        return out;
    }
    const std::set<string> protected_{
        "do_not_delete_bin",  "do_not_delete_command", "do_not_delete_config", "do_not_delete_debugLog",
        "do_not_delete_info", "do_not_delete_log",     "do_not_delete_moved"};
};

TEST_F(CleanUpTest, GeneralCleanUpKeepsProtectedCategoriesAndOptionallyThumbnails) {
    PathLocalStore::deleteAllTempFiles(false);
    std::set<string> expected = protected_;
    expected.insert("image");
    EXPECT_EQ(topLevel(), expected);
    EXPECT_TRUE(fs::exists(fs::path(tmp()) / "do_not_delete_command/command.data"));
    EXPECT_EQ(readText(home_ / "outside" / "keep.txt"), "keep");

    PathLocalStore::deleteAllTempFiles(true);
    EXPECT_EQ(topLevel(), protected_);
}

TEST_F(CleanUpTest, SignOutSequenceLeavesOnlyTheLastingCategories) {
    PathLocalStore::deleteAllTempFiles(true);
    PathLocalStore::deleteMovedTempFiles();
    PathLocalStore::deleteBinTempFiles();
    PathLocalStore::deleteCommandTempFiles();
    EXPECT_EQ(topLevel(), (std::set<string>{"do_not_delete_config", "do_not_delete_debugLog",
                                            "do_not_delete_info", "do_not_delete_log"}));
    EXPECT_TRUE(fs::exists(fs::path(tmp()) / "do_not_delete_config/ConfigInfo.xml"));
    // The annotations saved on the device are the person's: no clean-up takes them.
    EXPECT_TRUE(fs::exists(fs::path(tmp()) / "do_not_delete_config/PDFEditorInfo.xml"));
}

TEST_F(LocalStoreTest, CleanUpWithoutAStoreDoesNothing) {
    PathLocalStore::deleteAllTempFiles(true);
    PathLocalStore::deleteMovedTempFiles();
    PathLocalStore::deleteCommandTempFiles();
    EXPECT_TRUE(tree().empty());
}

}  // namespace

namespace {

// A link inside the store to a sibling folder whose name begins with the store's own ("tmp2"
// beside "tmp") leads outside: nothing is handed over from there, nothing moved there.
TEST_F(LocalStoreTest, ALinkToASiblingNamedLikeTheStoreLeadsOutside) {
    const fs::path sibling = fs::path(tmp() + "2");
    writeText(sibling / "CacheFile" / "r" / "a.pdf", "outside");
    writeText(fs::path(tmp()) / "caf" / "rec.caf", "inside");
    fs::create_directory_symlink(sibling / "CacheFile", fs::path(tmp()) / "CacheFile");
    fs::create_directory_symlink(sibling, fs::path(tmp()) / "do_not_delete_moved");
    const string outside = tmp() + "/CacheFile/r/a.pdf";

    EXPECT_FALSE(PathLocalStore::resolvesInsideTempStore(outside));
    EXPECT_EQ(PathLocalStore::reRootedWorkFile(outside), "");
    EXPECT_FALSE(PathLocalStore::resolvesInsideTempStore(tmp() + "/do_not_delete_moved/x.caf"));
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore(outside, tmp() + "/caf/taken.pdf"));
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore(tmp() + "/caf/rec.caf", tmp() + "/do_not_delete_moved/x.caf"));
    EXPECT_EQ(readText(sibling / "CacheFile" / "r" / "a.pdf"), "outside");
    EXPECT_FALSE(fs::exists(tmp() + "/caf/taken.pdf"));
    EXPECT_EQ(readText(fs::path(tmp()) / "caf" / "rec.caf"), "inside");
    EXPECT_FALSE(fs::exists(sibling / "x.caf"));
}

// The start's move inside the store opens each folder as it is: a folder of either path that is
// a link (as a swap after any check would leave it) is refused and nothing moves; a file that is
// a link is not moved; a plain move within the store is made, into a folder made for it, and
// never over a file that is there.
TEST_F(LocalStoreTest, AMoveInsideTheStoreFollowsNoLink) {
    const fs::path store = tmp();
    const fs::path outside = home_.path() / "outside";
    writeText(outside / "secret.txt", "secret");
    writeText(store / "caf" / "rec.caf", "recording");
    fs::create_directory_symlink(outside, store / "linked");
    fs::create_directories(store / "do_not_delete_moved");
    fs::create_symlink(outside / "secret.txt", store / "caf" / "link.caf");

    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((store / "linked" / "secret.txt").string(),
                                                     (store / "caf" / "took.txt").string()));
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((store / "caf" / "rec.caf").string(),
                                                     (store / "linked" / "rec.caf").string()));
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((store / "caf" / "link.caf").string(),
                                                     (store / "do_not_delete_moved" / "l.caf").string()));
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((outside / "secret.txt").string(),
                                                     (store / "caf" / "took.txt").string()));
    EXPECT_EQ(readText(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside / "rec.caf"));
    EXPECT_FALSE(fs::exists(store / "caf" / "took.txt"));
    EXPECT_FALSE(fs::exists(store / "do_not_delete_moved" / "l.caf"));
    // A link that stays inside the store (a relative one, as a folder of the store could hold) is
    // not gone through either, on either side.
    fs::create_directory_symlink("do_not_delete_moved", store / "inside");
    writeText(store / "do_not_delete_moved" / "kept.caf", "kept");
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((store / "caf" / "rec.caf").string(),
                                                     (store / "inside" / "rec.caf").string()));
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((store / "inside" / "kept.caf").string(),
                                                     (store / "caf" / "kept.caf").string()));
    EXPECT_FALSE(fs::exists(store / "do_not_delete_moved" / "rec.caf"));
    EXPECT_EQ(readText(store / "do_not_delete_moved" / "kept.caf"), "kept");
    fs::remove(store / "do_not_delete_moved" / "kept.caf");

    writeText(store / "do_not_delete_moved" / "taken.caf", "there");
    EXPECT_FALSE(PathLocalStore::moveInsideTempStore((store / "caf" / "rec.caf").string(),
                                                     (store / "do_not_delete_moved" / "taken.caf").string()));
    EXPECT_EQ(readText(store / "do_not_delete_moved" / "taken.caf"), "there");
    EXPECT_TRUE(PathLocalStore::moveInsideTempStore((store / "caf" / "rec.caf").string(),
                                                    (store / "do_not_delete_saved" / "caf" / "r.caf").string()));
    EXPECT_EQ(readText(store / "do_not_delete_saved" / "caf" / "r.caf"), "recording");
    EXPECT_FALSE(fs::exists(store / "caf" / "rec.caf"));
}

}  // namespace
