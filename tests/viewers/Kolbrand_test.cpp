// The zip package class against archives written here with minizip: how entry names are decoded
// and kept inside the destination, folders, overwriting, dates, the caps, and packing folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include "Classes/viewers/Kolbrand.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TextEncoding.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Tests here build an archive or a folder in a temporary directory, run the package class on it
// and compare what then lies on disk. writeArchive turns Entry values into a zip through minizip
// directly, so raw names and flags reach the archive without passing through the class under test,
// and kolbrandNamesIn reads packed archives back the same way. treeOf and kolbrandReadText turn
// the results into plain values to compare. The fixture supplies the paths, and RecordingDelegate
// takes the place of the user who is asked about overwriting.
struct Entry {
    std::string rawName;
    std::string content;
    unsigned long flags = 0;  // general purpose flags (0x800: UTF-8 name)
    // Entry date: year, month (1-12), day, hour, minute, second.
    int date[6] = {2015, 6, 7, 8, 9, 10};
};

// Returns void because the ASSERT macros need it. A failed assertion leaves this helper alone, so
// the calling test records the failure but runs on. An archive already at the path is replaced.
void writeArchive(const fs::path& path, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const auto& e : entries) {
        // Zeroing leaves dosDate at 0, which makes minizip take the date from tmz_date below.
        zip_fileinfo info{};
        info.tmz_date.tm_year = static_cast<uInt>(e.date[0]);
        // minizip counts months from 0, as struct tm does: June, given as 6, is stored as 5.
        info.tmz_date.tm_mon = static_cast<uInt>(e.date[1] - 1);
        info.tmz_date.tm_mday = static_cast<uInt>(e.date[2]);
        info.tmz_date.tm_hour = static_cast<uInt>(e.date[3]);
        info.tmz_date.tm_min = static_cast<uInt>(e.date[4]);
        info.tmz_date.tm_sec = static_cast<uInt>(e.date[5]);
        // The negative window size asks for raw deflate without a zlib header, which is the form
        // zip entries hold. The entry's flags go in as the base flags, and this is how a case sets
        // or leaves out bit 11.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.rawName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                          e.flags, 0),
                  ZIP_OK);
        // An entry without content is still opened and closed, so it is listed in the archive with
        // size 0, as the folder entry "linkdir/" is.
        if (!e.content.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, e.content.data(), static_cast<unsigned>(e.content.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    // Closing writes the central directory, without which readers cannot list the entries.
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// care about the difference also check existence.
std::string kolbrandReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void kolbrandWriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the next line of
    // a test can already read the whole file. Existing content is truncated.
    std::ofstream(path, std::ios::binary) << text;
}

// The result is taken without a check, so callers pass only text that Shift-JIS can hold.
std::string sjis(const std::string& utf8) { return ns::encodeText(utf8, "Shift_JIS").value(); }

// Every path below a folder, relative, sorted ("a", "a/b.txt").
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> paths;
    // A missing folder gives the same empty list as an empty one.
    if (!fs::exists(folder)) return paths;
    // The iterator does not descend into links to folders. Such a link is listed without the
    // trailing slash, since is_directory alone would follow it and report a folder.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(fs::relative(it->path(), folder).string() + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    // Directory order is unspecified; sorting by bytes makes lists comparable and puts "Form/"
    // before "Form/img/".
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The entry names of an archive, raw, in central-directory order, with their flags.
std::vector<std::pair<std::string, unsigned long>> kolbrandNamesIn(const fs::path& archive) {
    std::vector<std::pair<std::string, unsigned long>> names;
    unzFile unz = unzOpen64(archive.c_str());
    // An archive that cannot be opened yields no names, just like one without entries.
    if (!unz) return names;
    // The walk ends at the first status other than UNZ_OK, which includes the normal end-of-list
    // status.
    for (int status = unzGoToFirstFile(unz); status == UNZ_OK; status = unzGoToNextFile(unz)) {
        unz_file_info64 info{};
        char name[1024] = {};
        unzGetCurrentFileInfo64(unz, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.emplace_back(name, info.flag);
    }
    unzClose(unz);
    return names;
}

class RecordingDelegate : public KolbrandDelegate {
public:
    void ErrorMessage(const std::string& message) override { messages.push_back(message); }
    // The path is noted before the reply, so a test can check both which file was asked about and
    // how often.
    bool OverWriteOperation(const std::string& path) override {
        asked.push_back(path);
        return answer;
    }
    std::vector<std::string> messages;
    std::vector<std::string> asked;
    // Starts as a refusal: existing files stay unless a test sets it to true.
    bool answer = false;
};

// GoogleTest makes a new fixture object for each test, so tests do not share a directory.
// archive() and out() only compute paths and create nothing, which lets tests check that a failed
// unpack leaves no destination behind.
class KolbrandTest : public ::testing::Test {
protected:
    fs::path archive() const { return dir / "package.zip"; }
    fs::path out() const { return dir / "out"; }
    testsupport::TempDir dir;
};

// Each archive holds one entry (plus a harmless marker entry); what lands under the destination.
struct NameCase {
    const char* what;
    std::string rawName;
    unsigned long flags;
    std::vector<std::string> expectedTree;  // besides "marker.txt"
};

TEST_F(KolbrandTest, EntryNamesAreDecodedAndKeptInsideTheDestination) {
    const std::string doc = "書類/メモ.txt";
    // The UTF-8 bytes E3 83 A1 E3 83 A2 of the two katakana also parse as Shift-JIS: E3 83, A1, E3
    // 83, A2, four characters instead of two. The expected name comes from the decoder itself, so
    // the case tests which encoding is chosen.
    const std::string utf8NoFlagAsSjis = ns::decodeShiftJIS("メモ.txt").value();
    // An empty tree means the whole entry is skipped, not trimmed: "a/../../up.txt" does not even
    // leave "a/". Some bytes are picked with care. "ソ" is 83 5C in Shift-JIS, and 5C is the
    // backslash, so separators can only be told apart after decoding. A0 is not valid in
    // Shift-JIS, which sends "voilà" to UTF-8. C3 alone is valid Shift-JIS, so the last invalid
    // name shows that bit 11 rules out that reading.
    const std::vector<NameCase> cases = {
        {"Shift-JIS name", sjis(doc), 0, {"書類/", "書類/メモ.txt"}},
        {"UTF-8 name with bit 11", doc, 0x800, {"書類/", "書類/メモ.txt"}},
        // Other tools' UTF-8 names without the flag read as Shift-JIS where they are valid there.
        {"UTF-8 name without bit 11", "メモ.txt", 0, {utf8NoFlagAsSjis}},
        {"UTF-8 name that is not Shift-JIS", "voil\xc3\xa0.txt", 0, {"voil\xc3\xa0.txt"}},
        {"backslashes", "Form\\img\\a.jpg", 0, {"Form/", "Form/img/", "Form/img/a.jpg"}},
        {"a Shift-JIS name ending in 0x5C is a file", sjis("ソ"), 0, {"ソ"}},
        {"folder entry", "empty/", 0, {"empty/"}},
        {"folder entry with backslash", "deep\\er\\", 0, {"deep/", "deep/er/"}},
        {"absolute name", "/abs.txt", 0, {}},
        {"absolute name with backslash", "\\abs.txt", 0, {}},
        {"parent component", "../up.txt", 0, {}},
        {"parent component inside", "a/../../up.txt", 0, {}},
        {"parent component with backslashes", "a\\..\\..\\up.txt", 0, {}},
        {"valid neither as Shift-JIS nor UTF-8", "bad\xff\xfe.txt", 0, {}},
        {"invalid UTF-8 with bit 11", "bad\xc3.txt", 0x800, {}},
        {"dot components dropped", "./a/./b.txt", 0, {"a/", "a/b.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers of the previous case would otherwise show up in this one's tree.
        fs::remove_all(out());
        fs::create_directories(dir / "outside");
        // The marker shows that the archive was really unpacked even when the other entry is
        // refused; a refused name does not turn the result into a failure.
        writeArchive(archive(), {{"marker.txt", "m"}, {c.rawName, "content", c.flags}});
        EXPECT_TRUE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
        auto expected = c.expectedTree;
        expected.push_back("marker.txt");
        // Adding the marker breaks the order, and the comparison with treeOf depends on it.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(treeOf(out()), expected);
        // Nothing beside the destination.
        std::vector<std::string> top;
        // "../up.txt" would land here, next to the destination, if a parent component were
        // honoured.
        for (const auto& item : fs::directory_iterator(dir.path())) top.push_back(item.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"out", "outside", "package.zip"}));
        EXPECT_TRUE(treeOf(dir / "outside").empty());
        EXPECT_FALSE(fs::exists("/abs.txt"));
        for (const auto& path : expected) {
            // Paths ending in a slash are folders and have no content to compare.
            if (path.back() != '/') {
                EXPECT_EQ(kolbrandReadText(out() / path), path == "marker.txt" ? "m" : "content") << path;
            }
        }
    }
}

TEST_F(KolbrandTest, ANameHoldingNulIsSkipped) {
    // The X holds the place of the NUL, because writeArchive passes names as C strings and would
    // cut them there.
    writeArchive(archive(), {{"nulXname.txt", "x"}, {"ok.txt", "y"}});
    // Put a NUL in place of the X in both headers.
    std::string bytes = kolbrandReadText(archive());
    // Replacing one byte by another keeps the name length and the offsets in the headers valid.
    // Once changed, the text at this position no longer matches, so searching again from the same
    // place moves on to the next header.
    for (auto at = bytes.find("nulXname"); at != std::string::npos; at = bytes.find("nulXname", at))
        bytes[at + 3] = '\0';
    kolbrandWriteText(archive(), bytes);
    EXPECT_TRUE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
    // Cutting the name at the NUL instead of skipping the entry would leave a file called "nul".
    EXPECT_EQ(treeOf(out()), std::vector<std::string>{"ok.txt"});
}

TEST_F(KolbrandTest, SymbolicLinksInTheDestinationAreNeverFollowed) {
    kolbrandWriteText(dir / "outside" / "victim.txt", "keep");
    fs::create_directories(out());
    fs::create_symlink(dir / "outside", out() / "linkdir");
    fs::create_symlink(dir / "outside" / "victim.txt", out() / "linkfile.txt");
    // The entries try an existing file and a new one through the linked folder, a linked file, and
    // the link itself as a folder. The last is ordinary and shows that the unpack goes on after
    // them.
    writeArchive(archive(), {{"linkdir/victim.txt", "evil"},
                             {"linkdir/new.txt", "evil"},
                             {"linkfile.txt", "evil"},
                             {"linkdir/", ""},
                             {"fine.txt", "fine"}});
    EXPECT_TRUE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
    EXPECT_EQ(kolbrandReadText(dir / "outside" / "victim.txt"), "keep");
    EXPECT_EQ(treeOf(dir / "outside"), std::vector<std::string>{"victim.txt"});
    // The link is not replaced by a regular file either, although this call overwrites ordinary
    // files.
    EXPECT_TRUE(fs::is_symlink(out() / "linkfile.txt"));
    EXPECT_EQ(kolbrandReadText(out() / "fine.txt"), "fine");
}

TEST_F(KolbrandTest, TheArchiveBeingReadIsNeverWritten) {
    fs::create_directories(out());
    // The archive lies in the destination under the name of its own first entry, so writing that
    // entry would destroy the file being read.
    const fs::path inside = out() / "package.zip";
    writeArchive(inside, {{"package.zip", "overwritten"}, {"other.txt", "o"}});
    const std::string before = kolbrandReadText(inside);
    EXPECT_TRUE(Kolbrand::decodezipFromPath(inside.string(), out().string()));
    EXPECT_EQ(kolbrandReadText(inside), before);
    EXPECT_EQ(kolbrandReadText(out() / "other.txt"), "o");
}

TEST_F(KolbrandTest, AnArchiveWithoutEntriesOrThatCannotBeOpenedUnpacksNothing) {
    writeArchive(archive(), {});
    {
        // minizip refuses to open an archive without entries; where it opens one, the walk
        // reports that there is no first entry and fails.
        Kolbrand zip;
        auto delegate = std::make_shared<RecordingDelegate>();
        zip.delegate = delegate;
        // Which branch runs depends on the library, so the messages are checked only where the
        // open succeeds.
        if (zip.UnzipOpenFile(archive().string())) {
            EXPECT_FALSE(zip.UnzipFileTo(out().string(), true));
            EXPECT_EQ(delegate->messages, (std::vector<std::string>{"Failed", "Error occurs"}));
        }
        // Closing reports success even if nothing was opened, unlike CloseZipFile2 on the writing
        // side.
        EXPECT_TRUE(zip.UnzipCloseFile());
    }
    EXPECT_FALSE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
    // The destination folder is not created when there is nothing to unpack.
    EXPECT_FALSE(fs::exists(out()));

    kolbrandWriteText(dir / "junk.zip", "not an archive");
    EXPECT_FALSE(Kolbrand::decodezipFromPath((dir / "junk.zip").string(), out().string()));
    EXPECT_FALSE(Kolbrand::decodezipFromPath((dir / "missing.zip").string(), out().string()));
    EXPECT_FALSE(fs::exists(out()));
}

TEST_F(KolbrandTest, ExistingFilesAreReplacedOnlyWhenAllowed) {
    kolbrandWriteText(out() / "a.txt", "old");
    writeArchive(archive(), {{"a.txt", "new"}});
    Kolbrand zip;
    auto delegate = std::make_shared<RecordingDelegate>();
    zip.delegate = delegate;
    ASSERT_TRUE(zip.UnzipOpenFile(archive().string()));
    // Overwriting is off, so the delegate is asked. Its refusal keeps the old file but counts as a
    // skipped entry, not as a failure.
    EXPECT_TRUE(zip.UnzipFileTo(out().string(), false));
    EXPECT_EQ(kolbrandReadText(out() / "a.txt"), "old");
    EXPECT_EQ(delegate->asked, std::vector<std::string>{(out() / "a.txt").string()});
    delegate->answer = true;
    // A second unpack on the same open archive starts again from the first entry.
    EXPECT_TRUE(zip.UnzipFileTo(out().string(), false));
    EXPECT_EQ(kolbrandReadText(out() / "a.txt"), "new");
    zip.UnzipCloseFile();

    kolbrandWriteText(out() / "a.txt", "old");
    // The static call replaces existing files without asking.
    EXPECT_TRUE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
    EXPECT_EQ(kolbrandReadText(out() / "a.txt"), "new");
}

TEST_F(KolbrandTest, UnpackedFilesCarryTheEntryDate) {
    Entry entry{"dated.txt", "d"};
    // The end of a year, with an even second: DOS dates store seconds in steps of two, and 58 is
    // the largest they can hold.
    writeArchive(archive(), {entry, {"old.txt", "o", 0, {1999, 12, 31, 23, 59, 58}}});
    ASSERT_TRUE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
    auto expect = [&](const char* name, int y, int mo, int d, int h, int mi, int s) {
        ns::DateComponents parts;
        parts.year = y;
        parts.month = mo;
        parts.day = d;
        parts.hour = h;
        parts.minute = mi;
        parts.second = s;
        const auto date = ns::Calendar::gregorian().dateFromComponents(parts);
        const auto attributes = ns::FileManager::attributesOfItem((out() / name).string());
        // An assertion in the lambda leaves only the lambda, so the second date is still checked
        // if the first fails.
        ASSERT_TRUE(date && attributes);
        EXPECT_DOUBLE_EQ(attributes->modificationDate.secondsSince1970, date->secondsSince1970) << name;
    };
    expect("dated.txt", 2015, 6, 7, 8, 9, 10);
    expect("old.txt", 1999, 12, 31, 23, 59, 58);

    const auto date1980 = ns::Calendar::gregorian().components(
        ns::CalendarUnit::Year | ns::CalendarUnit::Month | ns::CalendarUnit::Day | ns::CalendarUnit::Hour,
        Kolbrand::Date1980());
    EXPECT_EQ(date1980.year, 1980);
    EXPECT_EQ(date1980.month, 1);
    EXPECT_EQ(date1980.day, 1);
    EXPECT_EQ(date1980.hour, 0);
}

TEST_F(KolbrandTest, TheSizeAndEntryCapsStopAnUnpack) {
    writeArchive(archive(), {{"one.txt", std::string(3000, 'a')}, {"two.txt", std::string(3000, 'b')},
                             {"three.txt", "c"}});
    {
        Kolbrand zip;
        // The first entry uses 3000 of the 5000 bytes, leaving 2000 for the second, which needs
        // 3000.
        zip.setUnpackLimits(5000, 100);
        ASSERT_TRUE(zip.UnzipOpenFile(archive().string()));
        EXPECT_FALSE(zip.UnzipFileTo(out().string(), true));
        // What was written before stays; nothing past the cap is written.
        EXPECT_EQ(kolbrandReadText(out() / "one.txt"), std::string(3000, 'a'));
        // file_size throws for a missing file, so a partly written file is expected here, not a
        // removed one.
        EXPECT_LE(fs::file_size(out() / "two.txt"), 2000u);
        EXPECT_FALSE(fs::exists(out() / "three.txt"));
    }
    fs::remove_all(out());
    {
        Kolbrand zip;
        // The byte cap of 1,048,576 is far above the content, so the entry cap of 2 is what stops
        // this unpack.
        zip.setUnpackLimits(1 << 20, 2);
        ASSERT_TRUE(zip.UnzipOpenFile(archive().string()));
        EXPECT_FALSE(zip.UnzipFileTo(out().string(), true));
        EXPECT_TRUE(fs::exists(out() / "two.txt"));
        EXPECT_FALSE(fs::exists(out() / "three.txt"));
    }
    fs::remove_all(out());
    {
        Kolbrand zip;
        // Both caps are met exactly, 3000 + 3000 + 1 bytes in three entries, which shows that they
        // are inclusive.
        zip.setUnpackLimits(6001, 3);
        ASSERT_TRUE(zip.UnzipOpenFile(archive().string()));
        EXPECT_TRUE(zip.UnzipFileTo(out().string(), true));
        EXPECT_EQ(treeOf(out()), (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
    }
    EXPECT_EQ(Kolbrand::kMaxUnpackedBytes, 1ull << 30);
    EXPECT_EQ(Kolbrand::kMaxEntries, 10000u);
}

// A small package that unpacks to far more than it could hold in earnest stops once past the
// allowance, well before the size cap; one that packs as documents do unpacks whole.
TEST_F(KolbrandTest, AnUnpackStopsPastARatioOfUnpackedToPackedBytes) {
    // 4 MiB, or 4,194,304 bytes, beyond the allowance, so the ratio has to decide.
    const std::size_t large = Kolbrand::kRatioAllowance + (4u << 20);
    writeArchive(archive(), {{"zeros.bin", std::string(large, '\0')}, {"after.txt", "x"}});
    // Guards the setup: if the packed size times the allowed ratio reached the unpacked size, the
    // unpack would not have to stop.
    ASSERT_LT(fs::file_size(archive()) * Kolbrand::kMaxUnpackRatio, large);
    Kolbrand zip;
    ASSERT_TRUE(zip.UnzipOpenFile(archive().string()));
    EXPECT_FALSE(zip.UnzipFileTo(out().string(), true));
    // The bound leaves room for one buffer past the allowance.
    EXPECT_LE(fs::file_size(out() / "zeros.bin"), Kolbrand::kRatioAllowance + Kolbrand::kBufferSize);
    EXPECT_FALSE(fs::exists(out() / "after.txt"));
    ASSERT_TRUE(zip.UnzipCloseFile());

    // Text that packs some twenty times: whole.
    std::string text;
    // The product wraps at 32 bits and, the factor being odd, does not repeat within the range: i
    // = 1 gives 2654435761 and i = 2 gives 1013904226. Lines therefore differ and pack far less
    // tightly than a run of zeros.
    for (std::uint32_t i = 0; text.size() < large; ++i) text += "line " + std::to_string(i * 2654435761u) + "\n";
    writeArchive(archive(), {{"text.txt", text}});
    ASSERT_TRUE(zip.UnzipOpenFile(archive().string()));
    EXPECT_TRUE(zip.UnzipFileTo(out().string(), true));
    EXPECT_EQ(fs::file_size(out() / "text.txt"), text.size());
}

TEST_F(KolbrandTest, PackingAFolderWithAndWithoutItsName) {
    const fs::path form = dir / "Form";
    kolbrandWriteText(form / "index.html", "<html></html>");
    kolbrandWriteText(form / "data" / "ehtml.xml", "<root/>");
    // Missing from both expected lists, since folders get no entries of their own and an empty one
    // is lost in packing.
    fs::create_directories(form / "empty");
    const std::vector<std::pair<bool, std::vector<std::string>>> cases = {
        {true, {"Form/data/ehtml.xml", "Form/index.html"}},
        {false, {"data/ehtml.xml", "index.html"}},
    };
    for (const auto& [isFolder, expected] : cases) {
        SCOPED_TRACE(isFolder);
        // Packing has to replace whatever file is at the target, even one that is not an archive.
        kolbrandWriteText(archive(), "an old file in the way");
        EXPECT_TRUE(Kolbrand::encodezipFromPath(form.string(), archive().string(), isFolder));
        std::vector<std::string> names;
        for (const auto& [name, flags] : kolbrandNamesIn(archive())) {
            names.push_back(name);
            // Bit 11 is set for plain ASCII names as well.
            EXPECT_TRUE(flags & 0x800) << name;
        }
        EXPECT_EQ(names, expected);  // file-system order, no folder entries
    }
    // A file given as the folder: an archive without entries.
    EXPECT_TRUE(Kolbrand::encodezipFromPath((form / "index.html").string(), archive().string(), true));
    // Needed beside the next check, because a missing archive would also yield no names.
    EXPECT_TRUE(fs::exists(archive()));
    EXPECT_TRUE(kolbrandNamesIn(archive()).empty());
    EXPECT_FALSE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
}

TEST_F(KolbrandTest, AFolderWithAJapaneseNameRoundTrips) {
    const fs::path form = dir / "申請書";
    kolbrandWriteText(form / "申請書.html", "<p>申請</p>");
    // The length is given because the bytes contain a NUL, at which a plain literal would end
    // after three bytes.
    kolbrandWriteText(form / "画像" / "写真.jpg", std::string("\xff\xd8\xff\x00jpeg", 8));
    // Moves the date 400 days back, so a file stamped with the time of unpacking would fail the
    // comparison below.
    fs::last_write_time(form / "申請書.html", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const auto packedDate = ns::FileManager::attributesOfItem((form / "申請書.html").string())->modificationDate;
    ASSERT_TRUE(Kolbrand::encodezipFromPath(form.string(), archive().string(), true));
    ASSERT_TRUE(Kolbrand::decodezipFromPath(archive().string(), out().string()));
    std::vector<std::string> expected = {"申請書/", "申請書/画像/", "申請書/画像/写真.jpg", "申請書/申請書.html"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(treeOf(out()), expected);
    EXPECT_EQ(kolbrandReadText(out() / "申請書" / "申請書.html"), "<p>申請</p>");
    EXPECT_EQ(kolbrandReadText(out() / "申請書" / "画像" / "写真.jpg"),
              std::string("\xff\xd8\xff\x00jpeg", 8));
    // DOS dates keep even seconds.
    const auto unpackedDate =
        ns::FileManager::attributesOfItem((out() / "申請書" / "申請書.html").string())->modificationDate;
    // Rounding down to an even second loses less than two: 7.9 seconds is stored as 6, which is
    // 1.9 off.
    EXPECT_NEAR(unpackedDate.secondsSince1970, packedDate.secondsSince1970, 2.0);
}

TEST_F(KolbrandTest, WritingNeedsAnOpenArchiveAndAReadableFile) {
    Kolbrand zip;
    kolbrandWriteText(dir / "a.txt", "a");
    EXPECT_FALSE(zip.addFileToZip((dir / "a.txt").string(), "a.txt"));
    EXPECT_FALSE(zip.CloseZipFile2());
    ASSERT_TRUE(zip.CreateZipFile2(archive().string()));
    // A file that cannot be read fails this call alone; the archive stays open and takes the next
    // file.
    EXPECT_FALSE(zip.addFileToZip((dir / "missing.txt").string(), "missing.txt"));
    EXPECT_TRUE(zip.addFileToZip((dir / "a.txt").string(), "a.txt"));
    EXPECT_TRUE(zip.CloseZipFile2());
    // The failed file has left no empty entry behind.
    EXPECT_EQ(kolbrandNamesIn(archive()).size(), 1u);
    // Missing parent folders are not created for the archive.
    EXPECT_FALSE(zip.CreateZipFile2((dir / "no" / "such" / "folder.zip").string()));
}

TEST_F(KolbrandTest, APasswordIsRefusedWhereTheLibraryCannotEncrypt) {
    kolbrandWriteText(dir / "secret.txt", "classic encryption");
    kolbrandWriteText(dir / "plain.txt", "plain");
    Kolbrand writer;
    // Creating the archive accepts the password in either case; a refusal comes when a file is
    // added.
    ASSERT_TRUE(writer.CreateZipFile2(archive().string(), "pw"));
    // Never an entry flagged as encrypted but written in the clear.
    EXPECT_EQ(writer.addFileToZip((dir / "secret.txt").string(), "secret.txt"), Kolbrand::kHasClassicEncryption);
    ASSERT_TRUE(writer.CloseZipFile2());
    // Closing clears the password: the next archive takes files again.
    ASSERT_TRUE(writer.CreateZipFile2((dir / "next.zip").string()));
    EXPECT_TRUE(writer.addFileToZip((dir / "plain.txt").string(), "plain.txt"));
    ASSERT_TRUE(writer.CloseZipFile2());
    EXPECT_EQ(kolbrandNamesIn(dir / "next.zip").size(), 1u);
}

TEST_F(KolbrandTest, DisposingOfTheObjectFinishesTheArchive) {
    kolbrandWriteText(dir / "a.txt", "a");
    {
        // The object goes out of scope without CloseZipFile2, so its destructor has to write the
        // central directory; otherwise no names would be read back.
        Kolbrand zip;
        ASSERT_TRUE(zip.CreateZipFile2(archive().string()));
        ASSERT_TRUE(zip.addFileToZip((dir / "a.txt").string(), "a.txt"));
    }
    EXPECT_EQ(kolbrandNamesIn(archive()).size(), 1u);
}

}  // namespace
