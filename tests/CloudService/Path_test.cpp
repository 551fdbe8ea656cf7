/*
 * Checks the Path functions, which turn symbolic keys, server paths, URL paths and file records
 * into one another and into text for display. Most tests run a local table of rows through one or
 * more functions and compare each result with the expected one, using non-fatal checks so that a
 * failing row does not hide the rows after it. Results are optional texts, and the tables keep an
 * absent text apart from an empty one. The fixture points the process at a resources folder under
 * its own temporary directory before each test. Tests that need real translations write a string
 * table there before they call Path.
 */
#include "CloudServiceSDK/CloudService/Path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/Localization.h"
#include "tests/support/TempDir.h"

namespace {

using Text = Path::Text;
using Record = std::shared_ptr<fileInformation>;

// Failure messages need to tell an absent text from an empty one: the first prints as (null), the
// second as a pair of quotes.
std::string pathShow(const Text& t) {
    return t ? "\"" + *t + "\"" : "(null)";
}

// Texts come from an empty resources folder, so every key answers itself.
class PathTest : public ::testing::Test {
protected:
    // The resources directory is set through a free function, so the setting is not part of the
    // fixture object. It is made again for each test and reset in TearDown, so that no later test
    // looks into this test's folder.
    void SetUp() override { ns::setResourcesDirectory((dir_ / "Resources").string()); }
    void TearDown() override { ns::setResourcesDirectory(""); }

    // Puts an English string table with the given body in the resources folder.
    void writeStrings(const std::string& body) {
        const auto folder = dir_ / "Resources" / "en.lproj";
        // An output file stream does not create missing parent folders. Without this step the open
        // would fail without an exception and the table would never be written.
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // table is therefore complete on disk before the directory is named again below.
        std::ofstream(folder / "Localizable.strings") << body;
        ns::setResourcesDirectory((dir_ / "Resources").string());
    }

    // GoogleTest builds a new fixture object for every test, so this member is constructed anew
    // each time.
    testsupport::TempDir dir_;
};

// Builds the input for the functions that take a record. The tables pass type 1 for folders and 0
// for files, and that choice decides which field the path is taken from. Arguments left out stay
// absent rather than empty, which several rows depend on.
Record record(std::uint64_t type, Text uk, Text fullPath = std::nullopt, Text displayName = std::nullopt) {
    auto r = std::make_shared<fileInformation>();
    r->setFileType(type);
    r->setUk(std::move(uk));
    r->setFullPath(std::move(fullPath));
    r->setDisplayName(std::move(displayName));
    return r;
}

// A key is matched as a whole and with its case. UK_OFFLINE_FVRTFOLDER_FILE starts with a known
// key and uk_myfolder differs from one only in case, yet both come back unchanged, as do real
// paths, the empty text and an absent one. Different keys may share a path: UK_MYALBUM and
// UK_TODAYALBUM both give /FOLDER/Photos.
TEST_F(PathTest, PathFromUk) {
    const std::vector<std::pair<Text, Text>> cases = {
        {"UK_MYFOLDER", "/FOLDER"},
        {"UK_SHAREFOLDER", "/SHAREFOLDER"},
        {"UK_FVRTFOLDER", "/FOLDER/.Favorite."},
        {"UK_SLIDEFOLDER", "/FOLDER/.MySlide."},
        {"UK_MYALBUM", "/FOLDER/Photos"},
        {"UK_TODAYALBUM", "/FOLDER/Photos"},
        {"UK_MYMEMO", "/FOLDER/Memo"},
        {"UK_TODAYMEMO", "/FOLDER/Memo"},
        {"UK_MYRECORDER", "/FOLDER/Recorder"},
        {"UK_TODAYRECORDER", "/FOLDER/Recorder"},
        {"UK_OFFLINEFOLDER", "/OFFLINEFOLDER"},
        {"UK_OFFLINE_MYFOLDER", "/OFFLINEFOLDER/FOLDER"},
        {"UK_OFFLINE_SHAREFOLDER", "/OFFLINEFOLDER/SHAREFOLDER"},
        {"UK_OFFLINE_FVRTFOLDER", "/OFFLINEFOLDER/.Favorite."},
        {"UK_OFFLINE_BRIEFCASEFOLDER", "/OFFLINEFOLDER/BRIEFCASEFOLDER"},
        {"UK_UPLOADFOLDER", "UK_UPLOADFOLDER"},
        {"UK_OFFLINE_FVRTFOLDER_FILE", "UK_OFFLINE_FVRTFOLDER_FILE"},
        {"UK_FRONTFOLDER", "UK_FRONTFOLDER"},
        {"uk_myfolder", "uk_myfolder"},
        {"/SHAREFOLDER/Team/a", "/SHAREFOLDER/Team/a"},
        {"", ""},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Path::pathFromUk(in), out) << pathShow(in);
}

// The layer is the zero-based index of the last component kept. In /FOLDER/a/b, layer 1 keeps
// FOLDER and a, giving /FOLDER/a, while layer 3 lies past the last index, 2, and gives an absent
// result instead of the whole path. A leading slash is kept if there was one and is not added
// otherwise, so a/b/c at layer 1 gives a/b. The texts "/" and "" hold no component, so even layer
// 0 is absent.
TEST_F(PathTest, PathFromPathCutsToLayers) {
    struct Case {
        Text path;
        std::uint64_t layer;
        Text expected;
    };
    // The row with the largest 64-bit layer guards against overflow: code that computed layer + 1
    // as a count would wrap to 0 and could take the request for a valid one.
    const Case cases[] = {
        {"/FOLDER/a/b", 0, "/FOLDER"},
        {"/FOLDER/a/b", 1, "/FOLDER/a"},
        {"/FOLDER/a/b", 2, "/FOLDER/a/b"},
        {"/FOLDER/a/b", 3, std::nullopt},
        {"/FOLDER/a/b", UINT64_MAX, std::nullopt},
        {"/FOLDER", 0, "/FOLDER"},
        {"/", 0, std::nullopt},
        {"UK_MYFOLDER", 0, "UK_MYFOLDER"},
        {"UK_MYFOLDER", 1, std::nullopt},
        {"a/b/c", 1, "a/b"},
        {"", 0, std::nullopt},
        {std::nullopt, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::pathFromPath(c.path, c.layer), c.expected)
            << pathShow(c.path) << " layer " << c.layer;
    }
    // With a layer, pathFromUk maps the key first and cuts afterwards: UK_TODAYMEMO becomes
    // /FOLDER/Memo, and layer 0 of that is /FOLDER. A key without a mapping counts as a single
    // component, so layer 0 returns it whole.
    EXPECT_EQ(Path::pathFromUk(Text("UK_TODAYMEMO"), 0), "/FOLDER");
    EXPECT_EQ(Path::pathFromUk(Text("UK_OFFLINE_SHAREFOLDER"), 1), "/OFFLINEFOLDER/SHAREFOLDER");
    EXPECT_EQ(Path::pathFromUk(Text("UK_UPLOADFOLDER"), 0), "UK_UPLOADFOLDER");
}

TEST_F(PathTest, ParentAndUrlForms) {
    EXPECT_EQ(Path::parentPathFromPath(Text("/FOLDER/a/b.txt")), "/FOLDER/a");
    // A top-level path still has a parent, the bare slash, so only an absent path gives an absent
    // result here.
    EXPECT_EQ(Path::parentPathFromPath(Text("/FOLDER")), "/");
    EXPECT_EQ(Path::parentPathFromPath(std::nullopt), std::nullopt);

    // "?" and "#" would end the path: escaped like every character a path segment may not hold.
    EXPECT_EQ(Path::urlPathFromPath(Text("/FOLDER/a b/é?x=1")), "/FOLDER/a%20b/%C3%A9%3Fx=1");
    // The characters & ; + @ and : may stand in a path segment and pass through, while the space
    // and # become %20 and %23.
    EXPECT_EQ(Path::urlPathFromPath(Text("/FOLDER/Q&A #2;+@:x")), "/FOLDER/Q&A%20%232;+@:x");
    // The page number of a page image stays its query; a "?" in the file's name does not.
    EXPECT_EQ(Path::urlPathFromPath(Text("/PDF/FILE/a?b.pdf?pageno=12")), "/PDF/FILE/a%3Fb.pdf?pageno=12");
    // Outside the PDF tree the same ending is taken as part of the file name, so its question mark
    // is escaped.
    EXPECT_EQ(Path::urlPathFromPath(Text("/FILE/a.pdf?pageno=12")), "/FILE/a.pdf%3Fpageno=12");
    // The second argument names characters to escape. With the slash in it, the separators turn
    // into %2F as well, which the one-argument form leaves alone.
    EXPECT_EQ(Path::urlPathFromPath(Text("/FOLDER/a b/c"), Text("/ ")), "%2FFOLDER%2Fa%20b%2Fc");
    EXPECT_EQ(Path::urlPathFromPath(std::nullopt), std::nullopt);

    // A plus sign in a path stands for itself; decoding it to a space, as form data does, would
    // change the file name.
    EXPECT_EQ(Path::pathFromUrlPath(Text("/FOLDER/a%20b/%C3%A9+")), "/FOLDER/a b/é+");
    EXPECT_EQ(Path::pathFromUrlPath(Text("/FOLDER/%FF")), std::nullopt);  // not UTF-8
    // A percent sign without two hex digits after it makes the whole result absent; the text is
    // not returned half decoded.
    EXPECT_EQ(Path::pathFromUrlPath(Text("/FOLDER/%zz")), std::nullopt);
    EXPECT_EQ(Path::pathFromUrlPath(std::nullopt), std::nullopt);
    // The name holds a literal percent sign, so the round trip works only if encoding turns it
    // into %25. Left as it was, %b would be read as a broken escape and decoding would give no
    // path.
    const Text round = Path::urlPathFromPath(Text("/SHAREFOLDER/日本/a%b"));
    EXPECT_EQ(Path::pathFromUrlPath(round), "/SHAREFOLDER/日本/a%b");
}

TEST_F(PathTest, PrefixReplacement) {
    EXPECT_EQ(Path::string("/FOLDER/a", "/FOLDER", "X"), "X/a");
    EXPECT_EQ(Path::string("/FOLDER/a", "/SHARE", "X"), "/FOLDER/a");
    // An empty prefix counts as no match. Treated as a prefix of everything, it would put X in
    // front of the path.
    EXPECT_EQ(Path::string("/FOLDER/a", "", "X"), "/FOLDER/a");
    EXPECT_EQ(Path::string("", "/FOLDER", "X"), "");

    // The keys overlap on purpose. For /A/B/c both /A and /A/B match, and taking the shorter one
    // would give one/B/c. The entry with the empty key must never apply, or /D/x below would come
    // back as never/D/x.
    const Path::PrefixDictionary dict = {{"/A", "one"}, {"/A/B", "two"}, {"", "never"}, {"/C", "three"}};
    EXPECT_EQ(Path::string("/A/B/c", dict), "two/c");  // the longest matching key
    EXPECT_EQ(Path::string("/A/x", dict), "one/x");
    EXPECT_EQ(Path::string("/C", dict), "three");
    EXPECT_EQ(Path::string("/D/x", dict), "/D/x");
    EXPECT_EQ(Path::string("/D/x", Path::PrefixDictionary{}), "/D/x");
}

// The file and folder forms differ only in the root: /FILE pairs with /FOLDER, and /SHAREFILE with
// /SHAREFOLDER. The PDF form keeps the file root and puts another in front, so /FILE/a.txt becomes
// /PDF/FILE/a.txt, and a path that is not in file form stays as it is. Only the start of the path
// is looked at, which is why the FOLDER inside /OFFLINEFOLDER/FOLDER/a is left alone.
TEST_F(PathTest, FileFolderAndPdfForms) {
    struct Case {
        Text in, file, folder, pdf;
    };
    const Case cases[] = {
        {"/FOLDER/a/b", "/FILE/a/b", "/FOLDER/a/b", "/FOLDER/a/b"},
        {"/SHAREFOLDER", "/SHAREFILE", "/SHAREFOLDER", "/SHAREFOLDER"},
        {"/FILE/a.txt", "/FILE/a.txt", "/FOLDER/a.txt", "/PDF/FILE/a.txt"},
        {"/SHAREFILE/T/a.txt", "/SHAREFILE/T/a.txt", "/SHAREFOLDER/T/a.txt", "/SHAREPDF/SHAREFILE/T/a.txt"},
        {"/OFFLINEFOLDER/FOLDER/a", "/OFFLINEFOLDER/FOLDER/a", "/OFFLINEFOLDER/FOLDER/a",
         "/OFFLINEFOLDER/FOLDER/a"},
        {"UK_MYFOLDER", "UK_MYFOLDER", "UK_MYFOLDER", "UK_MYFOLDER"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::filePathFromPath(c.in), c.file) << pathShow(c.in);
        EXPECT_EQ(Path::folderPathFromPath(c.in), c.folder) << pathShow(c.in);
        EXPECT_EQ(Path::pdfPathFromFilePath(c.in), c.pdf) << pathShow(c.in);
    }
}

// A folder record takes its path from uk, mapped if it is a key, and its fullPath is ignored. A
// file record takes only the root from uk and the rest from fullPath, with a slash put between
// them if needed: /SHAREFILE and T/a.txt give /SHAREFILE/T/a.txt. A file with an empty or absent
// fullPath yields empty texts, whereas a null record or a folder without uk yields absent ones.
// For UK_OFFLINE_FVRTFOLDER_FILE, fullPath alone is the path.
TEST_F(PathTest, PathsOfRecords) {
    struct Case {
        Record info;
        // The uniform path is the full path in folder form, so files and folders can be compared
        // under one root: /FILE/x/a.txt becomes /FOLDER/x/a.txt.
        Text full, uniform, name;
    };
    const Case cases[] = {
        {record(1, "UK_MYMEMO"), "/FOLDER/Memo", "/FOLDER/Memo", "Memo"},
        {record(1, "/SHAREFOLDER/T/a", "/T/a"), "/SHAREFOLDER/T/a", "/SHAREFOLDER/T/a", "a"},
        {record(1, std::nullopt), std::nullopt, std::nullopt, std::nullopt},
        {record(0, "/FILE/x/a.txt", "/x/a.txt"), "/FILE/x/a.txt", "/FOLDER/x/a.txt", "a.txt"},
        {record(0, "/SHAREFILE/T/a.txt", "T/a.txt"), "/SHAREFILE/T/a.txt", "/SHAREFOLDER/T/a.txt", "a.txt"},
        {record(0, "/SHAREFILE/T/a.txt", ""), "", "", ""},
        {record(0, "/FILE/a.txt", std::nullopt), "", "", ""},
        {record(0, "UK_OFFLINE_FVRTFOLDER_FILE", "/local/a.fvrt"), "/local/a.fvrt", "/local/a.fvrt",
         "a.fvrt"},
        {nullptr, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The description reads fields of the record, so the null row has to be caught before it
        // is built.
        const std::string what =
            c.info ? pathShow(c.info->uk()) + " " + pathShow(c.info->fullPath()) : "null record";
        EXPECT_EQ(Path::fullPathOfFileInfo(c.info), c.full) << what;
        EXPECT_EQ(Path::uniformPathOfFileInfo(c.info), c.uniform) << what;
        EXPECT_EQ(Path::fileNameOfFileInfo(c.info), c.name) << what;
    }
}

// The result is what remains of the uniform path once the searched folder is taken off the front
// and the display name off the end. For /FILE/d/e/a.txt in /FOLDER, the uniform path
// /FOLDER/d/e/a.txt leaves d/e/, and when nothing is left the result is "./". If the record lies
// outside the folder, or the name is longer than the remainder, the whole uniform path comes back.
TEST_F(PathTest, ShortDirectoryOfSearchResults) {
    struct Case {
        const char* what;
        Record info;
        std::string folder;
        // Switches the favourites text on. With it, a file below .Favorite. shows the localized
        // text; without it, the raw folder name stays in the result.
        bool hasShortCut;
        Text expected;
    };
    // Prefixes and special names match only as whole components: /FOLDER/dir is no prefix of
    // /FOLDER/dir2, and x.Trash. is not the trash. The emoji row checks that removing the name
    // also works when its UTF-8 and UTF-16 lengths differ from its count of characters. The
    // favourites row expects just custom_favority because, with no table, the text is the bare key
    // and has no placeholder to take the rest of the path.
    const Case cases[] = {
        {"directly inside", record(0, "/FILE/a.txt", "/a.txt", "a.txt"), "/FOLDER", false, "./"},
        {"one level down", record(0, "/FILE/d/e/a.txt", "/d/e/a.txt", "a.txt"), "/FOLDER", false, "d/e/"},
        {"folder with slash", record(0, "/FILE/d/a.txt", "/d/a.txt", "a.txt"), "/FOLDER/", false, "d/"},
        {"shared", record(0, "/SHAREFILE/T/d/a.txt", "/T/d/a.txt", "a.txt"), "/SHAREFOLDER/T", false, "d/"},
        {"folder record", record(1, "/FOLDER/d/sub", "/d/sub", "sub"), "/FOLDER", false, "d/"},
        {"UTF-16 name", record(0, "/FILE/d/😀.txt", "/d/😀.txt", "😀.txt"), "/FOLDER", false, "d/"},
        {"favourites folder", record(1, "UK_FVRTFOLDER", std::nullopt, "fav"), "/FOLDER", true, "./"},
        {"under the favourites", record(0, "/FILE/.Favorite./x/a.fvrt", "/.Favorite./x/a.fvrt", "a.fvrt"),
         "/FOLDER", true, "custom_favority"},
        {"under the favourites, switch off",
         record(0, "/FILE/.Favorite./x/a.fvrt", "/.Favorite./x/a.fvrt", "a.fvrt"), "/FOLDER", false,
         ".Favorite./x/"},
        {"in the trash", record(0, "/FILE/.Trash./d/a.txt", "/.Trash./d/a.txt", "a.txt"), "/FOLDER", false,
         "folder_name_trash/d/"},
        {"in a shared trash", record(0, "/SHAREFILE/T/.Trash./a.txt", "/T/.Trash./a.txt", "a.txt"),
         "/SHAREFOLDER", false, "T/folder_name_trash/"},
        {"trash-like name", record(0, "/FILE/x.Trash./a.txt", "/x.Trash./a.txt", "a.txt"), "/FOLDER", false,
         "x.Trash./"},
        {"outside the folder", record(0, "/FILE/d/a.txt", "/d/a.txt", "a.txt"), "/SHAREFOLDER", false,
         "/FOLDER/d/a.txt"},
        {"sibling with a longer name", record(0, "/FILE/dir2/a.txt", "/dir2/a.txt", "a.txt"), "/FOLDER/dir",
         false, "/FOLDER/dir2/a.txt"},
        {"name longer than the rest", record(0, "/FILE/d/a.txt", "/d/a.txt", "a-much-longer-name.txt"),
         "/FOLDER", false, "/FOLDER/d/a.txt"},
        {"no name", record(0, "/FILE/d/a.txt", "/d/a.txt"), "/FOLDER", false, "d/a.txt"},
        {"null record", nullptr, "/FOLDER", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::shortDirectoryOfFileInfo(c.info, c.folder, c.hasShortCut), c.expected) << c.what;
    }
}

TEST_F(PathTest, ShortDirectoryUsesTheLocalizedTexts) {
    // The favourites text has a %@ placeholder that receives the remaining directory, here x/y/.
    // The trash text has none: it replaces the .Trash. component and the rest follows, giving
    // Bin/d/.
    writeStrings("\"custom_favority\" = \"Favorites > %@\";\n\"folder_name_trash\" = \"Bin\";\n");
    EXPECT_EQ(
        Path::shortDirectoryOfFileInfo(
            record(0, "/FILE/.Favorite./x/y/a.fvrt", "/.Favorite./x/y/a.fvrt", "a.fvrt"), "/FOLDER", true),
        "Favorites > x/y/");
    EXPECT_EQ(
        Path::shortDirectoryOfFileInfo(record(0, "/FILE/.Trash./d/a", "/.Trash./d/a", "a"), "/FOLDER", false),
        "Bin/d/");
}

// The tab decides which prefixes get a title. /FOLDER/Photos/2024/01 has one title for
// /FOLDER/Photos in the album tab, but in the folder tab only /FOLDER is replaced and Photos
// stays. An absent or empty path has no title, nor has /FOLDER itself in the album tab. A trailing
// slash is dropped.
TEST_F(PathTest, TitlesOfPathsByTab) {
    const Path::PrefixDictionary extra = {{"/SHAREFOLDER/Team", "Team Room"}, {"/FOLDER", "Mine"}};
    // This key is a title, not a path, so it can match only after the built-in titles are in
    // place: /FOLDER/a/b first becomes folder_name_myfolder2/a/b and then Alpha/b.
    const Path::PrefixDictionary afterTitles = {{"folder_name_myfolder2/a", "Alpha"}};
    struct Case {
        Text path;
        const char* tab;
        // Null means no extra prefixes. The rows also show that the tab matters here: the entry
        // for /SHAREFOLDER/Team applies in the folder tab but not in the album tab.
        const Path::PrefixDictionary* dict;
        Text expected;
    };
    // A key and the path it maps to need not have the same title. UK_OFFLINE_BRIEFCASEFOLDER has a
    // text of its own, while /OFFLINEFOLDER/BRIEFCASEFOLDER is translated only in its first
    // component. A key without a title in the given tab comes back as it is, such as
    // UK_TODAYRECORDER in the folder tab.
    const Case cases[] = {
        {std::nullopt, "TABID_FOLDER", nullptr, std::nullopt},
        {"", "TABID_FOLDER", nullptr, std::nullopt},
        {"/FOLDER", "TABID_FOLDER", nullptr, "folder_name_myfolder2"},
        {"/FOLDER", "TABID_ALBUM", nullptr, std::nullopt},
        {"/FOLDER/a", "TABID_FOLDER", nullptr, "folder_name_myfolder2/a"},
        {"/FOLDER/a/", "TABID_FOLDER", nullptr, "folder_name_myfolder2/a"},
        {"/FOLDER/Photos/2024/01", "TABID_ALBUM", nullptr, "folder_name_myalbum2/2024/01"},
        {"/FOLDER/Photos/2024/01", "TABID_FOLDER", nullptr, "folder_name_myfolder2/Photos/2024/01"},
        {"/FOLDER/Memo", "TABID_MEMO", nullptr, "folder_name_mymemo2"},
        {"UK_TODAYRECORDER", "TABID_RECORDER", nullptr, "folder_name_myrecorder2"},
        {"UK_TODAYRECORDER", "TABID_FOLDER", nullptr, "UK_TODAYRECORDER"},
        {"UK_OFFLINE_MYFOLDER", "TABID_FOLDER", nullptr, "folder_name_offlinefolder2/folder_name_myfolder2"},
        {"UK_FVRTFOLDER", "TABID_MEMO", nullptr, "folder_name_myfolder2/folder_name_favoritefolder2"},
        {"/FOLDER/.Favorite./x", "TABID_FOLDER", nullptr,
         "folder_name_myfolder2/folder_name_favoritefolder2/x"},
        {"/OFFLINEFOLDER/SHAREFOLDER/T", "TABID_FOLDER", nullptr,
         "folder_name_offlinefolder2/folder_name_sharefolder2/T"},
        {"/OFFLINEFOLDER/BRIEFCASEFOLDER", "TABID_FOLDER", nullptr,
         "folder_name_offlinefolder2/BRIEFCASEFOLDER"},
        {"UK_OFFLINE_BRIEFCASEFOLDER", "TABID_FOLDER", nullptr, "folder_name_briefcase"},
        {"UK_UPLOADFOLDER", "TABID_ALBUM", nullptr, "folder_name_uploading2"},
        {"UK_SLIDEFOLDER", "TABID_FOLDER", nullptr, "UK_SLIDEFOLDER"},
        {"/SHAREFOLDER/Team/x", "TABID_FOLDER", nullptr, "folder_name_sharefolder2/Team/x"},
        // The extra prefixes: table entries first, then one replacement of the result.
        {"/SHAREFOLDER/Team/x", "TABID_FOLDER", &extra, "Team Room/x"},
        {"/FOLDER/a", "TABID_FOLDER", &extra, "Mine/a"},
        {"/FOLDER/a/b", "TABID_FOLDER", &afterTitles, "Alpha/b"},
        {"/SHAREFOLDER/Team/x", "TABID_ALBUM", &extra, "folder_name_sharefolder2/Team/x"},
        {"/OTHER/x", "TABID_FOLDER", nullptr, "/OTHER/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::titlePathFromPath(c.path, c.tab, c.dict), c.expected)
            << pathShow(c.path) << " in " << c.tab;
    }
}

// Only the root at the very start is replaced, with or without its leading slash, and only as a
// whole component, so /FOLDERX/a stays. The two roots differ when they stand alone: /FOLDER is
// translated, /SHAREFOLDER is returned unchanged. Unlike the titles above, a trailing slash is
// kept.
TEST_F(PathTest, LanguageTextOfPaths) {
    const std::vector<std::pair<Text, Text>> cases = {
        {"/FOLDER/a/b", "folder_name_myfolder2/a/b"},
        {"/SHAREFOLDER/T/a", "folder_name_sharefolder2/T/a"},
        {"FOLDER/a", "folder_name_myfolder2/a"},
        {"SHAREFOLDER/T", "folder_name_sharefolder2/T"},
        {"/FOLDER", "folder_name_myfolder2"},
        {"FOLDER", "folder_name_myfolder2"},
        {"/FOLDER/", "folder_name_myfolder2/"},
        {"/SHAREFOLDER", "/SHAREFOLDER"},
        {"/FOLDERX/a", "/FOLDERX/a"},
        {"/OFFLINEFOLDER/FOLDER/a", "/OFFLINEFOLDER/FOLDER/a"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Path::txtForLanguageFromPath(in), out) << pathShow(in);
}

// Each filter compares uk with a few exact paths and otherwise falls back to the record's display
// name, so /FOLDER/Recorder/x matches nothing. The plain filters answer with a localized text, the
// Revert ones with the raw folder name, such as Memo. The HasPS and NoPS forms part only at the
// favourites folder, which the NoPS forms do not rename.
TEST_F(PathTest, DisplayNameFilters) {
    struct Case {
        Text uk;
        Text common, commonRevert, hasPS, noPS, hasPSRevert, noPSRevert;
    };
    const Case cases[] = {
        {"/FOLDER/.Favorite.", "folder_name_favoritefolder2", ".Favorite.", "folder_name_favoritefolder2",
         "server", ".Favorite.", "server"},
        {"/FOLDER/Memo", "server", "server", "button_memo", "button_memo", "Memo", "Memo"},
        {"/FOLDER/Photos", "server", "server", "button_album", "button_album", "Photos", "Photos"},
        {"/FOLDER/Recorder", "server", "server", "button_recorder", "button_recorder", "Recorder",
         "Recorder"},
        {"/FOLDER/Recorder/x", "server", "server", "server", "server", "server", "server"},
        {std::nullopt, "server", "server", "server", "server", "server", "server"},
    };
    for (const auto& c : cases) {
        // The display name is a word that no filter produces itself, so seeing it in a result
        // proves that the fallback was taken.
        const Record r = record(1, c.uk, std::nullopt, "server");
        EXPECT_EQ(Path::displayNameByFilterCommon(r), c.common) << pathShow(c.uk);
        EXPECT_EQ(Path::displayNameByFilterCommonRevert(r), c.commonRevert) << pathShow(c.uk);
        EXPECT_EQ(Path::displayNameByFilterTolvaneHasPS(r), c.hasPS) << pathShow(c.uk);
        EXPECT_EQ(Path::displayNameByFilterTolvaneNoPS(r), c.noPS) << pathShow(c.uk);
        EXPECT_EQ(Path::displayNameByFilterTolvaneHasPSRevert(r), c.hasPSRevert) << pathShow(c.uk);
        EXPECT_EQ(Path::displayNameByFilterTolvaneNoPSRevert(r), c.noPSRevert) << pathShow(c.uk);
    }
    EXPECT_EQ(Path::displayNameByFilterCommon(nullptr), std::nullopt);
}

TEST_F(PathTest, PathTests) {
    struct Case {
        Text path;
        bool valid, pdf, sharedFile, favorite;
    };
    // The PDF and shared-file tests need something below the root, so /PDF and /SHAREFILE alone
    // fail, whereas /SHAREFOLDER alone is valid. Keys are not mapped before the validity test, so
    // UK_FVRTFOLDER is not valid even though it counts as the favourites folder. The favourites
    // test wants the whole component, which rules out .Favorite.x.
    const Case cases[] = {
        {"/FOLDER/a", true, false, false, false},
        {"/SHAREFOLDER", true, false, false, false},
        {"/FILE/a", false, false, false, false},
        {"/PDF/FILE/a", false, true, false, false},
        {"/SHAREPDF/SHAREFILE/a", false, true, false, false},
        {"/PDF", false, false, false, false},
        {"/SHAREFILE/T/a", false, false, true, false},
        {"/SHAREFILE", false, false, false, false},
        {"/FOLDER/.Favorite.", true, false, false, true},
        {"/FOLDER/.Favorite./x.fvrt", true, false, false, true},
        {"/FOLDER/.Favorite.x", true, false, false, false},
        {"UK_FVRTFOLDER", false, false, false, true},
        {"UK_OFFLINE_FVRTFOLDER", false, false, false, false},
        {std::nullopt, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Path::isValid(c.path), c.valid) << pathShow(c.path);
        EXPECT_EQ(Path::isPdfPath(c.path), c.pdf) << pathShow(c.path);
        EXPECT_EQ(Path::isSharedFile(c.path), c.sharedFile) << pathShow(c.path);
        EXPECT_EQ(Path::isFavoriteFolder(c.path), c.favorite) << pathShow(c.path);
    }
    // Only files below BackupFolder in the personal tree count. The same fullPath under /SHAREFILE
    // fails, and so does the entry named BackupFolder itself.
    EXPECT_TRUE(Path::isBackupFolder(record(0, "/FILE/BackupFolder/a", "/BackupFolder/a")));
    EXPECT_FALSE(Path::isBackupFolder(record(0, "/SHAREFILE/BackupFolder/a", "/BackupFolder/a")));
    EXPECT_FALSE(Path::isBackupFolder(record(0, "/FILE/BackupFolder", "/BackupFolder")));
    EXPECT_FALSE(Path::isBackupFolder(nullptr));
}

// The trash has a fixed place in each tree: right below the root in the personal one, and below
// the first folder in the shared one. So /SHAREFOLDER/T/.Trash. matches, but /SHAREFOLDER/.Trash.
// and /FOLDER/a/.Trash. do not. Folder tests reject file records and file tests reject folder
// records.
TEST_F(PathTest, TrashTests) {
    struct Case {
        std::uint64_t type;
        Text uk, fullPath;
        // The tests ending in 2 ask for one more level. folder2 holds for .Trash./a/b but not for
        // .Trash./a, and file2 holds for .Trash./d/a.txt but not for .Trash./a.txt. The columns
        // orUnder and folder agree in every row.
        bool orUnder, folder, folder2, file, file2;
    };
    const Case cases[] = {
        // Folders of the personal tree.
        {1, "/FOLDER/.Trash.", "/.Trash.", true, true, false, false, false},
        {1, "/FOLDER/.Trash./a", "/.Trash./a", true, true, false, false, false},
        {1, "/FOLDER/.Trash./a/b", "/.Trash./a/b", true, true, true, false, false},
        {1, "/FOLDER/.Trash.x", "/.Trash.x", false, false, false, false, false},
        {1, "/FOLDER/a/.Trash.", "/a/.Trash.", false, false, false, false, false},
        // Folders of the shared tree.
        {1, "/SHAREFOLDER/T/.Trash.", "/T/.Trash.", true, true, false, false, false},
        {1, "/SHAREFOLDER/T/.Trash./a", "/T/.Trash./a", true, true, false, false, false},
        {1, "/SHAREFOLDER/T/.Trash./a/b", "/T/.Trash./a/b", true, true, true, false, false},
        {1, "/SHAREFOLDER/.Trash.", "/.Trash.", false, false, false, false, false},
        // Files of the personal tree: the file tests read fullPath.
        {0, "/FILE/.Trash./a.txt", "/.Trash./a.txt", false, false, false, true, false},
        {0, "/FILE/.Trash./d/a.txt", "/.Trash./d/a.txt", false, false, false, true, true},
        {0, "/FILE/d/a.txt", "/d/a.txt", false, false, false, false, false},
        // Files of the shared tree.
        {0, "/SHAREFILE/T/.Trash./a.txt", "/T/.Trash./a.txt", false, false, false, true, false},
        {0, "/SHAREFILE/T/.Trash./d/a.txt", "/T/.Trash./d/a.txt", false, false, false, true, true},
        {0, "/SHAREFILE/.Trash./a.txt", "/.Trash./a.txt", false, false, false, false, false},
        // A shared file is tested by the shared pattern only, a personal one by the personal one.
        {0, "/FILE/T/.Trash./a.txt", "/T/.Trash./a.txt", false, false, false, false, false},
        {1, std::nullopt, std::nullopt, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        const Record r = record(c.type, c.uk, c.fullPath);
        const std::string what = pathShow(c.uk) + " " + pathShow(c.fullPath);
        EXPECT_EQ(Path::isTrashFolderOrUnder(r), c.orUnder) << what;
        EXPECT_EQ(Path::isTrashFolder(r), c.folder) << what;
        EXPECT_EQ(Path::isTrashFolder2(r), c.folder2) << what;
        EXPECT_EQ(Path::isTrashFile(r), c.file) << what;
        EXPECT_EQ(Path::isTrashFile2(r), c.file2) << what;
    }
    // The table always builds a record from its fields, so null has to be tested apart from it.
    EXPECT_FALSE(Path::isTrashFolder(nullptr));
    EXPECT_FALSE(Path::isTrashFile(nullptr));
}

TEST_F(PathTest, ChatReferenceText) {
    using Texts = std::vector<std::string>;
    // The four texts come in a fixed order: content, name, path, key. An absent or empty input
    // gives no list at all, while any other input gives all four, with "" for an element that is
    // missing or could not be read. When an element is repeated the last one wins, and character
    // references and CDATA are joined into one text. An element cut off before its end tag
    // contributes nothing, so "cut" does not appear.
    const std::vector<std::pair<Text, std::optional<Texts>>> cases = {
        {"<msg><content>hello</content><name>a.pdf</name><path>/FOLDER/a.pdf</path><key>k1</key></msg>",
         Texts{"hello", "a.pdf", "/FOLDER/a.pdf", "k1"}},
        {"<msg><name>first</name><other>x</other><name>second</name></msg>", Texts{"", "second", "", ""}},
        {"<msg><key>k &amp; <![CDATA[<b>]]></key><content/></msg>", Texts{"", "", "", "k & <b>"}},
        {"<msg/>", Texts{"", "", "", ""}},
        {"plain text, not XML", Texts{"", "", "", ""}},
        {"<msg><content>cut", Texts{"", "", "", ""}},
        // An entity declaration is refused rather than expanded.
        {"<!DOCTYPE m [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><m><content>&e;</content></m>",
         Texts{"", "", "", ""}},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [xml, expected] : cases)
        EXPECT_EQ(Path::parseeChatTextXMLString(xml), expected) << pathShow(xml);
}

}  // namespace
