// Folder listings, access-control listings, CSV answers and the special-folder maps, read from
// bytes; and the fetch loop of ls/search (attempts, pauses, reachability) with a scripted fetch
// and a manual clock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CsvReader.h"
#include "CloudServiceSDK/CloudService/ListingBlocks.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/SharedFolderIdMaps.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/LiveBytesPeak.h"
#include "tests/support/TempDir.h"

namespace {

namespace R = CloudServiceResult;
using Adaptor = RestStorageServiceAdaptor;
using List = CommandParameter::FileInfoList;
using Text = std::optional<std::string>;

// Listing() declares this namespace on the root and readXml hands the same one to the reader, so
// the two agree unless a test passes another. A document that declares "urn:other" against this
// one gives success with an empty list, not a failure.
constexpr const char* kNs = "urn:test:listing";

// Copies the characters one by one without checking or converting them, so a test can hand the
// readers broken input as it stands, such as the bytes 0xFF 0xFE in a CSV name.
ns::Data bytes(const std::string& s) {
    return ns::Data(s.begin(), s.end());
}

// A listing document: root in the protocol namespace (default, no prefix) around the entries.
std::string listing(const std::string& inner, const std::string& ns = kNs) {
    // The namespace is the default one, so a Contents element without a prefix inherits it, and a
    // child leaves it only by declaring its own. The inner markup goes in unescaped: tests write
    // entities, CDATA and deliberately broken tags directly.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListResult xmlns=\"" + ns + "\">" + inner +
           "</ListResult>";
}

// An entry of no children is still an entry: the reader makes a record of it with every field at
// its initial value.
std::string entry(const std::string& children) {
    return "<Contents>" + children + "</Contents>";
}

// The folderid element is written even when the id is empty. The reader treats an empty id like a
// missing one, which makes the folder a virtual folder; that is how the tests below ask for one.
// The extra markup comes last, after the four fixed children.
std::string folder(const std::string& name, const std::string& folderId, const std::string& fullPath,
                   const std::string& extra = "") {
    return entry("<Name>" + name + "</Name><Type>folder</Type><folderid>" + folderId +
                 "</folderid><fullpath>" + fullPath + "</fullpath>" + extra);
}

// What one reading left behind. The list starts empty and the error unset, so after a refused
// reading an empty list shows that no entry got through, and an unset error shows that the failure
// came without a reason.
struct Read {
    std::int64_t result = 0;
    List list;
    std::optional<ns::Error> error;
};

// The path is not only a label. Below /ACL the reader makes records of user elements in place of
// Contents, and below a remembered special folder it rewrites the keys of sub-folders. The offline
// flag drops the chat folder. A test of any of these has to pass its own value.
Read readXml(const std::string& xml, const std::string& path = "/FOLDER/docs", bool offline = false,
             const std::string& ns = kNs) {
    Read r;
    r.result = Adaptor::readFolderListing(bytes(xml), ns, path, offline, r.list, r.error);
    return r;
}

// The CSV reader takes neither a path nor a namespace: columns are known by their position alone,
// in the order written down at csvRow.
Read readCsv(const std::string& csv) {
    Read r;
    r.result = Adaptor::readCsvListing(bytes(csv), r.list, r.error);
    return r;
}

// The names stay optional, so a comparison tells a record without a name (nullopt) from one whose
// name is present but empty.
std::vector<Text> names(const List& list) {
    std::vector<Text> out;
    for (const auto& r : list) out.push_back(r->displayName());
    return out;
}

// The preferences and the id maps' record beside them in a home of the test's own.
class ListingTest : public ::testing::Test {
protected:
    // The home is set before the shared defaults are reset, so that the defaults object made next
    // finds its files in this test's directory and not in the one used before.
    void SetUp() override {
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
    }
    // Takes the steps of SetUp in reverse: the shared defaults are let go while the test's home is
    // still set. The directory itself outlives both steps, since home_ is destroyed with the
    // fixture, after TearDown.
    void TearDown() override {
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // Reads a stored id map by its key. The result is nullopt when the map was never written or
    // has been cleared, which the tests keep apart from a dictionary that is there.
    static std::optional<ns::Value::Dictionary> map(const char* key) { return SharedFolderIdMaps::map(key); }

    // One directory for each test, since the framework builds a new fixture object every time.
    // Records of folders stored by one test are therefore never seen by the next.
    testsupport::TempDir home_;
};

// ------------------------------------------------------------------------------------------------
// Folder listing XML

TEST_F(ListingTest, EveryChildFillsItsField) {
    // One entry with every child the reader knows except isConfidential. The values compared as
    // text below are all different, so two children stored in each other's fields would show.
    const std::string xml = listing(entry(
        "<Name>Plan.pdf</Name><resourcename>/FILE/docs/Plan.pdf</resourcename><folderid>F9</folderid>"
        "<fatherid>F1</fatherid><author>u1</author><deviceid>dev7</deviceid><Type>file</Type>"
        "<Size>5000000000</Size><LastModified>Sun, 06 Nov 1994 08:49:37 GMT</LastModified>"
        "<isEmpty>true</isEmpty><isowner>1</isowner><editpermission>2</editpermission>"
        "<timestamp>784111777000</timestamp><fullpath>/docs/Plan.pdf</fullpath><ownername>Owner O</ownername>"
        "<creationdate>Mon, 07 Nov 1994 08:00:00 GMT</creationdate><owner>u0</owner>"
        "<authorname>Author A</authorname><offlineflg>3</offlineflg><expiretime>30</expiretime>"
        "<isReadOnly>Y</isReadOnly><lockUserId>u5</lockUserId><lockUserName>Locker</lockUserName>"
        "<lockStartTime>1700000000</lockStartTime><actionType>COPY</actionType><actionFileType>1</"
        "actionFileType>"
        "<actionProgress>40</actionProgress><actionSrc>/a</actionSrc><actionDest>/b</actionDest>"
        "<OriginalPath>/old/Plan.pdf</OriginalPath><PreAuthorname>Prev P</PreAuthorname>"
        "<PreAuthor>u8</PreAuthor><PreModified>Tue, 08 Nov 1994 08:00:00 GMT</PreModified>"));
    const Read r = readXml(xml);
    ASSERT_EQ(r.result, R::kSuccess);
    ASSERT_EQ(r.list.size(), 1u);
    const fileInformation& f = *r.list[0];

    // Fields that keep the text as sent. Dates, the timestamp and the lock and action numbers stay
    // strings here; only the values checked after this table are converted.
    const std::pair<Text, const char*> texts[] = {
        {f.displayName(), "Plan.pdf"},
        {f.uk(), "/FILE/docs/Plan.pdf"},
        {f.folderid(), "F9"},
        {f.fatherid(), "F1"},
        {f.author(), "u1"},
        {f.deviceid(), "dev7"},
        {f.lastModifiedTime(), "Sun, 06 Nov 1994 08:49:37 GMT"},
        {f.timestamp(), "784111777000"},
        {f.fullPath(), "/docs/Plan.pdf"},
        {f.ownername(), "Owner O"},
        {f.creationdate(), "Mon, 07 Nov 1994 08:00:00 GMT"},
        {f.owner(), "u0"},
        {f.authorname(), "Author A"},
        {f.lockUserId(), "u5"},
        {f.lockUserName(), "Locker"},
        {f.lockStartTime(), "1700000000"},
        {f.actionType(), "COPY"},
        {f.actionFileType(), "1"},
        {f.actionProgress(), "40"},
        {f.actionSrc(), "/a"},
        {f.actionDest(), "/b"},
        {f.originalPath(), "/old/Plan.pdf"},
        {f.preAuthorname(), "Prev P"},
        {f.preAuthor(), "u8"},
        {f.preModified(), "Tue, 08 Nov 1994 08:00:00 GMT"},
    };
    // The expected value is wrapped in an optional, so a child that was not read fails as nullopt
    // against text, without the test dereferencing an empty optional.
    for (const auto& [actual, expected] : texts) EXPECT_EQ(actual, Text(expected));
    EXPECT_EQ(f.fileType(), fileInformation::kFileTypeFile);
    EXPECT_EQ(f.fileSize(), 5000000000u);  // beyond 32 bits
    EXPECT_TRUE(f.isEmpty());
    // The value of the isowner child ends up in canEdit; it has nothing to do with editpermission,
    // which is a number of its own checked on the next line.
    EXPECT_EQ(f.canEdit(), 1);
    EXPECT_EQ(f.editpermission(), 2);
    EXPECT_EQ(f.offlineflg(), 3);
    EXPECT_EQ(f.expiretime(), 30);
    EXPECT_TRUE(f.isReadOnly());
    EXPECT_FALSE(f.option());  // no "isConfidential" child
}

// Entries of one listing are read alike whatever came before them: children in another order,
// unknown children between them, a name twice (the first counts) and entries without children.
// Each record equals the one read from a listing of that entry alone; the records of a long
// listing stay whole after the list that held them is gone.
TEST_F(ListingTest, EveryEntryReadsAsIfItWereAlone) {
    // Each {i} is replaced by the entry's number, so neighbouring records differ. A value carried
    // over from the entry before would then not match the record read alone, while the constant
    // texts still check that every child arrives.
    const std::vector<std::string> children = {
        "<Name>N{i}</Name>", "<resourcename>/FILE/d/N{i}</resourcename>", "<folderid>F{i}</folderid>",
        "<fatherid>P</fatherid>", "<author>a{i}</author>", "<deviceid>d</deviceid>", "<Type>file</Type>",
        "<Size>{i}000</Size>", "<LastModified>Sun, 06 Nov 1994 08:49:37 GMT</LastModified>",
        "<isEmpty>false</isEmpty>", "<isowner>1</isowner>", "<editpermission>2</editpermission>",
        "<timestamp>7841117770{i}</timestamp>", "<fullpath>/d/N{i}</fullpath>", "<ownername>O</ownername>",
        "<creationdate>c</creationdate>", "<owner>u0</owner>", "<authorname>A</authorname>",
        "<offlineflg>3</offlineflg>", "<expiretime>30</expiretime>", "<isReadOnly>N</isReadOnly>",
        "<lockUserId>u5</lockUserId>", "<lockUserName>L</lockUserName>", "<lockStartTime>1</lockStartTime>",
        "<actionType>COPY</actionType>", "<actionFileType>1</actionFileType>",
        "<actionProgress>40</actionProgress>", "<actionSrc>/a</actionSrc>", "<actionDest>/b</actionDest>",
        "<OriginalPath>/o</OriginalPath>", "<PreAuthorname>P</PreAuthorname>", "<PreAuthor>u8</PreAuthor>",
        "<PreModified>m</PreModified>"};
    // The search starts again at the beginning after each replacement. It comes to an end because
    // the digits put in can never form another {i}.
    const auto withNumber = [](std::string text, int i) {
        for (auto at = text.find("{i}"); at != std::string::npos; at = text.find("{i}"))
            text.replace(at, 3, std::to_string(i));
        return text;
    };
    std::vector<std::string> entries;
    // The five shapes take turns, so an entry with every child is followed by one in reverse
    // order, then a sparse one, then an empty one. Whatever the reader keeps between entries, such
    // as a guess at the next child's name or a slot left filled, would show at these changes.
    for (int i = 0; i < 150; ++i) {
        std::string inner;
        switch (i % 5) {
            case 0:  // every child in order
                for (const auto& child : children) inner += withNumber(child, i);
                break;
            // The number in the unknown name comes from i % 3, so it differs between entries of
            // this shape: entry 1 uses unknown1, entry 6 unknown0 and entry 11 unknown2. The
            // reader cannot get by with learning a single name to skip.
            case 1:  // reversed, with unknown children between
                for (auto it = children.rbegin(); it != children.rend(); ++it)
                    inner += "<unknown" + std::to_string(i % 3) + ">x</unknown" + std::to_string(i % 3) + ">" +
                             withNumber(*it, i);
                break;
            case 2:  // a few, one of them twice, and a nested element in a text
                // For entry 2 the name must read "first2", since the second Name is ignored, and
                // the path "/d/x2", since the text inside the nested element is part of the value.
                inner = withNumber("<Type>folder</Type><Name>first{i}</Name><Name>second</Name>"
                                   "<fullpath>/d/<b>x</b>{i}</fullpath>",
                                   i);
                break;
            case 3:  // no children
                break;
            default:  // every second child, in order
                for (std::size_t c = 0; c < children.size(); c += 2) inner += withNumber(children[c], i);
        }
        entries.push_back(entry(inner));
    }
    std::string all;
    for (const auto& e : entries) all += e;
    Read whole = readXml(listing(all), "/FILE/d");
    ASSERT_EQ(whole.result, R::kSuccess);
    ASSERT_EQ(whole.list.size(), entries.size());
    // Pairs each kept record with its entry number, because the number is needed for the expected
    // key once the list is cleared.
    std::vector<std::pair<std::size_t, std::shared_ptr<fileInformation>>> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        // Reading the entry alone gives the reference. The path is the same in both readings, as
        // it takes part in how keys are made.
        const Read alone = readXml(listing(entries[i]), "/FILE/d");
        ASSERT_EQ(alone.list.size(), 1u);
        EXPECT_TRUE(whole.list[i]->compareFileInformation(*alone.list[0]));
        // Keeps entries 0, 40, 80 and 120. All four are multiples of 5 and so have every child,
        // which is why a key can be expected of each of them below.
        if (i % 40 == 0) kept.emplace_back(i, whole.list[i]);
    }
    EXPECT_EQ(whole.list[2]->displayName(), Text("first2"));
    EXPECT_EQ(whole.list[2]->fullPath(), Text("/d/x2"));
    EXPECT_EQ(whole.list[5]->uk(), Text("/FILE/d/N5"));
    // Drops the list's share of the records, leaving only the four in kept. Their texts must still
    // be readable, so a record may not depend on the list, or on neighbours that are gone, for its
    // storage.
    whole.list.clear();
    ASSERT_EQ(kept.size(), 4u);
    for (const auto& [i, record] : kept) EXPECT_EQ(record->uk(), Text("/FILE/d/N" + std::to_string(i)));
}

TEST_F(ListingTest, MissingChildrenKeepTheInitialValues) {
    // Only Name is sent, so everything else has to come from the record's construction.
    const Read r = readXml(listing(entry("<Name>bare</Name>")));
    ASSERT_EQ(r.result, R::kSuccess);
    ASSERT_EQ(r.list.size(), 1u);
    const fileInformation& f = *r.list[0];
    // The expected numbers and flags are taken from a default-constructed record instead of being
    // written out, so this test holds the listing reader to the same initial values whatever they
    // are.
    const fileInformation fresh;
    EXPECT_EQ(f.displayName(), Text("bare"));
    EXPECT_EQ(f.uk(), std::nullopt);
    EXPECT_EQ(f.folderid(), std::nullopt);
    EXPECT_EQ(f.fullPath(), std::nullopt);
    EXPECT_EQ(f.fileSize(), fresh.fileSize());
    EXPECT_EQ(f.fileType(), fresh.fileType());
    EXPECT_EQ(f.offlineflg(), fresh.offlineflg());
    EXPECT_EQ(f.expiretime(), fresh.expiretime());
    EXPECT_EQ(f.canEdit(), fresh.canEdit());
    EXPECT_EQ(f.isReadOnly(), fresh.isReadOnly());
    // A listed record's thumbnail dictionary is made on its first read, empty like a fresh one's.
    const auto thumbnails = r.list[0]->imgThumnails();
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_TRUE(thumbnails->empty());
    // The second read must return the same dictionary as the first. Were one made at every read,
    // an entry a caller put into the first would be lost.
    EXPECT_EQ(r.list[0]->imgThumnails(), thumbnails);
    // An empty child is a present, empty text, not a missing one.
    const Read empty = readXml(listing(entry("<Name></Name><owner/>")));
    ASSERT_EQ(empty.list.size(), 1u);
    EXPECT_EQ(empty.list[0]->displayName(), Text(""));
    EXPECT_EQ(empty.list[0]->owner(), Text(""));
}

// Numbers are read leniently: leading blanks and a sign are accepted, reading stops at the first
// character that is not a digit, and no digits at all give 0. So "  +42kB" is 42 and "big" is 0.
// The type is strict by contrast: only the exact text "folder" makes a folder, and " folder" with
// a blank does not. The reading itself succeeds in each case.
TEST_F(ListingTest, ConversionsOfTypeNumbersAndFlags) {
    struct Case {
        const char* children;
        // Each case brings its own check, since the fields differ in type. The lambdas take auto&,
        // which the function type turns into a reference to a const record.
        std::function<void(const fileInformation&)> check;
    };
    const Case cases[] = {
        {"<Type>folder</Type>", [](auto& f) { EXPECT_EQ(f.fileType(), 1u); }},
        {"<Type>Folder</Type>", [](auto& f) { EXPECT_EQ(f.fileType(), 0u); }},
        {"<Type> folder</Type>", [](auto& f) { EXPECT_EQ(f.fileType(), 0u); }},
        {"<Size>  +42kB</Size>", [](auto& f) { EXPECT_EQ(f.fileSize(), 42u); }},
        {"<Size>big</Size>", [](auto& f) { EXPECT_EQ(f.fileSize(), 0u); }},
        {"<Size>-7</Size>", [](auto& f) { EXPECT_EQ(f.fileSize(), 0u); }},
        {"<isowner>99999999999</isowner>",
         [](auto& f) { EXPECT_EQ(f.canEdit(), std::numeric_limits<std::int32_t>::max()); }},
        {"<editpermission>-3x</editpermission>", [](auto& f) { EXPECT_EQ(f.editpermission(), -3); }},
        {"<offlineflg>x</offlineflg>", [](auto& f) { EXPECT_EQ(f.offlineflg(), 0); }},
        {"<isEmpty>  +007</isEmpty>", [](auto& f) { EXPECT_TRUE(f.isEmpty()); }},
        {"<isEmpty>yes</isEmpty>", [](auto& f) { EXPECT_TRUE(f.isEmpty()); }},
        {"<isEmpty>0</isEmpty>", [](auto& f) { EXPECT_FALSE(f.isEmpty()); }},
        {"<isEmpty>false</isEmpty>", [](auto& f) { EXPECT_FALSE(f.isEmpty()); }},
        {"<isReadOnly>no</isReadOnly>", [](auto& f) { EXPECT_FALSE(f.isReadOnly()); }},
        // Names are case-sensitive, and the first child of a name counts.
        {"<name>x</name><SIZE>9</SIZE>",
         [](auto& f) {
             // Neither child matches: "name" is not "Name" and "SIZE" is not "Size". Both count as
             // unknown children and the fields keep their initial values.
             EXPECT_EQ(f.displayName(), std::nullopt);
             EXPECT_EQ(f.fileSize(), 0u);
         }},
        {"<Name>first</Name><Name>second</Name>", [](auto& f) { EXPECT_EQ(f.displayName(), Text("first")); }},
        // The string value: entities, CDATA and nested markup all count.
        {"<Name>a&amp;b<![CDATA[<c>]]><i>d</i></Name>",
         [](auto& f) { EXPECT_EQ(f.displayName(), Text("a&b<c>d")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.children);
        // Each case gets a listing of its own, so the one record it yields was made from these
        // children and no others.
        const Read r = readXml(listing(entry(c.children)));
        ASSERT_EQ(r.result, R::kSuccess);
        ASSERT_EQ(r.list.size(), 1u);
        c.check(*r.list[0]);
    }
}

// The namespace is compared for the entry element only; its children are matched by local name. An
// answer without a matching entry is a success with an empty list and no error, the same as an
// empty folder, so a caller cannot tell the two apart by the result.
TEST_F(ListingTest, NamespacesDecideWhichEntriesCount) {
    struct Case {
        const char* name;
        std::string xml;
        std::vector<Text> names;
    };
    const Case cases[] = {
        {"default namespace", listing(entry("<Name>a</Name>") + entry("<Name>b</Name>")), {"a", "b"}},
        {"own prefix for the same namespace",
         std::string("<p:ListResult xmlns:p=\"") + kNs +
             "\"><p:Contents><p:Name>a</p:Name></p:Contents></p:ListResult>",
         {"a"}},
        {"entries at any depth, in document order",
         listing("<Group>" + entry("<Name>deep</Name>") + "</Group>" + entry("<Name>top</Name>")),
         {"deep", "top"}},
        {"children read by name whatever their namespace",
         listing(entry("<Name xmlns=\"\">plain</Name>")),
         {"plain"}},
        {"foreign namespace", listing(entry("<Name>a</Name>"), "urn:other"), {}},
        {"no namespace", "<ListResult><Contents><Name>a</Name></Contents></ListResult>", {}},
        {"empty folder", listing(""), {}},
        {"entries of a foreign namespace are skipped",
         listing(entry("<Name>mine</Name>") + "<Contents xmlns=\"urn:other\"><Name>theirs</Name></Contents>"),
         {"mine"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readXml(c.xml);
        EXPECT_EQ(r.result, R::kSuccess);
        // Compares order as well as content: an entry nested in a Group comes before a later one
        // directly under the root, as the document has them.
        EXPECT_EQ(names(r.list), c.names);
        EXPECT_FALSE(r.error);
    }
}

// Two codes are told apart. Input that cannot be parsed, or that is refused while parsing, gives
// kXmlErrorNotWellFormed; a good document read without a configured namespace gives
// kXmlErrorQueryFailed, since there is then nothing to match entries against.
TEST_F(ListingTest, UnreadableAnswersFailWithTheReason) {
    struct Case {
        const char* name;
        std::string xml;
        std::string ns;
        std::int64_t code;
    };
    // The cut-off case ends inside the root's namespace value: the XML declaration and its line
    // break take 39 bytes, the text up to the opening quote 19 more, so 60 bytes leave two
    // characters of the namespace and no closing quote.
    const Case cases[] = {
        {"empty body", "", kNs, Adaptor::kXmlErrorNotWellFormed},
        {"not XML", "Service Unavailable", kNs, Adaptor::kXmlErrorNotWellFormed},
        {"cut off", listing(entry("<Name>a</Name>")).substr(0, 60), kNs, Adaptor::kXmlErrorNotWellFormed},
        {"entity declarations refused",
         "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><ListResult>&e;</ListResult>", kNs,
         Adaptor::kXmlErrorNotWellFormed},
        {"no namespace configured", listing(entry("<Name>a</Name>")), "", Adaptor::kXmlErrorQueryFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r;
        // A record put in before the reading, to show that a failed reading neither clears the
        // list nor replaces what the caller already had in it.
        auto before = std::make_shared<fileInformation>();
        r.list.push_back(before);
        r.result = Adaptor::readFolderListing(bytes(c.xml), c.ns, "/FOLDER", false, r.list, r.error);
        EXPECT_EQ(r.result, R::kFailure);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->domain, Adaptor::kXmlErrorDomain);
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_FALSE(r.error->localizedDescription().empty());
        ASSERT_EQ(r.list.size(), 1u);  // records already in the list stay
        EXPECT_EQ(r.list[0], before);
    }
}

// An answer kept in a file is read piece by piece: runs of text of any length up to the parser's
// bound, cut across the pieces anywhere, read as in memory; a run past it (blank space inside a
// tag, or between two tags, 17 MiB) ends the reading with a reason before the parser holds it all.
TEST_F(ListingTest, AListingFileIsReadPieceByPieceAndARunPastTheBoundIsRefused) {
    std::string inner;
    // Name and blank run change length with every entry (for entry 10, 370 extra letters and 530
    // blanks), so the ends of the pieces fall at many different places: in names, in tags and in
    // the space between entries.
    for (int i = 0; i < 400; ++i) {
        const std::string name = "entry-" + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 9000), 'n');
        inner += entry("<Name>" + name + "</Name><Type>file</Type>") + std::string(static_cast<std::size_t>(i * 53 % 7000), ' ');
    }
    const std::string file = (home_.path() / "listing.xml").string();
    ASSERT_TRUE(ns::FileManager::writeFile(file, bytes(listing(inner)), true));
    Read whole;
    whole.result = Adaptor::readFolderListingFile(file, kNs, "/FOLDER", false, whole.list, whole.error);
    EXPECT_EQ(whole.result, R::kSuccess);
    // The same document read from memory is the reference. Names are compared in full, so a byte
    // lost or doubled at a piece's end would show.
    Read inMemory = readXml(listing(inner), "/FOLDER");
    EXPECT_EQ(names(whole.list), names(inMemory.list));
    EXPECT_EQ(whole.list.size(), 400u);

    // 17 MiB of blanks, placed first inside a tag and then between two entries. The second
    // document is well-formed and its entries are small, so it is the length of the run alone that
    // has it refused.
    const std::string blank(17u << 20, ' ');
    for (const std::string& past : {listing("<Contents" + blank + "/>"), listing(entry("<Name>a</Name>") + blank + entry("<Name>b</Name>"))}) {
        ASSERT_TRUE(ns::FileManager::writeFile(file, bytes(past), true));
        Read refused;
        refused.result = Adaptor::readFolderListingFile(file, kNs, "/FOLDER", false, refused.list, refused.error);
        EXPECT_EQ(refused.result, R::kFailure);
        ASSERT_TRUE(refused.error);
        EXPECT_FALSE(refused.error->localizedDescription().empty());
    }
}

// The parser is fed 64 KiB at a time (after the first 4 bytes, from which it tells the encoding):
// a text, a child's name, an entry's tag cut by a piece's end at any byte read as if whole, from
// memory and from a file. (The parser hands a long text over in pieces of its own as well: a few
// hundred bytes each where it is not ASCII.)
TEST_F(ListingTest, WhatAPieceOfTheFeedCutsIsReadWhole) {
    // 65,540 bytes: the first 4 and then one full piece of 64 KiB. Byte 65,540 is thus the first
    // one of the next piece, and anything lying across that offset reaches the parser in two
    // parts.
    constexpr std::size_t kCut = 4 + 64 * 1024;
    // About 1,030 bytes, mostly of three-byte characters, so a cut at an arbitrary byte can fall
    // inside a character as well as between two.
    std::string longText;
    for (int i = 0; i < 80; ++i) longText += "日本語 " + std::to_string(i) + " ";
    struct Case {
        const char* name;
        std::string tail;  // entries after a first one that fills the bytes up to the cut
        std::string item;  // the part of tail cut at every byte
    };
    const Case cases[] = {
        {"a text", entry("<Name>日本語 split-text</Name><Size>12345</Size>"), "日本語 split-text"},
        {"a long text", entry("<Name>" + longText + "</Name><fullpath>/" + longText + "</fullpath>"),
         longText},
        {"a text of entities and CDATA", entry("<Name>a&amp;b&#x65e5;<![CDATA[<c>]]>d</Name>"),
         "a&amp;b&#x65e5;<![CDATA[<c>]]>d"},
        {"a child's name", entry("<resourcename>/FILE/x</resourcename><Type>folder</Type>"),
         "<resourcename>"},
        {"a child's end", entry("<isConfidential>1</isConfidential>"), "</isConfidential>"},
        {"an entry's tag", entry("<Name>c</Name>"), "<Contents>"},
        {"an entry's end", entry("<Name>c</Name>") + entry("<Name>d</Name>"), "</Contents>"},
    };
    // Head and headEnd enclose the name of a first entry, whose length is chosen below to push the
    // tested item onto the cut. The head repeats what listing() writes because the name has to be
    // left open here.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListResult xmlns=\"" +
                             std::string(kNs) + "\">" + "<Contents><Name>";
    const std::string headEnd = "</Name></Contents>";
    const std::string file = (home_.path() / "cut.xml").string();
    for (const auto& c : cases) {
        // The reference: the tail read as a short document that fits in one piece and is cut
        // nowhere.
        const Read alone = readXml(listing(c.tail), "/FOLDER");
        ASSERT_EQ(alone.result, R::kSuccess);
        ASSERT_FALSE(alone.list.empty());
        const std::size_t itemAt = c.tail.find(c.item);
        ASSERT_NE(itemAt, std::string::npos);
        // Tries the offsets 1 to 16 one by one and then every thirteenth (29, 42 and so on). Short
        // items are cut at each byte, while the long text gets about ninety cuts instead of a
        // thousand.
        for (std::size_t k = 1; k < c.item.size(); k += k < 16 ? 1 : 13) {
            SCOPED_TRACE(std::string(c.name) + ", cut after byte " + std::to_string(k));
            // Makes the item start exactly k bytes before the cut. For "a text" the item is 16
            // bytes into the tail, the head takes 92 bytes and headEnd 18, so k = 1 gives 65540 -
            // 1 - 16 - 92 - 18 = 65413. The subtraction is unsigned: head, tail and item together
            // have to stay well below kCut.
            const std::size_t filler = kCut - k - itemAt - head.size() - headEnd.size();
            const std::string xml = head + std::string(filler, 'f') + headEnd + c.tail + "</ListResult>";
            // Checks the arithmetic itself. If head or tail is changed and the item no longer lies
            // on the cut, the test stops here instead of passing without having cut anything.
            ASSERT_EQ(xml.substr(kCut - k, c.item.size()), c.item);
            Read inMemory = readXml(xml, "/FOLDER");
            ASSERT_TRUE(ns::FileManager::writeFile(file, bytes(xml), true));
            Read fromFile;
            fromFile.result =
                Adaptor::readFolderListingFile(file, kNs, "/FOLDER", false, fromFile.list, fromFile.error);
            for (const Read* r : {&inMemory, &fromFile}) {
                ASSERT_EQ(r->result, R::kSuccess);
                // One record more than the reference has: the filler entry comes first, so record
                // i of the reference is found at i + 1.
                ASSERT_EQ(r->list.size(), alone.list.size() + 1);
                EXPECT_EQ(r->list[0]->displayName()->size(), filler);
                for (std::size_t i = 0; i < alone.list.size(); ++i)
                    EXPECT_TRUE(r->list[i + 1]->compareFileInformation(*alone.list[i]));
            }
        }
    }
}

// A child's text goes into its record piece by piece where it comes after every text set before
// it, and whole at the child's end where it does not: the record is the same either way, at the
// lengths whose length takes one byte more to write, and the texts after it read as they were set.
TEST_F(ListingTest, ATextOfManyPiecesMakesTheSameRecordInOrderOrNot) {
    // 127 and 128, and 16383 and 16384, are the neighbours at which a length written seven bits to
    // a byte grows from one byte to two and from two to three. Length 0 leaves an empty Name,
    // which must read as present and empty.
    for (const std::size_t length : {0u, 1u, 127u, 128u, 129u, 16383u, 16384u}) {
        SCOPED_TRACE(length);
        // libxml2 hands an entity, a CDATA section and the text between them over apart.
        std::string pieces;
        std::string expected;
        // Every step adds exactly one character to the expected text but uses another kind of
        // markup: an entity, a CDATA section, plain text. A length of 4 gives the value "&xy&".
        // The loop therefore ends exactly at the wanted length.
        for (std::size_t i = 0; expected.size() < length; ++i) {
            if (i % 3 == 0) {
                pieces += "&amp;";
                expected += '&';
            } else if (i % 3 == 1) {
                pieces += "<![CDATA[x]]>";
                expected += 'x';
            } else {
                pieces += 'y';
                expected += 'y';
            }
        }
        const std::string name = "<Name>" + pieces + "</Name>";
        const std::string others = "<author>a</author><timestamp>7</timestamp>";
        // The name's slot is the first of the three: first, it comes as it is read; last, whole.
        const Read inOrder = readXml(listing(entry(name + others)));
        const Read outOfOrder = readXml(listing(entry(others + name)));
        for (const Read* r : {&inOrder, &outOfOrder}) {
            ASSERT_EQ(r->result, R::kSuccess);
            ASSERT_EQ(r->list.size(), 1u);
            EXPECT_EQ(r->list[0]->displayName(), Text(expected));
            EXPECT_EQ(r->list[0]->author(), Text("a"));
            EXPECT_EQ(r->list[0]->timestamp(), Text("7"));
        }
        // The comparison of whole records also covers the fields this test does not look at one by
        // one.
        EXPECT_TRUE(inOrder.list[0]->compareFileInformation(*outOfOrder.list[0]));
    }
}

// A child's value is bounded as a text of libxml2's is (10,000,000 bytes), whether it is one text
// or the texts of its descendants together; so is a run of text anywhere. Past the bound the
// listing is refused with a reason.
TEST_F(ListingTest, ATextPastTheBoundIsRefused) {
    constexpr std::size_t kBound = 10000000;
    const std::string atBound(kBound, 'x');
    // 5,000,001 bytes: each half is far inside the bound, but two of them make 10,000,002. The
    // case with two halves is refused only if the reader adds up the texts of one child instead of
    // looking at each text by itself.
    const std::string half(kBound / 2 + 1, 'x');
    struct Case {
        const char* name;
        std::string xml;
        bool read;
    };
    // The same two halves are accepted under an unknown child, because nothing is collected for it
    // and each run alone is short enough. The last case shows the other side: a run between
    // entries counts although it belongs to no child.
    const Case cases[] = {
        {"a child's text at the bound", listing(entry("<Name>" + atBound + "</Name>")), true},
        {"a child's text past it", listing(entry("<Name>" + atBound + "x</Name>")), false},
        {"a child's texts past it together", listing(entry("<Name>" + half + "<b/>" + half + "</Name>")),
         false},
        {"a CDATA section past it", listing(entry("<Name><![CDATA[" + atBound + "x]]></Name>")), false},
        {"texts of a child that does not count",
         listing(entry("<other>" + half + "<b/>" + half + "</other>")), true},
        {"a run of text between entries past it", listing(entry("<Name>a</Name>") + atBound + "x"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readXml(c.xml);
        if (c.read) {
            EXPECT_EQ(r.result, R::kSuccess);
            ASSERT_EQ(r.list.size(), 1u);
            // The case with the unknown child has no Name, so there is no name to compare; its
            // record only has to exist.
            if (c.xml.find("<Name>") != std::string::npos) {
                EXPECT_EQ(r.list[0]->displayName(), Text(atBound));
            }
        } else {
            EXPECT_EQ(r.result, R::kFailure);
            // In the case of the run between entries, a complete entry came before the text that
            // broke the bound. The list is empty all the same: records reach the caller only when
            // the whole answer has been read.
            EXPECT_TRUE(r.list.empty());
            ASSERT_TRUE(r.error);
            EXPECT_EQ(r.error->code, Adaptor::kXmlErrorNotWellFormed);
            EXPECT_EQ(r.error->localizedDescription(), "a text is longer than 10000000 bytes");
        }
    }
}

// A document that declares an entity of any kind is refused before its body is read; a type
// declaration without entities is read.
TEST_F(ListingTest, EntityDeclarationsOfEveryKindAreRefused) {
    // The body never refers to an entity. It is the declaration that leads to the refusal, so a
    // reader that looked only for references would fail here.
    const std::string body =
        "<ListResult xmlns=\"" + std::string(kNs) + "\">" + entry("<Name>a</Name>") + "</ListResult>";
    const std::pair<const char*, std::string> declarations[] = {
        {"general", "<!ENTITY e \"x\">"},
        {"external general", "<!ENTITY e SYSTEM \"file:///etc/hostname\">"},
        {"parameter", "<!ENTITY % p \"x\">"},
        {"external parameter", "<!ENTITY % p SYSTEM \"x.dtd\">"},
        {"unparsed", "<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u.bin\" NDATA n>"},
    };
    for (const auto& [name, declaration] : declarations) {
        SCOPED_TRACE(name);
        const Read r = readXml("<?xml version=\"1.0\"?><!DOCTYPE ListResult [" + declaration + "]>" + body);
        EXPECT_EQ(r.result, R::kFailure);
        EXPECT_TRUE(r.list.empty());
        ASSERT_TRUE(r.error);
        // The code is the one for documents that are not well-formed, although these could be
        // parsed. Callers that want to know the difference have only the description.
        EXPECT_EQ(r.error->code, Adaptor::kXmlErrorNotWellFormed);
        EXPECT_EQ(r.error->localizedDescription(), "document declares entities");
    }
    const Read typed =
        readXml("<?xml version=\"1.0\"?><!DOCTYPE ListResult [<!ELEMENT ListResult ANY>]>" + body);
    EXPECT_EQ(typed.result, R::kSuccess);
    EXPECT_EQ(names(typed.list), (std::vector<Text>{"a"}));
}

// Only a folder of that name is left out: the file called .CHAT. stays, because the type is
// compared as well as the name.
TEST_F(ListingTest, OfflineListingsLeaveOutTheChatFolder) {
    const std::string xml =
        listing(folder(".CHAT.", "C1", "/.CHAT.") + entry("<Name>.CHAT.</Name><Type>file</Type>") +
                folder("Docs", "D1", "/Docs"));
    const Read offline = readXml(xml, "/FOLDER", true);
    EXPECT_EQ(names(offline.list), (std::vector<Text>{".CHAT.", "Docs"}));
    ASSERT_EQ(offline.list.size(), 2u);
    EXPECT_TRUE(offline.list[0]->isFile());
    const Read online = readXml(xml, "/FOLDER", false);
    EXPECT_EQ(names(online.list), (std::vector<Text>{".CHAT.", ".CHAT.", "Docs"}));
}

TEST_F(ListingTest, ConfidentialFoldersAreRememberedAndListedByTheirPath) {
    // The five entries cover both ways into the map and the ways past it: marked 1, named by its
    // id, marked 0, a marked file, and a plain folder.
    const std::string top = listing(
        folder("Secret", "F-77", "/Secret", "<isConfidential>1</isConfidential>") +
        folder("Distro", "X_confidential_distribution", "/Distro") +
        folder("Marked", "M-1", "/Marked", "<isConfidential>0</isConfidential>") +
        entry("<Name>memo.txt</Name><Type>file</Type><folderid>F-9</folderid><fullpath>/memo.txt</fullpath>"
              "<isConfidential>1</isConfidential>") +
        folder("Plain", "P-1", "/Plain"));
    const Read r = readXml(top, "/SHAREFOLDER");
    ASSERT_EQ(r.result, R::kSuccess);
    ASSERT_EQ(r.list.size(), 5u);
    // Every entry with the child carries the option, whatever its value.
    for (std::size_t i : {0u, 2u, 3u}) {
        // The option's value is "1" even for the folder whose child says 0: it records that the
        // child was there, not what it said. To learn whether a folder is confidential, ask the id
        // map.
        ASSERT_TRUE(r.list[i]->option());
        EXPECT_EQ((*r.list[i]->option())["isConfidential"], ns::Value("1"));
    }
    EXPECT_FALSE(r.list[1]->option());
    // Only folders marked 1 or named by a distribution id go into the map.
    EXPECT_EQ(map(Adaptor::kACLFolderKey),
              (ns::Value::Dictionary{{"/Secret", "F-77"}, {"/Distro", "X_confidential_distribution"}}));
    // The look-up removes the /SHAREFOLDER root and searches for the rest, "/Secret", which is the
    // full path the entry was stored under.
    EXPECT_EQ(Adaptor::idWithACLPath(std::string("/SHAREFOLDER/Secret")), Text("F-77"));
    // Not yet a special folder when listed: keys stay as the server sent them.
    EXPECT_EQ(r.list[0]->uk(), std::nullopt);

    // Listing the confidential folder itself: its sub-folders get key paths below the listed one.
    const Read inner = readXml(
        listing(folder("Sub A", "S-1", "/Secret/Sub A", "<resourcename>/SHAREFOLDER/S-1</resourcename>") +
                entry("<Name>x.txt</Name><resourcename>/SHAREFILE/X-1</resourcename>")),
        "/SHAREFOLDER/Secret");
    ASSERT_EQ(inner.list.size(), 2u);
    EXPECT_EQ(inner.list[0]->uk(), Text("/SHAREFOLDER/Secret/Sub A"));
    EXPECT_EQ(inner.list[1]->uk(), Text("/SHAREFILE/X-1"));  // files keep theirs
    // The listed path is percent-decoded before the name is added.
    RestStorageServiceAdaptor::setID(std::string("F-5"), std::string("/Sales Team"));
    const Read encoded = readXml(listing(folder("Q1", "Q-1", "/Sales Team/Q1")), "/SHAREFOLDER/Sales%20Team");
    ASSERT_EQ(encoded.list.size(), 1u);
    EXPECT_EQ(encoded.list[0]->uk(), Text("/SHAREFOLDER/Sales Team/Q1"));
}

// A folder with an empty or missing id is taken for a virtual one and stored under its full path,
// with whichever of owner and ownername were sent. "Real" has an owner too but also an id, so it
// is not stored.
TEST_F(ListingTest, VirtualFoldersRememberTheirOwner) {
    const Read r = readXml(
        listing(folder("Shared by Ann", "", "/Ann", "<owner>u-ann</owner><ownername>Ann</ownername>") +
                entry("<Name>NoId</Name><Type>folder</Type><fullpath>/NoId</fullpath>") +
                folder("Real", "R-1", "/Real", "<owner>u-bob</owner>")),
        "/SHAREFOLDER");
    ASSERT_EQ(r.list.size(), 3u);
    const auto stored = map(Adaptor::kVirtualFolderKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_EQ(stored->at("/Ann"), ns::Value(ns::Value::Dictionary{{"owner", "u-ann"}, {"ownername", "Ann"}}));
    // An empty dictionary is stored on purpose when no owner was sent: the entry's presence is
    // what marks /NoId as virtual.
    EXPECT_EQ(stored->at("/NoId"), ns::Value(ns::Value::Dictionary{}));
    EXPECT_FALSE(map(Adaptor::kACLFolderKey));

    // A listing of the virtual folder names its sub-folders by path.
    const Read inner = readXml(listing(folder("Inbox", "I-1", "/Ann/Inbox")), "/SHAREFOLDER/Ann");
    ASSERT_EQ(inner.list.size(), 1u);
    EXPECT_EQ(inner.list[0]->uk(), Text("/SHAREFOLDER/Ann/Inbox"));
}

// The fields of a record are used for other things here: the user's id goes into displayName, the
// name into ownername and flg into the option. User elements count at any depth, so u2 inside
// Members is found between the other two.
TEST_F(ListingTest, AccessControlListingGivesOneRecordPerUser) {
    const std::string xml = listing(
        "<user><id>u1</id><name>Ann</name><flg>2</flg></user>"
        "<Members><user><id>u2</id><name>Bob</name><flg></flg></user></Members>"
        "<user><id>u3</id></user>");
    const Read r = readXml(xml, "/ACL/Sales");
    ASSERT_EQ(r.result, R::kSuccess);
    ASSERT_EQ(r.list.size(), 3u);
    EXPECT_EQ(names(r.list), (std::vector<Text>{"u1", "u2", "u3"}));
    EXPECT_EQ(r.list[0]->ownername(), Text("Ann"));
    ASSERT_TRUE(r.list[0]->option());
    EXPECT_EQ(*r.list[0]->option(), (fileInformation::OptionDictionary{{"flg", "2"}}));
    ASSERT_TRUE(r.list[1]->option());  // present but empty: a dictionary without "flg"
    EXPECT_TRUE(r.list[1]->option()->empty());
    // Here flg was not sent at all, so there is no option. A caller can tell this apart from the
    // empty flg of u2, which gave an option without an entry.
    EXPECT_FALSE(r.list[2]->option());
    EXPECT_EQ(r.list[2]->ownername(), std::nullopt);
    // Contents of an access-control answer are not records.
    EXPECT_TRUE(readXml(listing(entry("<Name>a</Name>")), "/ACL/Sales").list.empty());
}

// Only direct children are looked at, and the callback does not run when none has the name. "b"
// gives "xy" because the text of nested elements belongs to the value. Neither "missing" nor the
// grandchild "c" adds anything to seen.
TEST_F(ListingTest, ProcessXmlNodeReadsTheFirstChildOfThatName) {
    auto doc = ns::XmlDocument::parse("<r><a>1</a><b><c>x</c>y</b><a>2</a></r>");
    ASSERT_TRUE(doc);
    std::vector<std::string> seen;
    auto collect = [&](const std::string& v) { seen.push_back(v); };
    Adaptor::processXmlNode(doc->root(), "a", collect);
    Adaptor::processXmlNode(doc->root(), "b", collect);
    Adaptor::processXmlNode(doc->root(), "missing", collect);
    Adaptor::processXmlNode(doc->root(), "c", collect);  // not a child of the root
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "xy"}));
}

// ------------------------------------------------------------------------------------------------
// CSV answers

std::string csvRow(int fields, const std::string& name = "n") {
    // 0 editpermission, 1 lastModified, 2 name, 3 size, 4 type, 5 author, 6 authorname,
    // 7 creationdate, 8 fullPath, 9 owner, 10 ownername, 11 timestamp, 12 uk, 13 isEmpty, 14 unread,
    // 15-17 lock, 18-22 action
    const std::vector<std::string> all = {"2",
                                          "Mon, 01 Jan 2024 00:00:00 GMT",
                                          name,
                                          "1234",
                                          "folder",
                                          "u1",
                                          "Author",
                                          "created",
                                          "/p/" + name,
                                          "u0",
                                          "Owner",
                                          "17",
                                          "/SHAREFOLDER/p/" + name,
                                          "1",
                                          "ignored",
                                          "lu",
                                          "Lock User",
                                          "ls",
                                          "COPY",
                                          "50",
                                          "1",
                                          "/src",
                                          "/dst"};
    std::string row;
    // Writes the first columns of the full row. Fewer than 23 give a row that breaks off inside a
    // group, more than 23 are filled up with "extra".
    for (int i = 0; i < fields; ++i) {
        if (i) row += ',';
        const std::string field = i < static_cast<int>(all.size()) ? all[i] : "extra";
        // A field is quoted only if it holds a comma, as the date in column 1 does. Quotes inside
        // a field are not doubled, so a name handed to csvRow must not contain any; CsvConversions
        // writes its row by hand for that reason.
        row += field.find(',') == std::string::npos ? field : "\"" + field + "\"";
    }
    return row + "\r\n";
}

// Reads a row with every known column. Column 14 has no field to check, and the texts of the
// others differ where a mix-up of neighbouring columns is likely, as with 50 for progress and 1
// for the file type.
TEST_F(ListingTest, CsvRowsBecomeRecords) {
    const Read r = readCsv(csvRow(23, "full"));
    ASSERT_EQ(r.result, R::kSuccess);
    ASSERT_EQ(r.list.size(), 1u);
    const fileInformation& f = *r.list[0];
    EXPECT_EQ(f.editpermission(), 2);
    EXPECT_EQ(f.lastModifiedTime(), Text("Mon, 01 Jan 2024 00:00:00 GMT"));
    EXPECT_EQ(f.displayName(), Text("full"));
    EXPECT_EQ(f.fileSize(), 1234u);
    EXPECT_TRUE(f.isFolder());
    EXPECT_EQ(f.author(), Text("u1"));
    EXPECT_EQ(f.authorname(), Text("Author"));
    EXPECT_EQ(f.creationdate(), Text("created"));
    EXPECT_EQ(f.fullPath(), Text("/p/full"));
    EXPECT_EQ(f.owner(), Text("u0"));
    EXPECT_EQ(f.ownername(), Text("Owner"));
    EXPECT_EQ(f.timestamp(), Text("17"));
    EXPECT_EQ(f.uk(), Text("/SHAREFOLDER/p/full"));
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.lockUserId(), Text("lu"));
    EXPECT_EQ(f.lockUserName(), Text("Lock User"));
    EXPECT_EQ(f.lockStartTime(), Text("ls"));
    // Progress (19) comes before the file type (20).
    EXPECT_EQ(f.actionType(), Text("COPY"));
    EXPECT_EQ(f.actionProgress(), Text("50"));
    EXPECT_EQ(f.actionFileType(), Text("1"));
    EXPECT_EQ(f.actionSrc(), Text("/src"));
    EXPECT_EQ(f.actionDest(), Text("/dst"));
}

// The rows end on either side of each group. Columns 15 to 17 are read only from 18 fields on and
// columns 18 to 22 only from 23 on, so 17 fields give no lock at all, not a lock without its start
// time. Columns past the last known one are ignored.
TEST_F(ListingTest, CsvLockAndActionColumnsNeedTheWholeGroup) {
    struct Case {
        int fields;
        bool lock;
        bool action;
    };
    for (const Case c : {Case{15, false, false}, Case{17, false, false}, Case{18, true, false},
                         Case{22, true, false}, Case{23, true, true}, Case{25, true, true}}) {
        SCOPED_TRACE(c.fields);
        const Read r = readCsv(csvRow(c.fields));
        ASSERT_EQ(r.result, R::kSuccess);
        ASSERT_EQ(r.list.size(), 1u);
        const fileInformation& f = *r.list[0];
        EXPECT_EQ(f.lockUserId().has_value(), c.lock);
        EXPECT_EQ(f.lockUserName().has_value(), c.lock);
        EXPECT_EQ(f.lockStartTime().has_value(), c.lock);
        EXPECT_EQ(f.actionType().has_value(), c.action);
        EXPECT_EQ(f.actionProgress().has_value(), c.action);
        EXPECT_EQ(f.actionFileType().has_value(), c.action);
        EXPECT_EQ(f.actionSrc().has_value(), c.action);
        EXPECT_EQ(f.actionDest().has_value(), c.action);
    }
}

TEST_F(ListingTest, CsvConversions) {
    // Quoted fields with commas, quotes and line breaks; "Folder" and "true" are not the exact
    // texts; an unreadable size is 0.
    const std::string row = "x,t,\"a, \"\"quoted\"\"\nname\",9z,Folder,u,\"N, A\",c,/p,o,on,1,/k,true,-\r\n";
    // The row has exactly 15 fields, the shortest that csvRow's tests read as a record. Its size
    // "9z" is read up to the first character that is not a digit and gives 9.
    const Read r = readCsv(row);
    ASSERT_EQ(r.result, R::kSuccess);
    ASSERT_EQ(r.list.size(), 1u);
    EXPECT_EQ(r.list[0]->displayName(), Text("a, \"quoted\"\nname"));
    EXPECT_EQ(r.list[0]->authorname(), Text("N, A"));
    EXPECT_EQ(r.list[0]->editpermission(), 0);
    EXPECT_EQ(r.list[0]->fileSize(), 9u);
    EXPECT_TRUE(r.list[0]->isFile());
    // The flag is stricter here than in XML: "true" in this column does not count as empty, while
    // the same text in an isEmpty child does.
    EXPECT_FALSE(r.list[0]->isEmpty());
}

// Two kinds of failure behave differently. A row with too few columns stops the reading without an
// error, and the records before it stay. Malformed CSV or bad encoding gives an error from
// CsvReader and no records at all, even for good rows that came earlier.
TEST_F(ListingTest, CsvRowRulesAndFailures) {
    struct Case {
        const char* name;
        std::string csv;
        std::int64_t result;
        std::vector<Text> names;
        std::optional<std::int64_t> errorCode;
    };
    // Rows of 0 or 1 field are passed over, but a row of 2 is already a broken record and ends the
    // reading. In the case with 10 fields, row "d" is complete and must still not appear, because
    // nothing is read after the failure.
    const Case cases[] = {
        {"empty answer", "", R::kSuccess, {}, std::nullopt},
        {"short rows of 0 or 1 field are skipped",
         "\r\n" + csvRow(15, "a") + "lonely\r\n\r\n" + csvRow(15, "b"),
         R::kSuccess,
         {"a", "b"},
         std::nullopt},
        {"a row of 10 fields ends the reading",
         csvRow(15, "a") + csvRow(16, "b") + csvRow(10, "c") + csvRow(15, "d"),
         R::kFailure,
         {"a", "b"},
         std::nullopt},
        {"a row of 2 fields ends the reading", csvRow(15, "a") + "x,y\r\n", R::kFailure, {"a"}, std::nullopt},
        {"malformed CSV: nothing is appended",
         csvRow(15, "a") + "x,\"unclosed\r\n",
         R::kFailure,
         {},
         CsvReader::kErrorUnterminatedQuote},
        {"not UTF-8", csvRow(15, "\xff\xfe"), R::kFailure, {}, CsvReader::kErrorInvalidEncoding},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = readCsv(c.csv);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(names(r.list), c.names);
        // Asserted before the code is looked at, because the next lines dereference the error only
        // when one is expected.
        ASSERT_EQ(r.error.has_value(), c.errorCode.has_value());
        if (c.errorCode) {
            EXPECT_EQ(r.error->domain, CsvReader::kErrorDomain);
            EXPECT_EQ(r.error->code, *c.errorCode);
        }
    }
}

// ------------------------------------------------------------------------------------------------
// The id maps

TEST_F(ListingTest, AclMapLookUpsUseThePartBelowTheSharedRoot) {
    // The second call for /Sales replaces the first. A call that lacks either the id or the path
    // stores nothing, so the map must hold exactly two entries.
    Adaptor::setID(std::string("F1"), std::string("/Sales"));
    Adaptor::setID(std::string("F2"), std::string("/日本 チーム"));
    Adaptor::setID(std::string("F3"), std::string("/Sales"));  // replaces
    Adaptor::setID(std::nullopt, std::string("/Nothing"));     // ignored
    Adaptor::setID(std::string("F4"), std::nullopt);           // ignored
    EXPECT_EQ(map(Adaptor::kACLFolderKey), (ns::Value::Dictionary{{"/Sales", "F3"}, {"/日本 チーム", "F2"}}));

    // Paths are percent-decoded before the look-up; one with a broken escape such as %ZZ finds
    // nothing. Only the /SHAREFOLDER root is accepted, so the file root gives nothing even with a
    // known name, unlike in the virtual map below.
    const std::pair<Text, Text> cases[] = {
        {"/SHAREFOLDER/Sales", "F3"},
        {"/SHAREFOLDER/%E6%97%A5%E6%9C%AC%20%E3%83%81%E3%83%BC%E3%83%A0", "F2"},
        {"/SHAREFOLDER/Sales/Sub", std::nullopt},  // exact folders only
        {"/SHAREFILE/Sales", std::nullopt},
        {"/FOLDER/Sales", std::nullopt},
        {"/SHAREFOLDER/%ZZ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [path, id] : cases) {
        SCOPED_TRACE(path.value_or("(null)"));
        EXPECT_EQ(Adaptor::idWithACLPath(path), id);
    }
}

TEST_F(ListingTest, VirtualMapLookUpsForFoldersAndFiles) {
    const ns::Value::Dictionary ann{{"owner", "u-ann"}, {"ownername", "Ann"}};
    // Stored with a plain blank. The look-ups below reach it with the blank either encoded or
    // written out.
    Adaptor::setUserID(ann, std::string("/Ann Box"));
    using Owner = std::optional<ns::Value::Dictionary>;
    // For a file path the last component is removed first: /SHAREFILE/Ann%20Box/report.pdf asks
    // for "/Ann Box". That is why /SHAREFILE/Ann%20Box finds nothing, since "Ann Box" is then
    // taken for the file's name, and why a path below the folder under /SHAREFOLDER finds nothing
    // either.
    const std::pair<Text, Owner> cases[] = {
        {"/SHAREFOLDER/Ann%20Box", ann},          {"/SHAREFOLDER/Ann Box", ann},
        {"/SHAREFILE/Ann%20Box/report.pdf", ann},  // the folder that holds the file
        {"/SHAREFILE/Ann%20Box", std::nullopt},   {"/SHAREFOLDER/Ann%20Box/report.pdf", std::nullopt},
        {"/FOLDER/Ann%20Box", std::nullopt},      {"/FILE/Ann%20Box/report.pdf", std::nullopt},
    };
    for (const auto& [path, owner] : cases) {
        SCOPED_TRACE(*path);
        EXPECT_EQ(Adaptor::userIDWithVirtualPath(path), owner);
    }
}

TEST_F(ListingTest, MapsPersistAndAreClearedTogether) {
    Adaptor::setID(std::string("F1"), std::string("/A"));
    Adaptor::setUserID({{"owner", "u"}}, std::string("/V"));
    // Written through to the file: a fresh user-defaults object reads them back.
    ns::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(Adaptor::idWithACLPath(std::string("/SHAREFOLDER/A")), Text("F1"));
    EXPECT_TRUE(Adaptor::userIDWithVirtualPath(std::string("/SHAREFOLDER/V")));

    // One call clears both maps. The reset that follows makes the checks read the stored state, so
    // clearing only what is held in memory would not be enough.
    Adaptor::clearACLInfo();
    ns::UserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(map(Adaptor::kACLFolderKey));
    EXPECT_FALSE(map(Adaptor::kVirtualFolderKey));
    EXPECT_EQ(Adaptor::idWithACLPath(std::string("/SHAREFOLDER/A")), std::nullopt);
}

TEST_F(ListingTest, ConcurrentMapWritesLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the threads are
        // running.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                // Every path is different, and each thread writes to both maps in turn, 5 entries
                // to each. If a change were made by reading the stored record, adding to it and
                // writing it back without a lock around all three steps, one thread would
                // overwrite another's entry.
                if (i % 2) {
                    Adaptor::setID(std::string("id"), path);
                } else {
                    Adaptor::setUserID({{"owner", "u"}}, path);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto acl = map(Adaptor::kACLFolderKey);
    const auto virt = map(Adaptor::kVirtualFolderKey);
    ASSERT_TRUE(acl);
    ASSERT_TRUE(virt);
    // 4 threads of 10 writes make 40 entries, 20 in each map. Only the sum is checked; any lost
    // write makes it smaller.
    EXPECT_EQ(acl->size() + virt->size(), static_cast<std::size_t>(kThreads * kEach));
}

// ------------------------------------------------------------------------------------------------
// The fetch loop of ls and search

// An adaptor whose ranged GET answers from a script: each call takes the next result (the last
// one repeats) and, for 1, appends the body.
class ScriptedAdaptor : public RestStorageServiceAdaptor {
public:
    // The arguments of one fetch that the tests look at. The option is kept as a shared pointer,
    // so it shows the dictionary the fetch was given, and the date only as present or not.
    struct Call {
        Text path;
        Text applicationType;
        std::uint64_t start;
        std::uint64_t length;
        OptionsPtr option;
        bool hadDate;
    };

    explicit ScriptedAdaptor(std::shared_ptr<StorageServiceConfig> config)
        : RestStorageServiceAdaptor(std::move(config)) {}

    // Replaces what is left of an earlier script but does not forget the calls made so far. A test
    // that counts fetches from zero needs a new adaptor.
    void script(std::vector<std::int64_t> results, std::string body) {
        std::lock_guard lock(mutex_);
        results_.assign(results.begin(), results.end());
        body_ = std::move(body);
    }
    // Returns a copy made under the lock, so it can be looked through without holding the mutex.
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // Stands in for the network below ls and search, so their own code runs unchanged. It locks
    // because ls may be running on another thread than the one that reads calls().
    std::int64_t get(const Text& path, const DataPtr& dataMemory, const Text& applicationType,
                     std::uint64_t startPosition, std::uint64_t dataLength, const ProgressReceiver&,
                     std::int64_t, std::int64_t, const OptionsPtr& option,
                     const std::optional<ns::Date>& lastGetDate) override {
        std::lock_guard lock(mutex_);
        calls_.push_back({path, applicationType, startPosition, dataLength, option, lastGetDate.has_value()});
        // A script that was never set answers with a failure, and its last result is never
        // removed. One kFailure therefore serves all ten attempts of a retry loop.
        const std::int64_t r = results_.empty() ? R::kFailure : results_.front();
        if (results_.size() > 1) results_.pop_front();
        // The body is added only on success, as a failed fetch brings no listing, and only if the
        // caller gave a buffer to put it in.
        if (r == R::kSuccess && dataMemory) dataMemory->insert(dataMemory->end(), body_.begin(), body_.end());
        return r;
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::int64_t> results_;
    std::string body_;
    std::vector<Call> calls_;
};

class ListingFetchTest : public ListingTest {
protected:
    // The base class goes first, as it sets up the home and preferences. Clock and reachability
    // are replaced before the adaptor exists, so nothing it does can wait in real time or ask the
    // machine's network.
    void SetUp() override {
        ListingTest::SetUp();
        clock_ = std::make_shared<ns::ManualClock>();
        scoped_ = std::make_unique<ns::ScopedClock>(clock_);
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        auto config = std::make_shared<StorageServiceConfig>();
        // This limit is what ls asks for as the length of its fetch: the first test expects
        // 1048576 in the recorded call.
        config->setMaxDownloadSize(1048576);
        adaptor_ = std::make_shared<ScriptedAdaptor>(config);
    }
    // The adaptor goes first, while the manual clock, the reachability override and the test's
    // home are still in place. The base class takes the home away last.
    void TearDown() override {
        adaptor_.reset();
        ns::net::Reachability::setOverride(std::nullopt);
        scoped_.reset();
        ListingTest::TearDown();
    }

    // A listing in the namespace of the brand settings, which ls reads.
    static std::string brandListing(const std::string& inner) {
        const std::string ns = BrandSettings::shared()->protocolNamespace();
        // An empty namespace would make every reading fail with kXmlErrorQueryFailed, so it is
        // checked here, where the cause is plain to see.
        EXPECT_FALSE(ns.empty());
        return listing(inner, ns);
    }

    // Passed to ls, these keys make it try again after a failure; without options it fetches once.
    // Search is not changed by them.
    static Adaptor::OptionsPtr offlineOption() {
        return std::make_shared<Adaptor::Options>(
            Adaptor::Options{{"isOfflineGet", "1"}, {"isRealTime", "1"}});
    }

    // Runs ls on a thread that is not the main thread.
    std::int64_t lsInBackground(const std::string& path, const Adaptor::FileInfoListPtr& list,
                                const Adaptor::OptionsPtr& option) {
        std::int64_t result = -1;
        // The thread is joined within the same statement, so the references it captured stay valid
        // and the result is complete when it is returned. The loop pauses between attempts only
        // off the main thread, which is why the tests need this way in.
        std::thread([&] { result = adaptor_->ls(path, list, option); }).join();
        return result;
    }

    std::shared_ptr<ns::ManualClock> clock_;
    std::unique_ptr<ns::ScopedClock> scoped_;
    std::shared_ptr<ScriptedAdaptor> adaptor_;
};

TEST_F(ListingFetchTest, ListingFetchesTheFolderOnceAndReadsIt) {
    adaptor_->script({R::kSuccess}, brandListing(entry("<Name>a</Name>")));
    auto list = std::make_shared<List>();
    auto option = std::make_shared<Adaptor::Options>(Adaptor::Options{{"isRealTime", "1"}});
    EXPECT_EQ(adaptor_->ls(std::string("/FOLDER/docs"), list, option), R::kSuccess);
    EXPECT_EQ(names(*list), (std::vector<Text>{"a"}));
    const auto calls = adaptor_->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, Text("/FOLDER/docs"));
    EXPECT_EQ(calls[0].applicationType, Text("folder"));
    EXPECT_EQ(calls[0].start, 0u);
    // The maximum download size of the configuration set in SetUp; the listing is asked for from
    // byte 0 in one request.
    EXPECT_EQ(calls[0].length, 1048576u);
    // The caller's keys are passed on for the fetch's own use, with the file the answer goes to.
    ASSERT_TRUE(calls[0].option);
    EXPECT_EQ(calls[0].option->at("isRealTime"), "1");
    EXPECT_EQ(calls[0].option->count(Adaptor::kListingBodyFileOption), 1u);
    EXPECT_FALSE(calls[0].hadDate);
}

TEST_F(ListingFetchTest, RetryBudget) {
    struct Case {
        const char* name;
        bool offline;
        bool mainThread;
        bool reachable;
        std::vector<std::int64_t> script;
        std::int64_t result;
        std::size_t fetches;
        double slept;
    };
    // Ten attempts have nine pauses between them, hence 9 * 15 = 135 seconds, and success at the
    // third attempt has two, 30 seconds. Cancelled, not found, unauthorized and server error end
    // the loop at once; failure, timeout, no connection and unreachable are tried again. With the
    // network gone in the background there is one fetch and no pause.
    const Case cases[] = {
        {"online listing: one attempt", false, true, true, {R::kFailure}, R::kFailure, 1, 0},
        {"online listing off the main thread: one attempt",
         false,
         false,
         true,
         {R::kTimedOut},
         R::kTimedOut,
         1,
         0},
        {"offline on the main thread: ten in a row", true, true, true, {R::kFailure}, R::kFailure, 10, 0},
        {"offline in the background: 15 s apart",
         true,
         false,
         true,
         {R::kTimedOut},
         R::kTimedOut,
         10,
         9 * 15.0},
        {"offline in the background, network gone: no pause",
         true,
         false,
         false,
         {R::kFailure},
         R::kFailure,
         1,
         0},
        {"a later attempt succeeds",
         true,
         false,
         true,
         {R::kFailure, R::kNoServerConnection, R::kSuccess},
         R::kSuccess,
         3,
         2 * 15.0},
        {"cancelled is final", true, true, true, {R::kCancelled}, R::kCancelled, 1, 0},
        {"not found is final", true, false, true, {R::kFailure, R::kNotFound}, R::kNotFound, 2, 15.0},
        {"unauthorized is final", true, true, true, {R::kNotAuthorized}, R::kNotAuthorized, 1, 0},
        {"server error is final", true, false, true, {R::kServerError}, R::kServerError, 1, 0},
        {"unreachable from the engine is retried",
         true,
         true,
         true,
         {R::kNetworkUnreachable},
         R::kNetworkUnreachable,
         10,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new adaptor for each case starts with an empty record of calls, so the number of
        // fetches belongs to this case alone. The configuration is taken over from the old one.
        adaptor_ = std::make_shared<ScriptedAdaptor>(adaptor_->config());
        adaptor_->script(c.script, brandListing(entry("<Name>ok</Name>")));
        ns::net::Reachability::setOverride(c.reachable ? ns::net::Reachability::ReachableViaWiFi
                                                       : ns::net::Reachability::NotReachable);
        // The clock is shared by all cases and its total only grows, so each case is measured by
        // the difference.
        const double sleptBefore = clock_->totalSlept();
        auto list = std::make_shared<List>();
        const auto option = c.offline ? offlineOption() : nullptr;
        const std::int64_t r = c.mainThread ? adaptor_->ls(std::string("/FOLDER"), list, option)
                                            : lsInBackground("/FOLDER", list, option);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(adaptor_->calls().size(), c.fetches);
        EXPECT_DOUBLE_EQ(clock_->totalSlept() - sleptBefore, c.slept);
        // After success the list holds exactly the one scripted entry, however many failed
        // attempts came before it.
        EXPECT_EQ(list->size(), c.result == R::kSuccess ? 1u : 0u);
    }
}

// A manual clock that runs a hook at each sleep (before time moves on).
class HookedClock final : public ns::Clock {
public:
    explicit HookedClock(std::function<void(double)> onSleep) : onSleep_(std::move(onSleep)) {}
    double now() const override { return inner_.now(); }
    // The hook runs before time moves on, so a change it makes, such as cutting the network, is
    // already in effect when the sleeper wakes up.
    void sleepFor(double seconds) override {
        onSleep_(seconds);
        inner_.sleepFor(seconds);
    }
    bool waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, double deadline,
                   const std::function<bool()>& pred) override {
        return inner_.waitUntil(cv, lock, deadline, pred);
    }

private:
    ns::ManualClock inner_;
    std::function<void(double)> onSleep_;
};

TEST_F(ListingFetchTest, BackgroundRetryEndsWhenTheNetworkGoesDuringThePause) {
    // Declared before the clock that captures it by reference, and so destroyed after it.
    std::vector<double> sleeps;
    ns::ScopedClock hooked(std::make_shared<HookedClock>([&](double seconds) {
        sleeps.push_back(seconds);
        // The network goes during the first sleep. The loop has to notice when it wakes up,
        // without another fetch.
        ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    }));
    adaptor_->script({R::kTimedOut}, "");
    auto list = std::make_shared<List>();
    EXPECT_EQ(lsInBackground("/FOLDER", list, offlineOption()), R::kTimedOut);
    EXPECT_EQ(adaptor_->calls().size(), 1u);
    // The 15 seconds between attempts are slept in parts, the first of them 5 seconds long. Here
    // that part is the only one: reachability is looked at again before the pause is over, and the
    // result of the first fetch is returned.
    EXPECT_EQ(sleeps, std::vector<double>{5.0});
}

TEST_F(ListingFetchTest, ReadersFollowThePathAndSetTheDetailError) {
    auto list = std::make_shared<List>();
    // The chat-room list is CSV.
    adaptor_->script({R::kSuccess}, csvRow(15, "room"));
    EXPECT_EQ(adaptor_->ls(std::string("/CHATROOMLIST"), list, nullptr), R::kSuccess);
    EXPECT_EQ(names(*list), (std::vector<Text>{"room"}));

    // An unreadable listing: 2 and the parser's error as the detail error.
    list->clear();
    // The fetch succeeds but the root element is never closed. The failure of ls therefore comes
    // from the reader, and the detail error is where the caller finds the reason.
    adaptor_->script({R::kSuccess}, "<ListResult>");
    EXPECT_EQ(adaptor_->ls(std::string("/FOLDER"), list, nullptr), R::kFailure);
    ASSERT_TRUE(adaptor_->storageDetailErr());
    EXPECT_EQ(adaptor_->storageDetailErr()->domain, Adaptor::kXmlErrorDomain);

    // A null list still reads the answer (the maps are kept up to date).
    adaptor_->script({R::kSuccess}, brandListing(folder("V", "", "/V")));
    EXPECT_EQ(adaptor_->ls(std::string("/SHAREFOLDER"), nullptr, nullptr), R::kSuccess);
    EXPECT_TRUE(Adaptor::userIDWithVirtualPath(std::string("/SHAREFOLDER/V")));
}

// ------------------------------------------------------------------------------------------------
// The answers' budget

// An answer of each kind past a bound, after a folder entry whose id-map change would be kept: the
// reading stops there with the listing's error, the list is as it was, the id maps are untouched,
// no slab of records is left, and the heap held at the peak (as the sanitizer's allocator counts it)
// stays near the budget whatever the answer's size.
TEST_F(ListingTest, AnswersPastTheBudgetAreRefusedWholeAndKeepNothing) {
    constexpr std::int64_t kRecordBudget = 1 << 20;
    Adaptor::setMaxListingRecordBytes(kRecordBudget);
    // A destructor puts the budget back, so it also happens when an ASSERT leaves the test early.
    // Otherwise the small budget would stay set for every test that runs after this one.
    struct RestoreBudget {
        ~RestoreBudget() { Adaptor::setMaxListingRecordBytes(0); }
    } restore;
    // A folder with an empty id would be stored in the virtual map if the listing were accepted.
    // It comes first in every answer, so a reader that stored entries as it met them would leave a
    // trace.
    const std::string before = folder("Shared", "", "/Shared");
    std::string empties;
    // 40,000 entries of 11 bytes are only 440,000 bytes of text, less than the budget of
    // 1,048,576. They are refused because the budget counts the records made: it would allow
    // barely 26 bytes for each.
    for (int i = 0; i < 40000; ++i) empties += "<Contents/>";
    std::string bigTexts;
    // 1,800,000 bytes of names in three entries. Each is far below the bound for a single text, so
    // only their sum passes the budget.
    for (int i = 0; i < 3; ++i) bigTexts += entry("<Name>" + std::string(600000, 'n') + "</Name>");
    std::string deep;
    // 60 nested elements, more than the 48 allowed even before the elements around them are
    // counted.
    for (int i = 0; i < 60; ++i) deep += "<x>";
    for (int i = 0; i < 60; ++i) deep += "</x>";
    std::string attributes = "<Contents";
    // The tag comes to about 989,000 bytes, still below the bound of 1,048,576 bytes for a tag. It
    // is the number of attributes, 100,000 against 256, that has it refused; the last case tests
    // the length with a single attribute.
    for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    attributes += "/>";
    const char* const kRecordsRefusal = "the listing makes more records than its reader may hold";
    struct Case {
        const char* what;
        std::string inner;
        const char* refusal;
    };
    const Case cases[] = {
        {"empty entries past the record budget", empties, kRecordsRefusal},
        {"entries' texts past the record budget", bigTexts, kRecordsRefusal},
        {"nesting past the depth", entry("<Name>" + deep + "</Name>"), "the answer nests elements deeper than 48"},
        {"one tag of 100,000 attributes", attributes, "a tag of the answer has more than 256 attributes"},
        {"one tag past its bytes", "<Contents a=\"" + std::string(3 << 20, 'v') + "\"/>",
         "a tag of the answer is longer than 1048576 bytes"},
    };
    const std::string file = home_.str() + "/listing.xml";
    for (const Case& c : cases) {
        const std::string xml = listing(before + c.inner);
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (fromFile ? " (file)" : " (memory)"));
            if (fromFile) {
                ASSERT_TRUE(ns::FileManager::writeFile(file, xml, true));
            }
            // One record of the caller's own is in the list, so its size has to be 1 again after
            // the refusal: nothing added, nothing removed.
            List list{std::make_shared<fileInformation>()};
            std::optional<ns::Error> error;
            testsupport::LiveBytesPeak peak;
            // Both ways of reading must stop with the same error, for the bounds belong to the
            // reading and not to where the bytes come from.
            const std::int64_t result =
                fromFile ? Adaptor::readFolderListingFile(file, kNs, "/SHAREFOLDER", false, list, error)
                         : Adaptor::readFolderListing(bytes(xml), kNs, "/SHAREFOLDER", false, list, error);
            EXPECT_EQ(result, R::kFailure);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, Adaptor::kXmlErrorDomain);
            EXPECT_EQ(error->code, Adaptor::kXmlErrorNotWellFormed);
            EXPECT_EQ(error->localizedDescription(), c.refusal);
            EXPECT_EQ(list.size(), 1u);
            EXPECT_FALSE(map(Adaptor::kVirtualFolderKey));
            EXPECT_EQ(liveListingBlocks(), 0u);
            if (peak.available()) {
                EXPECT_LT(peak.bytes(), std::size_t{8} << 20);
            }
        }
    }
    // Within the budget the same entries are read.
    const Read within = readXml(listing(before + empties.substr(0, 11 * 100)), "/SHAREFOLDER");
    EXPECT_EQ(within.result, R::kSuccess);
    EXPECT_EQ(within.list.size(), 101u);
    EXPECT_TRUE(map(Adaptor::kVirtualFolderKey));
}

// The id maps live in a record of their own, written once per listing: a folder entry with a path of
// 9 MB leaves the preferences as they were (a setting written before is read by a new object), and
// 2,000 folders without an id are one write of the record, none of the preferences.
TEST_F(ListingTest, IdMapsAreARecordOfTheirOwnWrittenOncePerListing) {
    auto preferences = ns::UserDefaults::standardUserDefaults();
    // The value comes first and the key second: "setting" is stored under "kept", which is how it
    // is read back below.
    ASSERT_TRUE(preferences->setString("setting", "kept"));
    ASSERT_TRUE(preferences->synchronize());
    const std::string preferencesFile = preferences->filePath();
    // The size of the preferences file before any listing. It is compared again after each of the
    // first two, since a map written there would make the file grow.
    const auto preferencesBytes = ns::FileManager::fileSize(preferencesFile);

    // The path is below the 10,000,000 bytes allowed for a text, so the listing itself is read and
    // gives its record. Only the map refuses the entry.
    const Read huge = readXml(listing(folder("Huge", "", "/" + std::string(9000000, 'p'))), "/SHAREFOLDER");
    ASSERT_EQ(huge.result, R::kSuccess);
    EXPECT_EQ(huge.list.size(), 1u);
    EXPECT_FALSE(map(Adaptor::kVirtualFolderKey));  // a path past the bound is not kept
    ns::UserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(ns::UserDefaults(ns::UserDefaults::applicationDomain()).stringForKey("kept"), Text("setting"));
    EXPECT_EQ(ns::FileManager::fileSize(preferencesFile), preferencesBytes);

    std::string folders;
    for (int i = 0; i < 2000; ++i) folders += folder("F" + std::to_string(i), "", "/Box " + std::to_string(i));
    // The counter is read just before the listing and compared by difference, since opening the
    // record or earlier tests may already have written.
    const std::size_t writes = SharedFolderIdMaps::writes();
    const Read many = readXml(listing(folders), "/SHAREFOLDER");
    ASSERT_EQ(many.result, R::kSuccess);
    EXPECT_EQ(SharedFolderIdMaps::writes(), writes + 1);
    const auto owners = map(Adaptor::kVirtualFolderKey);
    ASSERT_TRUE(owners);
    EXPECT_EQ(owners->size(), 2000u);
    EXPECT_EQ(ns::FileManager::fileSize(preferencesFile), preferencesBytes);
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults()->dictionaryForKey(Adaptor::kVirtualFolderKey));

    // Past the record's bound the latest listing's entries replace the rest.
    std::string longPaths;
    // 600 paths of a little over 2,000 bytes each, about 1.2 MB in all, more than the record
    // holds. Even this one listing does not fit whole.
    for (int i = 0; i < 600; ++i)
        longPaths += folder("L" + std::to_string(i), "", "/" + std::string(2000, 'l') + std::to_string(i));
    ASSERT_EQ(readXml(listing(longPaths), "/SHAREFOLDER").result, R::kSuccess);
    const auto replaced = map(Adaptor::kVirtualFolderKey);
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(replaced->count("/Box 1"));
    // More than 400 of the 600 new entries must be kept, so going past the bound may not empty the
    // map, and fewer than 600, so the bound must have taken effect. The earlier /Box entries have
    // all made way for them.
    EXPECT_GT(replaced->size(), 400u);
    EXPECT_LT(replaced->size(), 600u);
    const auto recordBytes =
        ns::FileManager::fileSize(ns::UserDefaults::preferencesDirectory() + "/" +
                                  ns::UserDefaults::applicationDomain() + SharedFolderIdMaps::kDomainSuffix + ".plist");
    ASSERT_TRUE(recordBytes);
    // The file on disk may be larger than kMaxBytes, but it has to stay below twice that.
    EXPECT_LT(*recordBytes, 2 * SharedFolderIdMaps::kMaxBytes);
}

// Maps an earlier version kept in the preferences move into the record when it is first opened.
TEST_F(ListingTest, IdMapsOfThePreferencesMoveIntoTheirRecord) {
    auto preferences = ns::UserDefaults::standardUserDefaults();
    // As with setString, the value comes before the key. Both maps are written straight into the
    // preferences, without going through SharedFolderIdMaps, and saved before any look-up.
    ASSERT_TRUE(preferences->setObject(ns::Value(ns::Value::Dictionary{{"/Secret", ns::Value("F-1")}}),
                                       Adaptor::kACLFolderKey));
    ASSERT_TRUE(preferences->setObject(
        ns::Value(ns::Value::Dictionary{{"/V", ns::Value(ns::Value::Dictionary{{"owner", ns::Value("u")}})}}),
        Adaptor::kVirtualFolderKey));
    ASSERT_TRUE(preferences->synchronize());
    // This first look-up opens the record and thereby moves both maps. It must already find the
    // old entry, so the move has to be finished before the search.
    EXPECT_EQ(Adaptor::idWithACLPath(std::string("/SHAREFOLDER/Secret")), Text("F-1"));
    EXPECT_TRUE(Adaptor::userIDWithVirtualPath(std::string("/SHAREFOLDER/V")));
    // The entries are moved, not copied: the keys are gone from the preferences object in use.
    // After the reset below a newly made object must not find them either, so the removal was
    // saved too.
    EXPECT_FALSE(preferences->dictionaryForKey(Adaptor::kACLFolderKey));
    EXPECT_FALSE(preferences->dictionaryForKey(Adaptor::kVirtualFolderKey));
    ns::UserDefaults::resetStandardUserDefaults();
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults()->dictionaryForKey(Adaptor::kACLFolderKey));
}

TEST_F(ListingFetchTest, SearchFetchesOnceAndReadsCsv) {
    auto list = std::make_shared<List>();
    adaptor_->script({R::kSuccess}, csvRow(15, "a") + csvRow(15, "b"));
    // The query is passed on to the fetch exactly as given, with its percent escapes; the recorded
    // path is compared with the same text.
    const std::string query = "/SEARCH/docs?filename=%E8%B3%87";
    EXPECT_EQ(adaptor_->search(query, list, nullptr), R::kSuccess);
    EXPECT_EQ(names(*list), (std::vector<Text>{"a", "b"}));
    ASSERT_EQ(adaptor_->calls().size(), 1u);
    EXPECT_EQ(adaptor_->calls()[0].path, Text(query));
    EXPECT_EQ(adaptor_->calls()[0].applicationType, Text("folder"));

    // Failures are answered as fetched, never retried, even for the offline engine.
    list->clear();
    // A new adaptor, so that the single fetch of the first search is not counted again.
    adaptor_ = std::make_shared<ScriptedAdaptor>(adaptor_->config());
    // A second attempt would succeed and bring "late". The empty list and the count of one fetch
    // show that there was none, although the option is the one that makes ls retry.
    adaptor_->script({R::kFailure, R::kSuccess}, csvRow(15, "late"));
    EXPECT_EQ(adaptor_->search(query, list, offlineOption()), R::kFailure);
    EXPECT_EQ(adaptor_->calls().size(), 1u);
    EXPECT_TRUE(list->empty());

    // Malformed CSV: 2 with the reader's error.
    adaptor_->script({R::kSuccess}, "\"open");
    EXPECT_EQ(adaptor_->search(query, list, nullptr), R::kFailure);
    ASSERT_TRUE(adaptor_->storageDetailErr());
    EXPECT_EQ(adaptor_->storageDetailErr()->domain, CsvReader::kErrorDomain);
}

}  // namespace
