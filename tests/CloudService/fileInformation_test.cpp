/*
 * Pins down how a fileInformation record stores, copies, compares and saves its values, and what
 * it derives from them for display and access. Most tests start from one filled record, pass it
 * through an archive, a copy or a compact record, and check which fields survive; the same set of
 * archived fields decides equality, so compareFileInformation serves as the check for the others.
 * Fields outside that set are checked one by one. Table-driven tests cover the derived answers,
 * some of which also depend on shared state such as NeighbourServices and SharedFolderIdMaps,
 * which is why the fixture resets its surroundings around each test.
 */
#include "CloudServiceSDK/CloudService/fileInformation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/SharedFolderIdMaps.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace {

using Record = std::shared_ptr<fileInformation>;

// Texts come from an empty resources folder (each key answers itself), the user defaults live
// in a temporary home, and the neighbour services are at their defaults.
class FileInformationTest : public ::testing::Test {
protected:
    // The home folder is switched before the defaults are reset, so the reset takes place with the
    // temporary home in force. TearDown goes the other way round and resets the defaults before it
    // gives that home up.
    void SetUp() override {
        ns::setResourcesDirectory((dir_ / "Resources").string());
        ns::FileManager::setHomeDirectory(dir_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        NeighbourServices::reset();
    }
    void TearDown() override {
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
        ns::setResourcesDirectory("");
        NeighbourServices::reset();
    }

    // Destroyed after TearDown has run, so the folder still exists while the defaults are reset
    // for the last time.
    testsupport::TempDir dir_;
};

// A record whose every field differs from its initial value.
Record filledRecord() {
    auto r = std::make_shared<fileInformation>();
    r->setFileId("id-1");
    r->setFileType(1);
    // The value is 18446744073709551610, which a signed 64-bit field would hold as -6. A save that
    // went through a signed number without converting back would show in the size check.
    r->setFileSize(std::numeric_limits<std::uint64_t>::max() - 5);  // beyond the signed range
    r->setDisplayName("Report é.pdf");
    r->setLastModifiedTime("Mon, 01 Jan 2024 00:00:00 GMT");
    r->setAccessiBility("sending");
    r->setFullPath("/dir/Report é.pdf");
    r->setIsEmpty(true);
    r->setFileExt(8);
    r->setUk("/FOLDER/dir");
    r->setFolderid("f-1");
    r->setFatherid("f-0");
    r->setAuthor("u-author");
    r->setDeviceid("dev-1");
    r->setCryptoFileName("");  // empty, not absent
    r->setCanEdit(1);
    r->setEditpermission(1);
    r->setTimestamp("1700000000000");
    r->setOwnername("Owner Name");
    r->setCreationdate("2023-01-01");
    r->setOwner("u-owner");
    r->setAuthorname("Author Name");
    // This value and the four after it are left out of the archive. They are set here so that the
    // tests can tell which of them a round trip, a copy or a deep copy carries along.
    r->setIsStartDownloadThumbnail(true);
    r->setIsReadOnly(true);
    r->setCopyFromOtherApp(true);
    r->setUrl("file:///tmp/in.pdf");
    r->setIsSearchResult(true);
    r->setOfflineflg(2);
    r->setExpiretime(1234567);
    r->setIsOffLineMode(true);
    r->setLockUserId("u-lock");
    r->setLockUserName("Lock Holder");
    r->setLockStartTime("12:00");
    r->setActionType("COPY");
    r->setActionFileType("1");
    r->setActionProgress("50");
    r->setActionSrc("/FOLDER/src");
    r->setActionDest("/FOLDER/dest");
    r->setOriginalPath("/FOLDER/was");
    r->setPreAuthorname("Previous");
    r->setPreAuthor("u-prev");
    r->setPreModified("yesterday");
    (*r->imgThumnails())["50"] = std::string("/thumbs/50.png");
    r->addOptionValue("1", "isConfidential");
    r->setIsBinder(true);
    r->setIsBriefCaseFile(true);
    r->setIsBriefCaseFileDownloaded(true);
    r->setIndexThumnail(7);
    return r;
}

// Archived fields, in the order the archive writes them.
const std::vector<std::string> kArchivedKeys = {
    "fileId",         "fileType",       "fileSize",      "displayName",     "lastModifiedTime",
    "accessiBility",  "fullPath",       "isEmpty",       "fileExt",         "uk",
    "folderid",       "fatherid",       "author",        "deviceid",        "cryptoFileName",
    "canEdit",        "editpermission", "timestamp",     "ownername",       "creationdate",
    "owner",          "authorname",     "offlineflg",    "expiretime",      "isOffLineMode",
    "lockUserId",     "lockUserName",   "lockStartTime", "actionType",      "actionFileType",
    "actionProgress", "actionSrc",      "actionDest",    "originalPath",    "preAuthorname",
    "preAuthor",      "preModified",    "isBinder",      "isBriefCaseFile", "isBriefCaseFileDownloaded"};

Record roundTrip(const fileInformation& record) {
    auto data = ns::KeyedArchiver::archivedData(record);
    // EXPECT is used because an ASSERT returns without a value and cannot stand in a function that
    // returns a Record. The null returned below lets the calling test stop at its own ASSERT.
    EXPECT_TRUE(data.has_value());
    if (!data) return nullptr;
    return ns::KeyedUnarchiver::unarchiveObjectOfClass<fileInformation>(*data);
}

// Each text reads back as it was last set, whatever the order the texts were set in and however
// the others changed around it (longer, shorter, emptied, taken away).
TEST_F(FileInformationTest, EveryTextReadsBackAsLastSetInAnyOrder) {
    // Pairs a getter with its setter as member pointers, so that the steps below can address a
    // text by its index. A new text property needs a row here to be covered.
    struct Accessors {
        fileInformation::Text (fileInformation::*get)() const;
        void (fileInformation::*set)(fileInformation::Text);
    };
    const Accessors texts[] = {
        {&fileInformation::fileId, &fileInformation::setFileId},
        {&fileInformation::displayName, &fileInformation::setDisplayName},
        {&fileInformation::lastModifiedTime, &fileInformation::setLastModifiedTime},
        {&fileInformation::accessiBility, &fileInformation::setAccessiBility},
        {&fileInformation::fullPath, &fileInformation::setFullPath},
        {&fileInformation::uk, &fileInformation::setUk},
        {&fileInformation::folderid, &fileInformation::setFolderid},
        {&fileInformation::fatherid, &fileInformation::setFatherid},
        {&fileInformation::author, &fileInformation::setAuthor},
        {&fileInformation::deviceid, &fileInformation::setDeviceid},
        {&fileInformation::cryptoFileName, &fileInformation::setCryptoFileName},
        {&fileInformation::timestamp, &fileInformation::setTimestamp},
        {&fileInformation::ownername, &fileInformation::setOwnername},
        {&fileInformation::creationdate, &fileInformation::setCreationdate},
        {&fileInformation::owner, &fileInformation::setOwner},
        {&fileInformation::authorname, &fileInformation::setAuthorname},
        {&fileInformation::url, &fileInformation::setUrl},
        {&fileInformation::lockUserId, &fileInformation::setLockUserId},
        {&fileInformation::lockUserName, &fileInformation::setLockUserName},
        {&fileInformation::lockStartTime, &fileInformation::setLockStartTime},
        {&fileInformation::actionType, &fileInformation::setActionType},
        {&fileInformation::actionFileType, &fileInformation::setActionFileType},
        {&fileInformation::actionProgress, &fileInformation::setActionProgress},
        {&fileInformation::actionSrc, &fileInformation::setActionSrc},
        {&fileInformation::actionDest, &fileInformation::setActionDest},
        {&fileInformation::originalPath, &fileInformation::setOriginalPath},
        {&fileInformation::preAuthorname, &fileInformation::setPreAuthorname},
        {&fileInformation::preAuthor, &fileInformation::setPreAuthor},
        {&fileInformation::preModified, &fileInformation::setPreModified},
    };
    constexpr std::size_t n = std::size(texts);
    // A plain model of the record: it starts with every text absent and is updated with each set.
    // Comparing all entries after each step shows a change to one text that damages a neighbour.
    std::vector<fileInformation::Text> expected(n);
    fileInformation record;
    auto expectAll = [&](const char* step) {
        SCOPED_TRACE(step);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ((record.*texts[i].get)(), expected[i]) << i;
    };
    auto set = [&](std::size_t i, fileInformation::Text value) {
        (record.*texts[i].set)(value);
        expected[i] = std::move(value);
    };
    expectAll("new");
    // Last to first, every third one left out, one long enough for a length of two bytes.
    for (std::size_t i = n; i-- > 0;) {
        // The countdown runs from index 28 to 0 and leaves out 28, 25 and so on down to 4 and 1.
        // Those texts stay absent between present ones, so later steps can insert into the gaps.
        if (i % 3 == 1) continue;
        set(i, i == 5 ? std::string(300, 'k') : "text " + std::to_string(i));
    }
    expectAll("set from the last");
    set(4, "a much longer text than it was before, " + std::string(200, 'x'));
    set(5, "short");
    set(7, "");
    set(1, "now present");
    set(0, std::nullopt);
    set(n - 1, std::nullopt);
    set(12, std::nullopt);
    // By now text 5 has shrunk from 300 characters to 5, texts 1, 4 and 7 have appeared in gaps,
    // with 7 empty, and texts 0 and 12 are gone. The last text was absent already, so taking it
    // away must change nothing.
    expectAll("changed in the middle");
    // Emptying the record goes through every index, including texts that are already absent,
    // before the first and last are set once more on a record with no texts left.
    for (std::size_t i = 0; i < n; ++i) set(i, std::nullopt);
    expectAll("all taken away");
    set(n - 1, "last");
    set(0, "first");
    expectAll("set again");
}

TEST_F(FileInformationTest, NewRecordHasTheInitialValues) {
    fileInformation r;
    // These two start at -1, not 0. The difference matters when decoding: a key that is missing
    // from an archive gives 0.
    EXPECT_EQ(r.offlineflg(), -1);
    EXPECT_EQ(r.expiretime(), -1);
    ASSERT_NE(r.imgThumnails(), nullptr);
    EXPECT_TRUE(r.imgThumnails()->empty());
    // Unlike the thumbnail dictionary, the option dictionary does not exist until a value is
    // added, so callers must check for null before they look into it.
    EXPECT_EQ(r.option(), nullptr);
    EXPECT_TRUE(r.isFile());
    EXPECT_FALSE(r.isFolder());
    EXPECT_EQ(r.accessType(), 3);
    EXPECT_FALSE(r.uk().has_value());
    EXPECT_FALSE(r.displayName().has_value());
    EXPECT_TRUE(r.isNullFileInfo());
}

TEST_F(FileInformationTest, ArchiveUsesThePropertyNamesAsKeys) {
    auto data = ns::KeyedArchiver::archivedData(*filledRecord());
    ASSERT_TRUE(data.has_value());
    const std::string text(data->begin(), data->end());
    // The archive is searched as text. The tags around the name make the match exact: "owner"
    // cannot be satisfied by the entry for "ownername".
    for (const auto& key : kArchivedKeys) {
        EXPECT_NE(text.find("<key>" + key + "</key>"), std::string::npos) << key;
    }
    // None of these may appear as a key, although the filled record sets most of them to something
    // other than the initial value. Their absence is therefore not a matter of skipping defaults.
    for (const char* key :
         {"isReadOnly", "url", "isSearchResult", "copyFromOtherApp", "isStartDownloadThumbnail", "option",
          "imgThumnails", "indexThumnail", "accessType"}) {
        EXPECT_EQ(text.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
    }
    EXPECT_NE(text.find(fileInformation::kClassName), std::string::npos);
}

TEST_F(FileInformationTest, ArchiveRoundTripKeepsArchivedFieldsAndDropsTheRest) {
    const Record source = filledRecord();
    const Record back = roundTrip(*source);
    ASSERT_NE(back, nullptr);

    // The comparison looks at archived fields only, so it says nothing about the others; those are
    // checked separately further down.
    EXPECT_TRUE(back->compareFileInformation(source));
    EXPECT_EQ(back->fileSize(), source->fileSize());
    EXPECT_EQ(back->displayName(), "Report é.pdf");
    EXPECT_EQ(back->cryptoFileName(), "");  // an empty text stays empty
    EXPECT_EQ(back->offlineflg(), 2);
    EXPECT_TRUE(back->isOffLineMode());
    EXPECT_TRUE(back->isBriefCaseFileDownloaded());

    EXPECT_FALSE(back->isReadOnly());
    EXPECT_FALSE(back->url().has_value());
    EXPECT_FALSE(back->isSearchResult());
    EXPECT_FALSE(back->copyFromOtherApp());
    EXPECT_FALSE(back->isStartDownloadThumbnail());
    EXPECT_EQ(back->option(), nullptr);
    EXPECT_EQ(back->indexThumnail(), 0);

    // No thumbnail dictionary until it is read; then an empty one that stays.
    EXPECT_NE(back->description().find("imgThumnails = (null)"), std::string::npos);
    // The description had to be taken before this call, since reading the dictionary is what
    // brings it into being. The second read must return the same object, or entries put into the
    // first would be lost.
    auto thumbs = back->imgThumnails();
    ASSERT_NE(thumbs, nullptr);
    EXPECT_TRUE(thumbs->empty());
    EXPECT_EQ(back->imgThumnails(), thumbs);

    // Absent texts come back absent, not empty.
    fileInformation bare;
    const Record bareBack = roundTrip(bare);
    ASSERT_NE(bareBack, nullptr);
    EXPECT_FALSE(bareBack->uk().has_value());
    EXPECT_FALSE(bareBack->lockUserId().has_value());
    // A stored -1 comes back as -1, because the archive holds the key. Only an archive without the
    // key decodes to 0.
    EXPECT_EQ(bareBack->offlineflg(), -1);
    EXPECT_TRUE(bareBack->compareFileInformation(bare));
}

// A stand-in for an archive written with fewer fields: only the key path.
class PartialRecord : public ns::Archivable {
public:
    // Carries the class name of the real record, so that the archive written by this class is
    // decoded as a fileInformation.
    std::string className() const override { return fileInformation::kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override { coder.encodeString("/FOLDER/x", "uk"); }
    // Empty because the test decodes the archive as a fileInformation and does not read it back
    // into this class.
    void initWithCoder(const ns::KeyedUnarchiver&) override {}
};

TEST_F(FileInformationTest, MissingKeysDecodeAsAbsentOrZeroNotAsInitialValues) {
    auto data = ns::KeyedArchiver::archivedData(PartialRecord());
    ASSERT_TRUE(data.has_value());
    auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<fileInformation>(*data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->uk(), "/FOLDER/x");
    // Decoding replaces the initial -1 even when the key is absent. A field added to the archive
    // later will thus read as 0 or absent in older archives, and its meaning has to allow for
    // that.
    EXPECT_EQ(back->offlineflg(), 0);
    EXPECT_EQ(back->expiretime(), 0);
    EXPECT_FALSE(back->displayName().has_value());
}

TEST_F(FileInformationTest, CopyCarriesArchivedFieldsAndReadOnlyOnly) {
    const Record source = filledRecord();
    const Record copy = source->copy();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);

    EXPECT_TRUE(copy->compareFileInformation(source));
    // The read-only mark is what sets a copy apart from an archive round trip, which drops it. The
    // other unarchived values asserted below are back at their initial state.
    EXPECT_TRUE(copy->isReadOnly());
    EXPECT_FALSE(copy->isSearchResult());
    EXPECT_FALSE(copy->copyFromOtherApp());
    EXPECT_FALSE(copy->isStartDownloadThumbnail());
    EXPECT_FALSE(copy->url().has_value());
    EXPECT_EQ(copy->option(), nullptr);
    EXPECT_EQ(copy->indexThumnail(), 0);
    ASSERT_NE(copy->imgThumnails(), nullptr);
    EXPECT_TRUE(copy->imgThumnails()->empty());
    // The copy has a dictionary of its own, so a thumbnail added to one record does not show up in
    // the other.
    EXPECT_NE(copy->imgThumnails(), source->imgThumnails());

    // The copy is independent of its source.
    copy->setDisplayName("other");
    EXPECT_EQ(source->displayName(), "Report é.pdf");
}

TEST_F(FileInformationTest, CopyObjectDeepTakesEveryValueAndSharesTheDictionaries) {
    const Record source = filledRecord();
    auto target = std::make_shared<fileInformation>();
    // The source holds 7 here, so the 3 found after the copy proves that the target kept its own
    // index.
    target->setIndexThumnail(3);
    target->copyObjectDeep(source);

    EXPECT_TRUE(target->compareFileInformation(source));
    EXPECT_TRUE(target->isReadOnly());
    EXPECT_TRUE(target->isSearchResult());
    EXPECT_TRUE(target->copyFromOtherApp());
    EXPECT_TRUE(target->isStartDownloadThumbnail());
    EXPECT_EQ(target->url(), "file:///tmp/in.pdf");
    EXPECT_EQ(target->indexThumnail(), 3);  // not taken over

    // These compare the pointers, not the contents: both records now hold the same dictionary
    // objects, despite the name of the method.
    EXPECT_EQ(target->imgThumnails(), source->imgThumnails());
    EXPECT_EQ(target->option(), source->option());
    // A value written through the target must be visible through the source. Code that wants
    // separate options after this kind of copy has to give one record a new dictionary.
    target->addOptionValue("1", "isMenuCut");
    EXPECT_TRUE(source->option()->count("isMenuCut"));

    // Texts are values, not shared.
    target->setUk("/FOLDER/elsewhere");
    EXPECT_EQ(source->uk(), "/FOLDER/dir");

    target->copyObjectDeep(std::shared_ptr<const fileInformation>());  // nothing happens
    EXPECT_EQ(target->uk(), "/FOLDER/elsewhere");
}

TEST_F(FileInformationTest, ComparisonLooksAtTheArchivedFieldsOnly) {
    using Change = std::function<void(fileInformation&)>;
    // Each entry changes one archived field of a freshly filled record, so a failure names the
    // field that the comparison missed. The rows also fix that letter case counts and that an
    // empty text differs from an absent one.
    const std::vector<std::pair<const char*, Change>> differing = {
        {"fileId", [](auto& r) { r.setFileId("x"); }},
        {"fileType", [](auto& r) { r.setFileType(0); }},
        {"fileSize", [](auto& r) { r.setFileSize(1); }},
        {"displayName absent", [](auto& r) { r.setDisplayName(std::nullopt); }},
        {"fullPath case", [](auto& r) { r.setFullPath("/DIR/Report é.pdf"); }},
        {"isEmpty", [](auto& r) { r.setIsEmpty(false); }},
        {"fileExt", [](auto& r) { r.setFileExt(21); }},
        {"uk", [](auto& r) { r.setUk("/FOLDER/dir2"); }},
        {"cryptoFileName empty vs absent", [](auto& r) { r.setCryptoFileName(std::nullopt); }},
        {"canEdit", [](auto& r) { r.setCanEdit(0); }},
        {"authorname", [](auto& r) { r.setAuthorname("x"); }},
        {"offlineflg", [](auto& r) { r.setOfflineflg(-1); }},
        {"expiretime", [](auto& r) { r.setExpiretime(-1); }},
        {"isOffLineMode", [](auto& r) { r.setIsOffLineMode(false); }},
        {"lockUserId", [](auto& r) { r.setLockUserId(""); }},
        {"actionDest", [](auto& r) { r.setActionDest("/x"); }},
        {"originalPath", [](auto& r) { r.setOriginalPath(std::nullopt); }},
        {"preModified", [](auto& r) { r.setPreModified("x"); }},
        {"preAuthor", [](auto& r) { r.setPreAuthor("x"); }},
        {"preAuthorname", [](auto& r) { r.setPreAuthorname("x"); }},
        {"isBinder", [](auto& r) { r.setIsBinder(false); }},
        {"isBriefCaseFile", [](auto& r) { r.setIsBriefCaseFile(false); }},
        {"isBriefCaseFileDownloaded", [](auto& r) { r.setIsBriefCaseFileDownloaded(false); }},
    };
    const Record base = filledRecord();
    for (const auto& [name, change] : differing) {
        const Record other = filledRecord();
        change(*other);
        EXPECT_FALSE(base->compareFileInformation(other)) << name;
        // Compared both ways round, since a check that is driven by the texts of one side could
        // overlook a text that only the other side has.
        EXPECT_FALSE(other->compareFileInformation(base)) << name;
    }

    // Fields that may differ between equal records. Moving a field from this table to the one
    // above means that it has become part of the archive as well.
    const std::vector<std::pair<const char*, Change>> ignored = {
        {"isReadOnly", [](auto& r) { r.setIsReadOnly(false); }},
        {"isSearchResult", [](auto& r) { r.setIsSearchResult(false); }},
        {"copyFromOtherApp", [](auto& r) { r.setCopyFromOtherApp(false); }},
        {"isStartDownloadThumbnail", [](auto& r) { r.setIsStartDownloadThumbnail(false); }},
        {"url", [](auto& r) { r.setUrl(std::nullopt); }},
        {"indexThumnail", [](auto& r) { r.setIndexThumnail(0); }},
        {"option", [](auto& r) { r.setOption(nullptr); }},
        {"thumbnails", [](auto& r) { r.imgThumnails()->clear(); }},
    };
    for (const auto& [name, change] : ignored) {
        const Record other = filledRecord();
        change(*other);
        EXPECT_TRUE(base->compareFileInformation(other)) << name;
    }

    fileInformation absentLock, emptyLock;
    emptyLock.setLockUserId("");
    EXPECT_FALSE(absentLock.compareFileInformation(emptyLock));
    // A null record is a permitted argument and equals nothing, so callers need no check of their
    // own before comparing.
    EXPECT_FALSE(base->compareFileInformation(std::shared_ptr<const fileInformation>()));
}

// Read-only or offline gives 3 whatever the permissions are. Otherwise canEdit is looked at before
// editpermission: 1 and 1 gives 1, 0 and 1 gives 2. Only the value 1 grants anything, so 2 and 2
// falls through to 3.
TEST_F(FileInformationTest, AccessType) {
    struct Case {
        bool readOnly, offline;
        std::int64_t canEdit, editpermission, expected;
    };
    const Case cases[] = {
        {false, false, 0, 0, 3}, {false, false, 1, 0, 1}, {false, false, 1, 1, 1}, {false, false, 0, 1, 2},
        {false, false, 2, 2, 3}, {true, false, 1, 1, 3},  {false, true, 1, 1, 3},  {false, true, 0, 1, 3},
    };
    for (const auto& c : cases) {
        fileInformation r;
        r.setIsReadOnly(c.readOnly);
        r.setIsOffLineMode(c.offline);
        r.setCanEdit(c.canEdit);
        r.setEditpermission(c.editpermission);
        EXPECT_EQ(r.accessType(), c.expected) << c.readOnly << c.offline << c.canEdit << c.editpermission;
        EXPECT_EQ(r.isRedIconFileForPS(), c.expected == 3);
    }
}

TEST_F(FileInformationTest, NameAndStateTests) {
    struct NameCase {
        fileInformation::Text name;
        bool folderShortCut, fileShortCut;
    };
    // The two answers exclude each other: a name ending in ".folder.fvrt" is a folder shortcut and
    // not a file shortcut, though it ends in ".fvrt" too. The ending is matched with its case and
    // only at the end of the name.
    const NameCase names[] = {
        {"Docs.folder.fvrt", true, false}, {"report.pdf.fvrt", false, true}, {"a.fvrt", false, true},
        {"a.FVRT", false, false},          {"a.fvrt.txt", false, false},     {std::nullopt, false, false},
    };
    for (const auto& c : names) {
        fileInformation r;
        r.setDisplayName(c.name);
        EXPECT_EQ(r.isShortCutOfFolder(), c.folderShortCut) << c.name.value_or("(null)");
        EXPECT_EQ(r.isShortCutOfFile(), c.fileShortCut) << c.name.value_or("(null)");
    }

    fileInformation r;
    EXPECT_FALSE(r.isLocking());
    r.setLockUserId("");
    EXPECT_FALSE(r.isLocking());
    r.setLockUserId("u1");
    EXPECT_TRUE(r.isLocking());

    // Empty texts count like absent ones here, in contrast to the comparison of records. Giving
    // the record a uk is enough to end the null state while the name is still empty.
    r.setDisplayName("");
    r.setUk("");
    EXPECT_TRUE(r.isNullFileInfo());
    r.setUk("UK_OFFLINE_FVRTFOLDER_FILE");
    EXPECT_FALSE(r.isNullFileInfo());
    EXPECT_TRUE(r.isOffLineFvrtFile());

    r.setActionType("COPY");
    // A copy in progress needs both the action "COPY" and the file type "1". The type is still
    // absent at this point, and the lower-case action further down fails although the type is set.
    EXPECT_FALSE(r.isCopyingStatus());
    r.setActionFileType("1");
    EXPECT_TRUE(r.isCopyingStatus());
    r.setActionType("copy");
    EXPECT_FALSE(r.isCopyingStatus());
}

TEST_F(FileInformationTest, ShareAndTrashFolderTests) {
    struct Case {
        std::uint64_t type;
        fileInformation::Text uk;
        bool share, trash;
    };
    // Files count as shared under /SHAREFILE/ and folders under /SHAREFOLDER/ with a name after
    // it. Trash is one exact path: /FOLDER/.Trash., or .Trash. directly inside a shared folder. In
    // /SHAREFOLDER/.Trash. that part stands where the shared folder's name does, so the folder is
    // shared but not trash.
    const Case cases[] = {
        {0, "/SHAREFILE/Team/a.txt", true, false},
        {1, "/SHAREFILE/Team/a", false, false},
        {0, "/SHAREFOLDER/Team/a.txt", false, false},
        {1, "/SHAREFOLDER/Team", true, false},
        {1, "/SHAREFOLDER", false, false},
        {1, "/FOLDER/.Trash.", false, true},
        {1, "/FOLDER/.Trash./old", false, false},
        {1, "/SHAREFOLDER/Team/.Trash.", true, true},
        {1, "/SHAREFOLDER/Team/.Trash./old", true, false},
        {1, "/SHAREFOLDER/.Trash.", true, false},
        {1, "/FOLDER/Team/.Trash.", false, false},
        {1, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        fileInformation r;
        r.setFileType(c.type);
        r.setUk(c.uk);
        EXPECT_EQ(r.isShareFileOrFolder(), c.share) << c.uk.value_or("(null)");
        EXPECT_EQ(r.isTrashFolder(), c.trash) << c.uk.value_or("(null)");
    }
}

TEST_F(FileInformationTest, DisplayNameShow) {
    // Has an entry for the trash path as well, so that the cases can show when the dictionary wins
    // over the fixed text and when it does not.
    const fileInformation::DisplayNameDictionary dic = {{"/FOLDER/named", "Shown Name"},
                                                        {"/FOLDER/.Trash.", "Bin"}};
    struct Case {
        const char* what;
        std::function<void(fileInformation&)> setup;
        bool canUseTrash;
        bool withDictionary;
        fileInformation::Text expected;
    };
    // For the trash path the permission comes first: if trash may be used, the fixed text wins
    // even over the dictionary's "Bin". Without it the dictionary decides, and without a
    // dictionary the record's own name, "server trash", is shown.
    const std::vector<Case> cases = {
        {"confidential", [](auto& r) { r.setFolderid("x_sharefolder_confidential_distribution"); }, false,
         true, "confidential_distro_folder"},
        {"favourites", [](auto& r) { r.setUk("/FOLDER/.Favorite."); }, false, true,
         "folder_name_favoritefolder2"},
        {"slides", [](auto& r) { r.setUk("/FOLDER/.MySlide."); }, false, false, "pdfpicker_root_myslide"},
        {"trash allowed", [](auto& r) { r.setUk("/FOLDER/.Trash."); }, true, true, "folder_name_trash"},
        {"trash not allowed", [](auto& r) { r.setUk("/FOLDER/.Trash."); }, false, false, "server trash"},
        {"trash not allowed, dictionary", [](auto& r) { r.setUk("/FOLDER/.Trash."); }, false, true, "Bin"},
        {"shared trash allowed", [](auto& r) { r.setUk("/SHAREFOLDER/T/.Trash."); }, true, false,
         "folder_name_trash"},
        {"shortcut 21",
         [](auto& r) {
             // With this kind both endings go: "a.b.fvrt" is shown as "a". The same name with kind
             // 5 is shown unchanged, so the kind and not only the name decides.
             r.setFileExt(21);
             r.setDisplayName("a.b.fvrt");
         },
         false, false, "a"},
        {"folder shortcut 21",
         [](auto& r) {
             r.setFileExt(21);
             r.setDisplayName("Docs.folder.fvrt");
         },
         false, false, "Docs"},
        {"shortcut other kind",
         [](auto& r) {
             r.setFileExt(5);
             r.setDisplayName("a.b.fvrt");
         },
         false, false, "a.b.fvrt"},
        {"dictionary", [](auto& r) { r.setUk("/FOLDER/named"); }, false, true, "Shown Name"},
        {"dictionary not given", [](auto& r) { r.setUk("/FOLDER/named"); }, false, false, "server trash"},
    };
    for (const auto& c : cases) {
        // This setting is shared by all records, so every case sets it explicitly and does not
        // inherit it from the row before.
        NeighbourServices::setCanUseTrash(c.canUseTrash);
        fileInformation r;
        r.setFileType(1);
        r.setDisplayName("server trash");
        // Runs after the common values, so that a case can replace the name, as the shortcut rows
        // do.
        c.setup(r);
        EXPECT_EQ(r.displayNameShow(c.withDictionary ? &dic : nullptr), c.expected) << c.what;
    }
}

TEST_F(FileInformationTest, ACLFolder) {
    // Maps a decoded path, without the leading /SHAREFOLDER, to a folder id. Only the first id has
    // the confidential suffix, which lets the cases tell "stored" from "stored with the right
    // suffix".
    ns::Value::Dictionary acl = {{"/x y", ns::Value("f1_confidential_distribution")},
                                 {"/Sales", ns::Value("f2")}};
    SharedFolderIdMaps::Changes changes;
    for (const auto& [path, id] : acl) changes.set(SharedFolderIdMaps::kACLFolderKey, path, id);
    ASSERT_TRUE(SharedFolderIdMaps::apply(changes));
    struct Case {
        std::uint64_t type;
        fileInformation::Text folderid, uk;
        bool expected;
    };
    // A folder id that is present decides alone: the f9 row fails although its path would match.
    // With an absent or empty id the path is used: "/SHAREFOLDER/x%20y/z" loses its prefix, is
    // decoded, and its first part "/x y" is found in the map. Whole parts are compared, so Sales2
    // does not match Sales.
    const Case cases[] = {
        {1, "f1_confidential_distribution", "/anything", true},
        {0, "f1_confidential_distribution", "/anything", false},           // files never
        {1, "f9_confidential_distribution", "/SHAREFOLDER/x%20y", false},  // not stored
        {1, "f2", "/SHAREFOLDER/Sales", false},                            // stored, wrong suffix
        {1, std::nullopt, "/SHAREFOLDER/x%20y/z", true},
        {1, "", "/SHAREFOLDER/x%20y", true},
        {1, std::nullopt, "/SHAREFOLDER/x y/z", true},
        {1, std::nullopt, "/SHAREFOLDER/Sales/sub", true},
        {1, std::nullopt, "/SHAREFOLDER/Sales2/sub", false},  // another shared folder
        {1, std::nullopt, "/SHAREFOLDER/x%2", false},         // undecodable
        {1, std::nullopt, "/FOLDER/x%20y", false},
        {1, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        fileInformation r;
        r.setFileType(c.type);
        r.setFolderid(c.folderid);
        r.setUk(c.uk);
        EXPECT_EQ(r.isACLFolder(), c.expected)
            << c.folderid.value_or("(null)") << " " << c.uk.value_or("(null)");
    }

    ASSERT_TRUE(SharedFolderIdMaps::clear());
    fileInformation r;
    r.setFileType(1);
    r.setUk("/SHAREFOLDER/x%20y/z");
    // The same path gave true before the maps were cleared, so the answer rests on the stored
    // entries and not on the shape of the path.
    EXPECT_FALSE(r.isACLFolder());
}

TEST_F(FileInformationTest, OptionValues) {
    fileInformation r;
    r.addOptionValue("1", "flg");
    // Stops the test if the first value did not create the dictionary, because the next line
    // follows the pointer.
    ASSERT_NE(r.option(), nullptr);
    EXPECT_EQ((*r.option())["flg"], ns::Value("1"));
    // Adding a null value removes the key. The dictionary itself stays, now empty, so the pointer
    // is not null again afterwards.
    r.addOptionValue(ns::Value(), "flg");
    EXPECT_TRUE(r.option()->empty());
}

TEST_F(FileInformationTest, DescriptionListsThePropertiesOneALine) {
    fileInformation r;
    r.setUk("/FOLDER/a");
    const std::string text = r.description();
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the address changes from run to run and is not compared.
    EXPECT_EQ(text.rfind("<fileInformation: 0x", 0), 0u) << text;
    EXPECT_NE(text.find("\nuk = /FOLDER/a;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ndisplayName = (null);\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nofflineflg = -1;\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '>');
}

// The compact record of the offline listing files carries exactly what the archive carries.
TEST_F(FileInformationTest, CompactRecordKeepsWhatTheArchiveKeeps) {
    {
        // A text holding NUL does not come back: the reader refuses the record.
        fileInformation withNul;
        // The length of 10 is needed to keep the bytes after the NUL; without it the string would
        // end after "nul" and the case would test nothing.
        withNul.setDisplayName(std::string("nul\0inside", 10));
        std::string bytes;
        withNul.appendCompactRecord(bytes);
        fileInformation back;
        EXPECT_FALSE(back.readCompactRecord(bytes));
    }
    fileInformation bare;
    const Record extremes = std::make_shared<fileInformation>();
    // The numbers sit at the ends of their ranges, and -1 stands in a field that is usually small
    // and positive in these tests, so a narrowed or wrongly signed encoding would show.
    extremes->setFileSize(std::numeric_limits<std::uint64_t>::max());
    extremes->setFileExt(std::numeric_limits<std::int64_t>::min());
    extremes->setExpiretime(std::numeric_limits<std::int64_t>::max());
    extremes->setCanEdit(-1);
    extremes->setDisplayName("\xe2\x80\x8b \t\r\n");
    const Record filled = filledRecord();
    // Without the url (a listing's record), texts on both sides of its place.
    const Record withoutUrl = filledRecord();
    withoutUrl->setUrl(std::nullopt);
    // Four sources go through the same steps: full, new, extreme, and full without a url. Each one
    // is also archived, so that the two formats are compared with each other and not only with the
    // source.
    for (const fileInformation* source : {filled.get(), &bare, extremes.get(), withoutUrl.get()}) {
        std::string bytes;
        source->appendCompactRecord(bytes);
        fileInformation back;
        back.setUrl("file:///was-here");  // fields not stored go back to absent, as from an archive
        ASSERT_TRUE(back.readCompactRecord(bytes));
        EXPECT_TRUE(back.compareFileInformation(*source));
        const Record archived = roundTrip(*source);
        ASSERT_NE(archived, nullptr);
        EXPECT_TRUE(back.compareFileInformation(*archived));
        // Every property alike, the object's address apart.
        const auto properties = [](const std::string& text) { return text.substr(text.find(';')); };
        // The description also lists fields that the comparison ignores, such as the url, so equal
        // texts show that these were reset too. Cutting at the first semicolon removes the
        // address, which differs between the two objects.
        EXPECT_EQ(properties(back.description()), properties(archived->description()));
    }
}

TEST_F(FileInformationTest, DamagedCompactRecordIsRefusedAndChangesNothing) {
    std::string bytes;
    filledRecord()->appendCompactRecord(bytes);
    std::vector<std::string> damaged;
    // Takes every proper prefix, from the empty string up to one byte short, so the reader meets
    // the end of its input at each possible place.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) damaged.push_back(bytes.substr(0, cut));
    damaged.push_back(bytes + "x");                           // trailing bytes
    damaged.push_back(std::string(10, '\xff'));              // a number that never ends
    damaged.push_back(std::string("\x80\x80\x80\x80\x10", 5));  // a mask naming texts that do not exist
    for (const std::string& record : damaged) {
        fileInformation target;
        target.setDisplayName("kept");
        EXPECT_FALSE(target.readCompactRecord(record)) << record.size();
        // The name set beforehand must survive. A reader that filled in fields as it went would
        // already have replaced it when the damage lies near the end, so the record has to be
        // checked in full before anything is stored.
        EXPECT_EQ(target.displayName(), "kept");
    }
}

}  // namespace
