// The file-opening dispatcher against the emulator: the dispatch table (what is fetched, which
// screen is made, or the hand-over, or nothing), the gates (upload running, copy running, the
// offline access record, the lock of another user), the favourite shortcuts and the hand-over to
// other applications.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FvrtFileInfo.h"
#include "Classes/data/OffLineStore.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/OpeningTestSupport.h"
#include "tests/support/RunLoopTurn.h"

namespace {

using Kind = OpenerScreenKind;
using StorageServiceLogicOpenFileOptions = StorageServiceLogic::OpenFileOptions;
using datatest::OpeningTest;

// Shared fixture for the dispatcher's tests. Each test drives openFile and then reads three
// recorders: the screens made, the alerts raised and the requests the emulator got. The helpers
// below read and empty a recorder in one step, so a test with several openings checks each one
// alone.
class OpenFileTest : public OpeningTest {
protected:
    void SetUp() override {
        OpeningTest::SetUp();
        record_ = commonAppDelegate::configDefine();
    }
    // The kinds of the screens made since the last call.
    static std::vector<Kind> madeKinds() {
        std::vector<Kind> kinds;
        // takeMade empties the record, so a second call without a new opening gives an empty list.
        // A test that also needs the request of a screen calls takeMade itself, because the
        // requests are dropped here.
        for (const auto& made : OpenerScreens::takeMade()) kinds.push_back(made.kind);
        return kinds;
    }
    // Reads the titles and clears the alerts, so the next call reports later ones only. An alert
    // without a title still counts as one entry, an empty string; an expected {""} therefore means
    // one untitled alert, not none.
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        for (const auto& alert : NeighbourServices::recordedAlerts()) titles.push_back(alert.title.value_or(""));
        NeighbourServices::clearRecordedAlerts();
        return titles;
    }
    std::vector<std::string> takeGets() {
        // The list is copied before the server's record is cleared; in the other order the caller
        // would get nothing.
        auto out = gets();
        server_->server().clearRequests();
        return out;
    }
    // Writes an offline copy of the server path: the leading block, then the bytes.
    static void putOffLine(const std::string& serverPath, const std::string& bytes) {
        // The helper returns void because the ASSERT macros need that. A failing ASSERT leaves
        // this helper only, not the calling test, which then goes on without the offline copy.
        const auto path = Path::getOffLineLocalPath(serverPath);
        ASSERT_TRUE(path);
        ASSERT_TRUE(ns::FileManager::createDirectory(ns::deletingLastPathComponent(*path), true));
        ns::Data content = CloudServiceCommand::offLineHeaderFiller();
        content.insert(content.end(), bytes.begin(), bytes.end());
        ASSERT_TRUE(ns::FileManager::writeFile(*path, content, true));
    }
    // Where the hand-over's export copy of a name lies.
    static std::string exportCopy(const std::string& name) {
        // The hand-over tests use this path to check that the copy is gone once the hand-over has
        // ended, whichever way it ended.
        return Path::fullPathOfTempFile(name, std::string(PathLocalStore::kCategoryExport), false);
    }
    // The first page's image of a PDF answered without a page count.
    void answerPageWithoutCount(const std::string& path) {
        // The route is registered without a query, while the requests expected for it carry
        // ?pageno=1. The reply holds a body and a type but nothing about the number of pages,
        // which is what leads to the second request the tests expect.
        server_->server().addRoute("GET", path, [](const emu::Request&) {
            return emu::Response::text(200, "page image", "image/jpeg");
        });
    }
    // The configuration record handed out by the app delegate. The tests flip its switches
    // directly, so a test that turns one on has to turn it off again before it ends.
    std::shared_ptr<ConfigInfo> record_;
};

// ----------------------------------------------------------------------------- dispatch table

TEST_F(OpenFileTest, DispatchTableOnline) {
    // One opening and all it may cause. The last two members have defaults, so a plain row needs
    // only the name, the screens and the fetches; a row that gives alerts must also write out an
    // empty prepare.
    struct Row {
        const char* name;
        std::vector<Kind> screens;
        std::vector<std::string> fetched;  // GET targets
        std::function<void()> prepare = [] {};
        // The alert of a kind that opens no screen.
        std::vector<std::string> alerts = {};
    };
    const std::vector<std::string> cannotOpen{ns::localizedString("title_error")};
    // Letter case matters for some kinds: rec.caf goes to avTouchViewController, but rec.CAF to
    // VHAVPlayerViewController, while SCAN2.TIFF opens as scan.tif does. Pictures expect no fetch
    // at opening. The PDF rows share one kind of file and differ only in the switches their
    // prepare sets.
    const std::vector<Row> rows = {
        {"memo.txt", {Kind::MemoEditViewController}, {"/FILE/t/memo.txt"}},
        {"rec.caf", {Kind::avTouchViewController}, {"/FILE/t/rec.caf"}},
        {"rec.CAF", {Kind::VHAVPlayerViewController}, {"/FILE/t/rec.CAF"}},
        {"song.Mp3", {Kind::VHAVPlayerViewController}, {"/FILE/t/song.Mp3"}},
        {"clip.mov", {Kind::VHAVPlayerViewController}, {"/FILE/t/clip.mov"}},
        {"page.html", {Kind::DocViewController}, {"/FILE/t/page.html"}},
        {"form.ehtml", {Kind::DocViewController}, {"/FILE/t/form.ehtml"}},
        {"pic.jpg", {Kind::PicViewController}, {}},
        {"scan.tif", {Kind::PicViewController}, {}},
        {"SCAN2.TIFF", {Kind::PicViewController}, {}},
        {"pack.zip", {}, {}, [] {}, cannotOpen},
        {"deck.slist", {}, {}, [] {}, cannotOpen},
        {"sheet.xlsx", {Kind::DocViewController}, {"/FILE/t/sheet.xlsx"}},
        {"doc.pdf", {Kind::DocViewController}, {"/FILE/t/doc.pdf"}},
        {"curl.pdf", {Kind::PDFExampleViewController}, {"/FILE/t/curl.pdf"},
         [this] { record_->setUseCustomizedPdfViewer(true); }},
        {"paged.pdf", {Kind::PdfImageViewController}, {"/PDF/FILE/t/paged.pdf?pageno=1"},
         [this] {
             // With a page count of 4 known to the server, the single request for page 1 is enough
             // before the viewer opens.
             record_->setEnablePDFViewer(true);
             tree().setPageCount(ann(), "/FILE/t/paged.pdf", 4);
         }},
        {"counted.pdf", {Kind::PdfImageViewController},
         {"/PDF/FILE/t/counted.pdf?pageno=1", "/PDF/FILE/t/counted.pdf?pageno=1"},
         [this] {
             // Same switch as for paged.pdf, but the reply gives no count, so the row expects page
             // 1 to be requested twice before the same viewer opens.
             record_->setEnablePDFViewer(true);
             answerPageWithoutCount("/PDF/FILE/t/counted.pdf");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The switches live on the shared record, so the previous row's prepare would still apply.
        // Without this reset, paged.pdf would run with the customized viewer that curl.pdf turned
        // on.
        record_->setUseCustomizedPdfViewer(false);
        record_->setEnablePDFViewer(false);
        const std::string uk = std::string("/FILE/t/") + row.name;
        tree().addFile(ann(), uk, "body of " + std::string(row.name));
        row.prepare();
        // Cleared after the file and the row's switches are in place, so that the requests
        // compared below come from the opening alone.
        server_->server().clearRequests();
        StorageServiceLogic::openFile(record(uk, row.name), nullptr, false, nullptr);
        // A page viewer opens once its first page's picture is seen to (off the main thread).
        std::vector<Kind> made;
        // madeKinds empties the record at each poll, so the kinds are gathered in made. A row
        // without screens is satisfied at the first poll, as 0 >= 0, and does not wait. Surplus
        // screens also end the wait, but then fail the comparison that follows.
        EXPECT_TRUE(testsupport::serveUntil([&] {
            const auto more = madeKinds();
            made.insert(made.end(), more.begin(), more.end());
            return made.size() >= row.screens.size();
        }));
        EXPECT_EQ(made, row.screens);
        EXPECT_EQ(takeGets(), row.fetched);
        EXPECT_EQ(alertTitles(), row.alerts);
        settle();
        // The screen of this row is taken down so that the next row does not start with a
        // controller still presented on the split view.
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
    }
    // Only this switch needs resetting here: the last row turned it on, while the customized
    // viewer was already off when that row began.
    record_->setEnablePDFViewer(false);
}

// A document whose conversion the viewers kept opens over it without a fetch first (the viewer
// fetches it behind its pages); the lookup is asked with the listing's record; an offline copy and
// a document without a kept conversion are fetched first as before.
TEST_F(OpenFileTest, ADocumentWithAKeptConversionOpensBeforeAnyFetch) {
    std::vector<std::string> asked;
    // The lookup notes the key of each record it is asked about and knows a conversion for the
    // name kept.docx only. That makes it visible both whether the opener asked and what it did
    // with the answer.
    OpenerScreens::setKeptConversionLookup([&asked](const fileInformation& info) -> std::optional<std::string> {
        asked.push_back(info.uk().value_or(""));
        if (info.displayName() == std::optional<std::string>("kept.docx")) return std::string("/kept/result.pdf");
        return std::nullopt;
    });
    struct Row {
        const char* name;
        bool offline;
        std::vector<std::string> fetched;
        std::optional<std::string> kept;
    };
    // The two rows differ only in the lookup's answer. With a path, the request carries it and no
    // GET is sent; with nullopt, the document is fetched and keptConversion stays unset. The
    // screen is DocViewController in both.
    for (const Row& row : {Row{"kept.docx", false, {}, "/kept/result.pdf"},
                           Row{"other.docx", false, {"/FILE/t/other.docx"}, std::nullopt}}) {
        SCOPED_TRACE(row.name);
        asked.clear();
        const std::string uk = std::string("/FILE/t/") + row.name;
        tree().addFile(ann(), uk, "body");
        server_->server().clearRequests();
        // Drops screens left from before, so that exactly one made screen can be demanded after
        // the opening.
        OpenerScreens::takeMade();
        StorageServiceLogic::openFile(record(uk, row.name), nullptr, false, nullptr);
        // Exactly one entry: the lookup is asked once per opening, and with the uk of the
        // listing's record.
        EXPECT_EQ(asked, std::vector<std::string>{uk});
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].kind, Kind::DocViewController);
        EXPECT_EQ(made[0].request.keptConversion, row.kept);
        EXPECT_EQ(takeGets(), row.fetched);
        settle();
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
    }
    // An offline copy is read from the device as before, whatever the lookup would say.
    asked.clear();
    // The name is the one the lookup does answer for. An empty asked list thus shows that the
    // lookup was not consulted for an offline record, rather than that it had nothing to offer.
    putOffLine("/FILE/t/kept.docx", "offline body");
    auto offline = record("/FILE/t/kept.docx", "kept.docx");
    offline->setIsOffLineMode(true);
    StorageServiceLogic::openFile(offline, nullptr, false, nullptr);
    EXPECT_TRUE(asked.empty());
    const auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_FALSE(made[0].request.keptConversion);
    settle();
    if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
    settle();
}

TEST_F(OpenFileTest, TextOpensInTheEditorOfItsKindAndLongTextOpensNothing) {
    tree().addFile(ann(), "/FILE/t/binder.txt", "b");
    // One unit above the limit, in single-byte characters, so bytes and UTF-16 units agree here.
    // The multibyte case has its own test below.
    tree().addFile(ann(), "/FILE/t/long.txt", std::string(StorageServiceLogic::kMemoTextLimit + 1, 'x'));
    auto binder = record("/FILE/t/binder.txt", "binder.txt");
    // The binder mark, not the name, selects the editor: binder.txt is a .txt like memo.txt, yet
    // it must open in NewMemoEditViewController.
    binder->setIsBinder(true);
    StorageServiceLogic::openFile(binder, nullptr, true, nullptr);
    auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, Kind::NewMemoEditViewController);
    // The third argument of openFile was true, and it has to arrive unchanged in the request of
    // the screen.
    EXPECT_TRUE(made[0].request.isReadOnly);
    StorageServiceLogic::openFile(record("/FILE/t/long.txt", "long.txt"), nullptr, false, nullptr);
    // The text is refused as a whole: no editor is made, not even a read-only one, and a single
    // alert tells the user.
    EXPECT_TRUE(madeKinds().empty());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("alert")}));
    settle();
}

// The limit counts UTF-16 units, not bytes: four-byte characters count two, others one.
TEST_F(OpenFileTest, TheTextLimitCountsUtf16UnitsOfMultibyteText) {
    // The parts add up in UTF-16 units: 20,000 emoji give 40,000, 30,000 kanji give 30,000, then
    // 29,999 letters and one accented letter make 100,000. Counting bytes instead would refuse
    // this text, since it has far more bytes than units.
    std::string emoji, kanji;
    for (int i = 0; i < 20000; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600: 2 units, 4 bytes
    for (int i = 0; i < 30000; ++i) kanji += "\xE6\x97\xA5";        // U+65E5: 1 unit, 3 bytes
    // 40,000 + 30,000 + 29,999 + 1 units: the limit, in 199,999 bytes.
    const std::string atLimit = emoji + kanji + std::string(29999, 'x') + "\xC3\xA9";
    // The last character of atLimit takes two bytes but one unit, so cutting two bytes leaves
    // 99,999 units. Adding an emoji gives 100,001, which is refused. Adding CR LF gives 100,001 as
    // stored but 100,000 once the pair is read as one LF, so that text opens. A cut of another
    // length would split the character and make the text invalid.
    const struct {
        const char* name;
        std::string text;
        bool opens;
    } rows[] = {
        {"at.txt", atLimit, true},
        {"plus-one.txt", atLimit + "x", false},
        {"plus-pair.txt", atLimit.substr(0, atLimit.size() - 2) + "\xF0\x9F\x98\x80", false},
        {"crlf.txt", atLimit.substr(0, atLimit.size() - 2) + "\r\n", true},  // CR LF read as one LF
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string uk = std::string("/FILE/t/") + row.name;
        tree().addFile(ann(), uk, row.text);
        StorageServiceLogic::openFile(record(uk, row.name), nullptr, false, nullptr);
        if (row.opens) {
            // madeKinds and alertTitles are read in both branches, which also empties them for the
            // next row.
            EXPECT_EQ(madeKinds(), (std::vector<Kind>{Kind::MemoEditViewController}));
            EXPECT_TRUE(alertTitles().empty());
        } else {
            EXPECT_TRUE(madeKinds().empty());
            EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("alert")}));
        }
        settle();
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
    }
}

TEST_F(OpenFileTest, APageCountLeftByAnEarlierPdfDecidesNothing) {
    record_->setEnablePDFViewer(true);
    tree().addFile(ann(), "/FILE/t/x.pdf", "%PDF");
    answerPageWithoutCount("/PDF/FILE/t/x.pdf");
    // A count of 7 as an earlier document would leave it in the settings. If the opener took it
    // for this file, one request would do; the two GETs demanded below show that it is not used.
    settings_->setPdfImageViewerPageCount(7);
    StorageServiceLogic::openFile(record("/FILE/t/x.pdf", "x.pdf"), nullptr, false, nullptr);
    EXPECT_TRUE(testsupport::serveUntil([] { return !madeKinds().empty(); }));  // the viewer, after both
    EXPECT_EQ(takeGets().size(), 2u);
    record_->setEnablePDFViewer(false);
    settle();
}

TEST_F(OpenFileTest, PicturesOpenAloneFromChatsCalendarsAndShortcuts) {
    auto a = record("/FILE/p/a.jpg", "a.jpg");
    auto b = record("/FILE/p/b.jpg", "b.jpg");
    // The empty string stands for an opening from a plain listing, where no flag is set. There
    // both pictures stay and b.jpg has index 1. With any of the three flags only one picture is
    // left, so its index is 0.
    for (const char* flag : {"", "willOpenCalendarLogFile", "willOpenChatTempFile", "willOpenFvrtFile"}) {
        // Set again in each pass because a flagged opening cuts the array down to one picture.
        // Without this, the next flag would start from a single picture and its check would prove
        // nothing.
        manager_->setPicArray({a, b});
        auto option = std::make_shared<StorageServiceLogicOpenFileOptions>();
        if (*flag) option->set(flag, "1");
        StorageServiceLogic::openFile(b, option, false, nullptr);
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(manager_->picArray().size(), *flag ? 1u : 2u) << flag;
        EXPECT_EQ(made[0].request.picIndex, std::optional<std::int64_t>(*flag ? 0 : 1)) << flag;
    }
    settle();
}

TEST_F(OpenFileTest, SlideListsOpenNoScreenOnThisBrandEvenWithAReaderAndSaySo) {
    tree().addFile(ann(), "/FILE/t/deck.slist", "<slides/>");
    // The reader succeeds and offers a page and the number 1. The test demands the same result as
    // without a reader: no screen, no fetch and the error alert.
    StorageServiceLogic::setSlideListReader([](const std::string&) {
        return std::make_optional(std::make_pair(StorageServiceLogic::SlidePageModel{"/FILE/t/a.pdf", 0, false},
                                                 std::int64_t{1}));
    });
    StorageServiceLogic::openFile(record("/FILE/t/deck.slist", "deck.slist"), nullptr, false, nullptr);
    EXPECT_TRUE(madeKinds().empty());
    EXPECT_TRUE(takeGets().empty());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("title_error")}));
}

// ----------------------------------------------------------------------------- gates

TEST_F(OpenFileTest, AnUploadingFileOpensOnlyFromItsOfflineCopy) {
    tree().addFile(ann(), "/FILE/t/up.doc", "x");
    // The mark stays set for the whole test, so the second opening below also runs while the
    // upload counts as running.
    host_->addUploadingFile("/FILE/t/up.doc");
    StorageServiceLogic::openFile(record("/FILE/t/up.doc", "up.doc"), nullptr, false, nullptr);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("message_file_updating_please_try_again")}));
    EXPECT_TRUE(madeKinds().empty());
    // The gate comes before the download: a refused opening sends no GET.
    EXPECT_TRUE(takeGets().empty());

    // The same file as an offline record. The upload gate lets it through, and the content comes
    // from the device, so again no GET is expected.
    auto offline = record("/FILE/t/up.doc", "up.doc");
    offline->setIsOffLineMode(true);
    offline->setFullPath(std::string("FOLDER/t/up.doc"));
    putOffLine("/FILE/t/up.doc", "offline body");
    StorageServiceLogic::openFile(offline, nullptr, false, nullptr);
    EXPECT_EQ(madeKinds(), (std::vector<Kind>{Kind::DocViewController}));
    EXPECT_TRUE(takeGets().empty());
    settle();
}

TEST_F(OpenFileTest, ACopyIntoTheFileStopsOrAsks) {
    tree().addFile(ann(), "/FILE/t/c.txt", "c");
    auto copying = record("/FILE/t/c.txt", "c.txt");
    copying->setActionType(std::string("COPY"));
    // With the value "1" the opening ends in silence: no screen, no alert and no question. With
    // "0", set below, the user is asked instead.
    copying->setActionFileType(std::string("1"));
    StorageServiceLogic::openFile(copying, nullptr, false, nullptr);
    EXPECT_TRUE(madeKinds().empty());
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_TRUE(StorageServiceLogic::takeRecordedSyncQuestions().empty());

    copying->setActionFileType(std::string("0"));
    // Button 1 is tried first and must open nothing; button 0 then opens the file. The record is
    // the same in both passes, so a declined question must not keep the next opening from asking
    // again.
    for (std::int64_t button : {1, 0}) {
        StorageServiceLogic::openFile(copying, nullptr, false, nullptr);
        // Each recorded entry pairs the question with the callback for its answer. Nothing is made
        // until the test calls that callback with a button index, which is why the screens are
        // checked both before and after the call.
        auto questions = StorageServiceLogic::takeRecordedSyncQuestions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].first.message,
                  std::optional<std::string>(ns::localizedString("message_question_readonly_open_for_copying")));
        EXPECT_TRUE(madeKinds().empty());
        questions[0].second(button);
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), button == 0 ? 1u : 0u);
        if (button == 0) {
            // The caller asked for an editable opening, yet agreeing to the question gives a
            // read-only one, because the copy is still being written into the file.
            EXPECT_TRUE(made[0].request.isReadOnly);
        }
    }
    // Opened read-only it asks nothing.
    StorageServiceLogic::openFile(copying, nullptr, true, nullptr);
    EXPECT_TRUE(StorageServiceLogic::takeRecordedSyncQuestions().empty());
    EXPECT_EQ(madeKinds(), (std::vector<Kind>{Kind::MemoEditViewController}));
    settle();
}

TEST_F(OpenFileTest, TheLockOfAnotherUserAsksOncePerOpening) {
    tree().addFile(ann(), "/FILE/t/l.txt", "l");
    auto own = record("/FILE/t/l.txt", "l.txt");
    // ann is also the account the file is added under. A lock held by the user who opens the file
    // raises no question.
    own->setLockUserId(std::string("ann"));
    StorageServiceLogic::openFile(own, nullptr, false, nullptr);
    EXPECT_TRUE(StorageServiceLogic::takeRecordedSyncQuestions().empty());
    EXPECT_EQ(madeKinds(), (std::vector<Kind>{Kind::MemoEditViewController}));

    auto locked = record("/FILE/t/l.txt", "l.txt");
    locked->setLockUserId(std::string("alice"));
    locked->setLockUserName(std::string("Alice"));
    auto option = std::make_shared<StorageServiceLogicOpenFileOptions>();
    // The flag that tells whether the lock question was already shown starts at "0". The test
    // checks both sides of it: the reopen after the answer must not ask again, and the caller's
    // own object must still hold "0" afterwards.
    option->set("AlertShowedLockingReadonlyOpen", "0");
    StorageServiceLogic::openFile(locked, option, false, nullptr);
    auto questions = StorageServiceLogic::takeRecordedSyncQuestions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first.title,
              std::optional<std::string>(ns::localizedFormat("custom_question_locking_readonly_open", "Alice")));
    // Button 0 agrees and makes the opener start over, this time read-only. A second question at
    // this point would mean that the reopen had forgotten the answer.
    questions[0].second(0);
    EXPECT_TRUE(StorageServiceLogic::takeRecordedSyncQuestions().empty());
    const auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].request.isReadOnly);
    // The caller's options are not changed by the reopen.
    EXPECT_EQ(option->value("AlertShowedLockingReadonlyOpen"), std::optional<std::string>("0"));
    settle();
}

TEST_F(OpenFileTest, OfflineAccessRecordsOnePerOpening) {
    // The rows cover three places an offline file can belong to, each with its own form of uk and
    // full path. The briefcase row also differs in where its copy is stored.
    struct Row {
        const char* name;
        std::string uk;
        std::string fullPath;
        bool briefCase;
    } rows[] = {
        {"briefcase", "/FILE/t/b.doc", "FOLDER/t/b.doc", true},
        {"my folder", "/FILE/t/m.doc", "t/m.doc", false},
        {"shared folder", "/SHAREFILE/team/s.doc", "team/s.doc", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = record(row.uk, ns::lastPathComponent(row.uk));
        info->setIsOffLineMode(true);
        info->setIsBriefCaseFile(row.briefCase);
        info->setFullPath(row.fullPath);
        // The foreign lock makes every opening stop for a question and start over after the
        // answer. So the dispatcher is run through twice per opening, and the log must still hold
        // one path, not two.
        info->setLockUserId(std::string("alice"));
        // A briefcase file is stored under a path derived from its uk, the others under the uk
        // itself. With the copy in the wrong place the opening would find no file.
        putOffLine(row.briefCase ? StorageServiceLogic::briefCaseStorePath(row.uk) : row.uk, "body");
        const auto expected = StorageServiceLogic::offlineLogPath(info);
        ASSERT_TRUE(expected);
        // The switch on the record is a negative one, hence the negation. Turning the log off must
        // change the log alone: the document still opens in both passes.
        for (bool enabled : {true, false}) {
            record_->setDisableOffLineLog(!enabled);
            log_->clear();
            StorageServiceLogic::openFile(info, nullptr, false, nullptr);
            auto questions = StorageServiceLogic::takeRecordedSyncQuestions();
            ASSERT_EQ(questions.size(), 1u);
            questions[0].second(0);
            EXPECT_EQ(offlinedoubles::loggedPaths(*log_),
                      enabled ? std::vector<std::string>{*expected} : std::vector<std::string>{});
            EXPECT_EQ(madeKinds(), (std::vector<Kind>{Kind::DocViewController}));
        }
    }
    settle();
}

// ----------------------------------------------------------------------------- shortcuts

std::string shortcutXml(std::int64_t linkType, const std::string& link, const std::string& owner,
                        const std::optional<std::string>& resource) {
    // The link stands in a CDATA section, so & and < may be given as they are, but a "]]>" inside
    // it has to be split by the caller. Owner and resource are inserted as plain XML text and must
    // come escaped. Without a resource the element is left out altogether, which leaves uk unset
    // after reading.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FavoriteInfo><linkType>" +
                      std::to_string(linkType) + "</linkType><linkFullPath><![CDATA[" + link +
                      "]]></linkFullPath><owner>" + owner + "</owner>";
    if (resource) xml += "<resourceUrl>" + *resource + "</resourceUrl>";
    return xml + "</FavoriteInfo>";
}

TEST(FvrtFileInfoTest, ReadsTheShortcutFormat) {
    // A null pointer gives a null result. Unreadable content, checked at the end of this test,
    // gives an object with empty fields instead, so callers have to tell the two apart.
    EXPECT_FALSE(FvrtFileInfo::createFileInfoFromNSData(static_cast<const ns::Data*>(nullptr)));
    // The link contains "]]>" split over two CDATA sections: the first ends after "b]]", the
    // second starts with ">c", and joined they read "b]]>c". The resource has its & escaped
    // because it stands outside CDATA.
    auto file = FvrtFileInfo::createFileInfoFromNSData(
        shortcutXml(1, "/FOLDER/a&<b]]]]><![CDATA[>c", "ann", std::string("/FILE/a/x &amp; y.doc")));
    EXPECT_EQ(file->linkType, 1);
    EXPECT_EQ(file->linkFullPath, std::optional<std::string>("/FOLDER/a&<b]]>c"));
    EXPECT_EQ(file->uk, std::optional<std::string>("/FILE/a/x & y.doc"));
    EXPECT_EQ(file->linkOwner, std::optional<std::string>("ann"));
    auto folder = FvrtFileInfo::createFileInfoFromNSData(shortcutXml(2, "/SHAREFOLDER/t", "bob", std::nullopt));
    EXPECT_EQ(folder->linkType, 2);
    EXPECT_FALSE(folder->uk);
    // Three inputs that must yield no link: text that is not XML, content one byte above the size
    // limit, and a document whose link is an external entity, which must not be resolved into
    // linkFullPath.
    for (const std::string& bad : {std::string("not xml"), std::string(FvrtFileInfo::kMaxShortcutSize + 1, ' '),
                                   std::string("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                               "<FavoriteInfo><linkFullPath>&e;</linkFullPath></FavoriteInfo>")}) {
        auto empty = FvrtFileInfo::createFileInfoFromNSData(bad);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->linkType, 0);
        // Unset and empty are both accepted, since the third input does contain a linkFullPath
        // element, only without a usable value.
        EXPECT_TRUE(!empty->linkFullPath || empty->linkFullPath->empty());
        EXPECT_FALSE(empty->uk);
    }
}

// Plays the browser that shortcuts report to. It keeps what it was asked and told, in order, and
// answers the editing question with a value the test sets. Nothing clears the lists, so they grow
// over all openings of a test.
class RecordingFvrtDelegate : public FvrtDelegate {
public:
    std::shared_ptr<fileInformation> createNewInfoForPic(const std::shared_ptr<fileInformation>& info) override {
        return info;
    }
    bool editableFvrt(const std::shared_ptr<fileInformation>& info) override {
        asked.push_back(info);
        return editable;
    }
    void fvrtFileOpen(const std::shared_ptr<FvrtFileInfo>& info) override { opened.push_back(info); }
    bool editable = true;
    std::vector<std::shared_ptr<fileInformation>> asked;
    std::vector<std::shared_ptr<FvrtFileInfo>> opened;
};

// Adds the shortcut part to the fixture: a favourites folder on the server, a folder with one
// target file, and a recording browser. A shortcut file lies in the favourites folder, and its XML
// points at the folder or at the target.
class ShortcutTest : public OpenFileTest {
protected:
    void SetUp() override {
        OpenFileTest::SetUp();
        tree().addFolder(ann(), "/FOLDER/.Favorite.");
        tree().addFolder(ann(), "/FOLDER/docs");
        tree().addFile(ann(), "/FILE/docs/target.txt", "target body");
        browser_ = std::make_shared<RecordingFvrtDelegate>();
    }
    // Opens a shortcut file of the server with these contents.
    void openServerShortcut(const std::string& name, const std::string& xml,
                            std::shared_ptr<StorageServiceLogicOpenFileOptions> option = nullptr,
                            const std::string& owner = "ann") {
        const std::string uk = "/FILE/.Favorite./" + name;
        tree().addFile(ann(), uk, xml);
        auto info = record(uk, name);
        info->setOwner(owner);
        // Makes sure that the name is recognised as a shortcut, for example t.txt.fvrt. Otherwise
        // the opening would take another branch of the dispatcher and the test would check the
        // wrong thing.
        ASSERT_EQ(info->fileExt(), fileInformation::kFileExtShortCut);
        // An options object is needed in any case, because it carries the browser. When the caller
        // passes one, it is used itself and not a copy, so the caller can read afterwards what the
        // opener set on it.
        if (!option) option = std::make_shared<StorageServiceLogicOpenFileOptions>();
        option->fvrtdelegate = browser_;
        StorageServiceLogic::openFile(info, option, false, nullptr);
    }
    std::shared_ptr<RecordingFvrtDelegate> browser_;
};

TEST_F(ShortcutTest, FailureTable) {
    // In the second and third rows the owner named in the XML differs from the owner of the
    // shortcut file, once each way round, and the alert has no title. gone.txt was never added to
    // the server, and the last two rows point to an offline folder for which no job exists.
    struct Row {
        const char* name;
        std::string xml;
        std::string owner;
        std::string title;
    } rows[] = {
        {"junk.doc.fvrt", "no xml at all", "ann", ns::localizedString("title_error")},
        {"other.folder.fvrt", shortcutXml(0, "/FOLDER/docs", "bob", std::nullopt), "ann", ""},
        {"foreign.folder.fvrt", shortcutXml(0, "/FOLDER/docs", "ann", std::nullopt), "bob", ""},
        {"gone.txt.fvrt", shortcutXml(1, "/FOLDER/docs", "ann", std::string("/FILE/docs/gone.txt")), "ann",
         ns::localizedString("message_file_deleted_please_check")},
        {"offline.folder.fvrt", shortcutXml(2, "/FOLDER/off", "ann", std::nullopt), "ann",
         ns::localizedString("message_folder_all_deleted")},
        {"offline.txt.fvrt", shortcutXml(3, "/FOLDER/off", "ann", std::string("/FILE/off/a.txt")), "ann",
         ns::localizedString("message_file_deleted_please_check")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        openServerShortcut(row.name, row.xml, nullptr, row.owner);
        // Every row demands exactly one alert, including those with an empty title.
        EXPECT_EQ(alertTitles(), std::vector<std::string>{row.title});
        EXPECT_TRUE(madeKinds().empty());
        // The browser is shared by all rows, so one wrongly passed link would fail this row and
        // all later ones.
        EXPECT_TRUE(browser_->opened.empty());
    }
}

TEST_F(ShortcutTest, FolderLinksAndUpFolderReachTheBrowser) {
    openServerShortcut("docs.folder.fvrt", shortcutXml(0, "/FOLDER/docs", "ann", std::nullopt));
    ASSERT_EQ(browser_->opened.size(), 1u);
    EXPECT_EQ(browser_->opened[0]->linkFullPath, std::optional<std::string>("/FOLDER/docs"));
    auto option = std::make_shared<StorageServiceLogicOpenFileOptions>();
    // With this flag a file link is handled like a folder link: the browser gets it to show the
    // folder, and target.txt itself is not opened, so no screen appears. The count of 2 below
    // includes the folder link opened first.
    option->set("isFvrtFileOpenUpFolder", "1");
    openServerShortcut("t.txt.fvrt", shortcutXml(1, "/FOLDER/docs", "ann", std::string("/FILE/docs/target.txt")),
                       option);
    EXPECT_EQ(browser_->opened.size(), 2u);
    EXPECT_TRUE(madeKinds().empty());
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(ShortcutTest, AFileLinkOpensItsTargetReadOnlyUnlessTheBrowserAllowsEditing) {
    for (bool editable : {true, false}) {
        browser_->editable = editable;
        auto option = std::make_shared<StorageServiceLogicOpenFileOptions>();
        openServerShortcut("t.txt.fvrt", shortcutXml(1, "/FOLDER/docs", "ann", std::string("/FILE/docs/target.txt")),
                           option);
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].kind, Kind::MemoEditViewController);
        // The opening itself asked for an editable screen, so only the browser's refusal can make
        // the request read-only.
        EXPECT_EQ(made[0].request.isReadOnly, !editable);
        EXPECT_EQ(made[0].request.displayName, std::optional<std::string>("target.txt"));
        // The opener sets this on the caller's object. It is the same flag that makes a picture
        // open alone, without its neighbours.
        EXPECT_TRUE(option->isOn("willOpenFvrtFile"));
        ASSERT_FALSE(browser_->asked.empty());
        // The record shown to the browser allows editing in both passes. The read-only result of
        // the second pass therefore comes from the browser's answer and not from the record.
        EXPECT_EQ(browser_->asked.back()->canEdit(), 1);
    }
    settle();
}

TEST_F(ShortcutTest, OpeningTheTargetInAnotherApplicationFollowsThePolicy) {
    // Allowed: the target is handed over (no application is registered here, so the hand-over
    // ends in its alert) and no screen is made. Refused: the target opens in the client instead.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "allowed");
        record_->setDisableSendFileToOtherApp(refused);
        // Each pass starts without old alerts, as the allowed pass ends in one and the refused
        // pass must show none.
        NeighbourServices::clearRecordedAlerts();
        auto option = std::make_shared<StorageServiceLogicOpenFileOptions>();
        option->set("isFvrtFileOpenOtherApp", "1");
        openServerShortcut("t.txt.fvrt", shortcutXml(1, "/FOLDER/docs", "ann", std::string("/FILE/docs/target.txt")),
                           option);
        settle();
        const auto made = OpenerScreens::takeMade();
        if (refused) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].kind, Kind::MemoEditViewController);
            EXPECT_TRUE(alertTitles().empty());
        } else {
            EXPECT_TRUE(made.empty());
            EXPECT_EQ(alertTitles(), std::vector<std::string>{ns::localizedString("title_error")});
            // The export copy is removed although no application took it, so a failed hand-over
            // leaves no file behind.
            EXPECT_FALSE(ns::FileManager::fileExists(exportCopy("target.txt")));
        }
    }
    record_->setDisableSendFileToOtherApp(false);
}

TEST_F(ShortcutTest, AVanishedOfflineShortcutIsDeletedAndTheFavouritesRebuilt) {
    // The shortcut is placed directly in the device's offline data folder, under .Favorite., and
    // not on the server, because this test is about the local file being deleted.
    const auto folder = ns::appendingPathComponent(
        ns::appendingPathComponent(PathLocalStore::documentDirectory(), PathLocalStore::kOffLineDataFolderName),
        ".Favorite.");
    ASSERT_TRUE(ns::FileManager::createDirectory(folder, true));
    const std::string file = ns::appendingPathComponent(folder, "off.folder.fvrt");
    // The XML is written as it is, without the leading block that putOffLine puts before the
    // content of an offline document.
    ASSERT_TRUE(ns::FileManager::writeFile(file, std::string_view(shortcutXml(2, "/FOLDER/off", "ann", std::nullopt)),
                                           true));
    int refreshes = 0;
    // The observer counts into a local variable, so it has to be removed before the test returns.
    // That is done right after the opening, ahead of the checks.
    auto token = ns::NotificationCenter::defaultCenter().addObserver(
        StorageServiceLogic::kFolderNeedRefresh, nullptr, [&refreshes](const ns::Notification&) { ++refreshes; });
    auto info = record("/OFFLINEFOLDER/.Favorite./off.folder.fvrt", "off.folder.fvrt");
    info->setIsOffLineMode(true);
    info->setFullPath(file);
    // Empties the engine's list of calls, so that the comparison at the end sees only what this
    // opening caused.
    engine_->clear();
    StorageServiceLogic::openFile(info, nullptr, false, nullptr);
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{ns::localizedString("message_folder_all_deleted")}));
    // No job for /FOLDER/off exists, so the link leads nowhere. Besides the alert, the test
    // expects the file gone, one refresh notice for open listings and one rebuild of the
    // favourites.
    EXPECT_FALSE(ns::FileManager::fileExists(file));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(engine_->calls(), (std::vector<std::string>{"refreshFvrtFolderInfos"}));
}

TEST_F(ShortcutTest, AnOfflineFolderLinkWithItsJobReachesTheBrowser) {
    // Same link as the offline.folder row of the failure table, but now with a matching job. The
    // key in fileMapData is the link's full path; with the job in place the link goes to the
    // browser and no alert is shown.
    manager_->offLineStore()->update([](OffLineStore::Snapshot& store) {
        OffLineStoreJob job;
        job.folderName = "off";
        job.folderType = OffLineStoreJob::kFolderTypeMyFolder;
        job.data.fileMapData.set("/FOLDER/off", std::make_shared<CloudServiceCommand>());
        store.targetList.push_back(job);
    });
    openServerShortcut("off.folder.fvrt", shortcutXml(2, "/FOLDER/off", "ann", std::nullopt));
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(browser_->opened.size(), 1u);
}

TEST_F(ShortcutTest, OfflineFolderLinksOpenWhileTheOfflineEngineChangesItsJobs) {
    // The offline engine adds and drops jobs on its own thread while shortcuts are opened on the
    // main thread (scripts/tsan runs this under ThreadSanitizer).
    const auto addJob = [this](const std::string& name) {
        // Changes to the job list go through update, from the test and from the thread alike.
        // Writing to the list by any other way would bypass what this test exercises.
        manager_->offLineStore()->update([&name](OffLineStore::Snapshot& store) {
            OffLineStoreJob job;
            job.folderName = name;
            job.folderType = OffLineStoreJob::kFolderTypeMyFolder;
            job.data.fileMapData.set("/FOLDER/" + name, std::make_shared<CloudServiceCommand>());
            store.targetList.push_back(job);
        });
    };
    // This job is added before the thread starts and is never dropped, so every opening must find
    // it, however the busy jobs come and go around it.
    addJob("off");
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    // The thread uses the test's locals by reference and must be joined before they end. Keep
    // fatal assertions out of the lines up to the join: one that returned early would destroy a
    // running thread, which ends the whole program.
    std::thread engine([&] {
        while (!stop) {
            addJob("busy");
            manager_->offLineStore()->update([](OffLineStore::Snapshot& store) {
                // Drops jobs by name, so off stays in the list while busy jobs are removed around
                // it.
                std::erase_if(store.targetList, [](const OffLineStoreJob& job) { return job.folderName == "busy"; });
            });
            ++changes;
        }
    });
    constexpr std::size_t kOpenings = 12;
    // Each opening has its own shortcut file, off0 to off11, but all of them carry the same link
    // and thus look up the same job.
    for (std::size_t i = 0; i < kOpenings; ++i)
        openServerShortcut("off" + std::to_string(i) + ".folder.fvrt", shortcutXml(2, "/FOLDER/off", "ann", std::nullopt));
    stop = true;
    engine.join();
    // Shows that the thread completed at least one round of adding and dropping; without that the
    // openings would have met no concurrent change.
    EXPECT_GT(changes.load(), 0);
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_EQ(browser_->opened.size(), kOpenings);
}

// ----------------------------------------------------------------------------- hand-over

TEST_F(OpenFileTest, HandOverRefusedByPolicyDownloadsNothing) {
    tree().addFile(ann(), "/FILE/t/a.xdw", "xdw");
    // The .xdw kind has no screen of its own and is handed over to other applications, so this
    // switch leaves no way to open it.
    record_->setDisableSendFileToOtherApp(true);
    StorageServiceLogic::openFile(record("/FILE/t/a.xdw", "a.xdw"), nullptr, false, nullptr);
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    EXPECT_EQ(NeighbourServices::recordedAlerts()[0].message,
              std::optional<std::string>(ns::localizedString("message_capability_not_provided")));
    // The policy is checked before the download, so a refused file is not even fetched.
    EXPECT_TRUE(takeGets().empty());
    record_->setDisableSendFileToOtherApp(false);
}

TEST_F(OpenFileTest, HandOverWithoutAnApplicationAlertsAndDropsTheCopy) {
    tree().addFile(ann(), "/FILE/t/a.xdw", "xdw");
    StorageServiceLogic::openFile(record("/FILE/t/a.xdw", "a.xdw"), nullptr, false, nullptr);
    // Here the policy allows the hand-over, so the file is fetched first; only then does it turn
    // out that no application can take it.
    EXPECT_EQ(takeGets(), (std::vector<std::string>{"/FILE/t/a.xdw"}));
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, std::optional<std::string>(ns::localizedString("title_error")));
    EXPECT_EQ(alerts[0].message, std::optional<std::string>(ns::localizedString("message_no_app_can_open1")));
    EXPECT_FALSE(ns::FileManager::fileExists(exportCopy("a.xdw")));
    // The host holds on to the interaction controller only while its menu is open. No menu came
    // up, so nothing may be left there.
    EXPECT_FALSE(host_->kept);
    // Shown and hidden once each: the overlay must also go away on the path that ends in an alert.
    EXPECT_EQ(host_->overlaysShown, 1);
    EXPECT_EQ(host_->overlaysHidden, 1);
}

TEST_F(OpenFileTest, HandOverToAnApplicationOrClosingTheMenu) {
    // The wildcard makes the application accept any type, so the menu has a row to offer for .xdw
    // as well.
    ui::DocumentInteractionController::registerHandlerApplication({"test.viewer", "Viewer", {"*"}});
    tree().addFile(ann(), "/FILE/t/a.xdw", "xdw body");
    // Both ways out of the menu, choosing an application and tapping beside it, have to end in the
    // same state, which the checks at the end of the loop compare.
    for (bool choose : {true, false}) {
        StorageServiceLogic::openFile(record("/FILE/t/a.xdw", "a.xdw"), nullptr, false, nullptr);
        settle();
        // The controller has to stay alive while its menu is on screen, and the host is what keeps
        // it. The export copy must still exist at this point, as the application has yet to
        // receive it.
        ASSERT_TRUE(host_->kept);
        EXPECT_TRUE(host_->kept->isMenuVisible());
        EXPECT_EQ(host_->kept->menuView(), host_->anchor);
        EXPECT_TRUE(ns::FileManager::fileExists(settings_->exportTmpFileName().value_or("")));
        auto popover = host_->split->presentedViewController();
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
        if (choose) {
            snapshot(*splitWindow_, "open_in_menu.png");
            std::shared_ptr<ui::Button> row;
            // The row is found by its title, the registered application's name. Subviews that are
            // not buttons give a null cast and are passed over.
            for (const auto& view : popover->view()->subviews()) {
                auto button = std::dynamic_pointer_cast<ui::Button>(view);
                if (button && button->titleForState(ui::ControlStates::Normal) == std::optional<std::string>("Viewer"))
                    row = button;
            }
            ASSERT_TRUE(row);
            ui::TestInput::tap(row);
            ASSERT_EQ(ui::DocumentInteractionController::sentDocuments().size(), 1u);
            const auto& sent = ui::DocumentInteractionController::sentDocuments()[0].contents;
            // Compares the bytes the application received with the server's file, so an empty or
            // cut copy would be noticed, not just a missing one.
            EXPECT_EQ(std::string(sent.begin(), sent.end()), "xdw body");
        } else {
            ASSERT_TRUE(ui::ScreenInspector::tapOutside());
        }
        settle();
        // The copy may go only after the document has been sent or the menu closed. At the end the
        // copy, the kept controller and the popover must all be gone, which also lets the second
        // pass start fresh.
        EXPECT_FALSE(ns::FileManager::fileExists(exportCopy("a.xdw")));
        EXPECT_FALSE(host_->kept);
        EXPECT_FALSE(host_->split->presentedViewController());
    }
}

}  // namespace
