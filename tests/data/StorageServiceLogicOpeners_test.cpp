// The openers' screen registry and its stand-in, the openers (screen, request, style, host, when
// they present), the read-only test, the lock question, memo files and the binder listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PreviewController.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/OpeningTestSupport.h"

namespace {

using Kind = OpenerScreenKind;
using Style = ui::ModalPresentationStyle;
using StorageServiceLogicOpenersOptions = StorageServiceLogic::OpenFileOptions;
using datatest::OpeningTest;

// The screen of the stand-in inside what was presented (the root of a navigation controller).
std::shared_ptr<OpenerStandInScreen> standIn(const std::shared_ptr<ui::ViewController>& presented) {
    // An opener may present its screen directly or as the root of a navigation controller, so both
    // shapes are tried. The casts yield null for a null or foreign controller, so one ASSERT_TRUE
    // on the result covers both "nothing presented" and "wrong screen".
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented))
        return std::dynamic_pointer_cast<OpenerStandInScreen>(navigation->topViewController());
    return std::dynamic_pointer_cast<OpenerStandInScreen>(presented);
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class OpenersTest : public OpeningTest {};

TEST_F(OpenersTest, AnEmptySlotMakesTheRecordingStandInAndAFilledSlotItsScreen) {
    OpenerScreenRequest request;
    request.displayName = std::string("memo.txt");
    request.isReadOnly = true;
    auto made = OpenerScreens::make(Kind::MemoEditViewController, request);
    auto screen = std::dynamic_pointer_cast<OpenerStandInScreen>(made.controller);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "MemoEditViewController");
    EXPECT_EQ(screen->request().displayName, std::optional<std::string>("memo.txt"));

    auto own = std::make_shared<ui::ViewController>();
    // The slot's function holds its own reference to the controller, so that reference lasts until
    // resetSlot puts the empty state back.
    OpenerScreens::setSlot(Kind::MemoEditViewController, [own](const OpenerScreenRequest&) {
        return OpenerScreen{own, nullptr};
    });
    EXPECT_EQ(OpenerScreens::make(Kind::MemoEditViewController, request).controller, own);
    OpenerScreens::resetSlot(Kind::MemoEditViewController);
    EXPECT_NE(OpenerScreens::make(Kind::MemoEditViewController, request).controller, own);

    const auto log = OpenerScreens::takeMade();
    ASSERT_EQ(log.size(), 3u);
    for (const auto& entry : log) EXPECT_EQ(entry.kind, Kind::MemoEditViewController);
    EXPECT_TRUE(log[0].request.isReadOnly);
}

// A client open all day opens many files: the record keeps the last screens made only, and lets
// the records of the files opened before go.
TEST_F(OpenersTest, TheRecordOfScreensMadeKeepsTheLastOnes) {
    // Taking the record also empties it, so the counts below start from zero.
    OpenerScreens::takeMade();
    OpenerScreenRequest request;
    request.fileInfo = record("/FILE/docs/first.txt", "first.txt");
    // A weak pointer watches the record without keeping it alive. Its owners are then the request,
    // until the loop overwrites it, and the entry in the log.
    const std::weak_ptr<fileInformation> first = request.fileInfo;
    OpenerScreens::make(Kind::MemoEditViewController, request);
    // With the first opening this makes kMadeKept + 4 screens, so first.txt and memo0 to memo2
    // must fall out of the log.
    const std::size_t more = OpenerScreens::kMadeKept + 3;
    for (std::size_t i = 0; i < more; ++i) {
        request.fileInfo = record("/FILE/docs/memo" + std::to_string(i) + ".txt", "memo.txt");
        request.displayName = "memo" + std::to_string(i) + ".txt";
        OpenerScreens::make(Kind::MemoEditViewController, request);
    }
    // Drops the last reference held here through the request, so that a file record can now stay
    // alive only through the log.
    request = OpenerScreenRequest();
    EXPECT_TRUE(first.expired());
    const auto log = OpenerScreens::takeMade();
    ASSERT_EQ(log.size(), OpenerScreens::kMadeKept);
    // The oldest entry kept has the index more - kMadeKept, which is 3, so memo3.txt comes first;
    // the newest is the loop's last, memo with the index kMadeKept + 2.
    EXPECT_EQ(log.front().request.displayName,
              "memo" + std::to_string(more - OpenerScreens::kMadeKept) + ".txt");
    EXPECT_EQ(log.back().request.displayName, "memo" + std::to_string(more - 1) + ".txt");
    EXPECT_TRUE(OpenerScreens::made().empty());
}

// The bound holds for any mix of screens: the record is exactly the last kMadeKept screens made,
// in order, whichever kinds came in whichever order.
TEST_F(OpenersTest, TheRecordOfScreensMadeHoldsExactlyItsBoundInAnyOrder) {
    const std::size_t bound = OpenerScreens::kMadeKept;
    const std::vector<Kind> kinds = {Kind::MemoEditViewController, Kind::PicViewController,
                                     Kind::DocViewController, Kind::VHAVPlayerViewController};
    // Each case gives a number of openings and a function from the opening's index to its kind.
    // The numbers lie below, at and above the bound, and the patterns mix runs and alternation. In
    // the run case, openings 0 to 19 are kinds[1], and from 20 on kinds[2] and kinds[3] alternate.
    const struct {
        const char* name;
        std::size_t openings;
        std::function<Kind(std::size_t)> kindOf;
    } cases[] = {
        {"one kind, past the bound", bound + 7, [&](std::size_t) { return kinds[0]; }},
        {"two kinds in turn", bound + 5, [&](std::size_t i) { return kinds[i % 2]; }},
        {"a run of one kind, then others", bound + 9,
         [&](std::size_t i) { return i < 20 ? kinds[1] : kinds[2 + i % 2]; }},
        {"each kind in turn", 3 * bound, [&](std::size_t i) { return kinds[i % kinds.size()]; }},
        {"exactly the bound", bound, [&](std::size_t i) { return kinds[(i / 3) % kinds.size()]; }},
        {"one less", bound - 1, [&](std::size_t i) { return kinds[i % 3]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenerScreens::takeMade();
        // A full history kept by the test itself, against which the bounded record is compared at
        // the end. kindOf depends on the index alone, so calling it twice with the same i gives
        // the same kind.
        std::vector<std::pair<Kind, std::string>> opened;
        for (std::size_t i = 0; i < c.openings; ++i) {
            OpenerScreenRequest request;
            request.displayName = "file" + std::to_string(i);
            OpenerScreens::make(c.kindOf(i), request);
            opened.emplace_back(c.kindOf(i), *request.displayName);
            // Checked after each opening and not just at the end, so a record that outgrew the
            // bound for a while and was trimmed later would fail too.
            ASSERT_EQ(OpenerScreens::made().size(), std::min(i + 1, bound));
        }
        std::vector<std::pair<Kind, std::string>> recorded;
        for (const auto& made : OpenerScreens::takeMade())
            recorded.emplace_back(made.kind, made.request.displayName.value_or("?"));
        using Opened = std::vector<std::pair<Kind, std::string>>;
        const std::size_t kept = std::min(c.openings, bound);
        // The expected record is the tail of the history. With bound + 5 openings kept equals
        // bound and the first five are skipped; with bound - 1 openings kept equals the whole
        // history and nothing is skipped.
        const Opened last(opened.end() - static_cast<std::ptrdiff_t>(kept), opened.end());
        EXPECT_EQ(recorded, last);
    }
}

TEST_F(OpenersTest, TheStandInListsItsRequestAndItsCloseButtonDismissesIt) {
    auto info = record("/FILE/docs/report.doc", "report.doc");
    StorageServiceLogic::openWebViewer(info, false, nullptr);
    // The web viewer is presented after the call returns, so the split view has nothing to show
    // until the pending work has run.
    settle();
    auto presented = host_->split->presentedViewController();
    auto screen = standIn(presented);
    ASSERT_TRUE(screen);
    snapshot(*splitWindow_, "opener_stand_in.png");
    ASSERT_TRUE(screen->closeButton());
    // The tap goes through the input helper and not through a direct call to dismiss, so the
    // button's own wiring is exercised. The dismissal needs settling as well before its effect can
    // be checked.
    ui::TestInput::tap(screen->closeButton());
    settle();
    EXPECT_FALSE(host_->split->presentedViewController());
}

// One row per opener: which screen it must make, how and where it must present it, and the call
// that opens it. A new opener is covered by adding a row, with no change to the loop.
struct OpenerRow {
    // Labels the failure trace and also names the record: "page curl" becomes /SHAREFILE/team/page
    // curl.txt.
    const char* name;
    Kind kind;
    Style style;
    bool fromTabs;        // the right tab bar presents, else the split view
    bool atOnce;          // presented on the calling thread
    bool inNavigation;    // the root of a new navigation controller
    std::function<void(const std::shared_ptr<fileInformation>&)> open;
};

// Runs each row through the same steps: open, look at the host before and after settling, compare
// the screen with the row, then dismiss it so that the next row finds a free host.
TEST_F(OpenersTest, EachOpenerMakesItsScreenWithItsStyleFromItsHost) {
    // Only the chat row is presented before its call returns. The binder content and chat rows
    // come from the tab bar, the others from the split view, and just the document and pdf view
    // rows are wrapped in a navigation controller.
    const std::vector<OpenerRow> rows = {
        {"memo", Kind::MemoEditViewController, Style::FullScreen, false, false, false,
         [](auto& i) { StorageServiceLogic::openMemoViewer(i, std::nullopt, false, nullptr); }},
        {"binder offline", Kind::NewMemoEditViewController, Style::FullScreen, false, false, false,
         [](auto& i) { StorageServiceLogic::openBinderMemoViewer(i, true, false); }},
        {"binder content", Kind::NewMemoEditViewController, Style::FullScreen, true, false, false,
         [](auto& i) { StorageServiceLogic::openBinderMemoViewerContent(i, std::nullopt, false, nullptr); }},
        {"chat", Kind::ChatEditViewController, Style::FormSheet, true, true, false,
         [](auto& i) { StorageServiceLogic::openChatMemoViewer(i, std::nullopt, false, nullptr); }},
        {"picture", Kind::PicViewController, Style::FullScreen, false, false, false,
         [](auto& i) { StorageServiceLogic::openPicViewer(i, nullptr); }},
        {"recording", Kind::avTouchViewController, Style::FormSheet, false, false, false,
         [](auto& i) { StorageServiceLogic::openRecordViewer(i, "/tmp/rec.caf", nullptr); }},
        {"page curl", Kind::PDFExampleViewController, Style::FullScreen, false, false, false,
         [](auto& i) { StorageServiceLogic::openPdfViewer(i, nullptr); }},
        {"page image", Kind::PdfImageViewController, Style::FullScreen, false, false, false,
         [](auto& i) { StorageServiceLogic::openPdfImageViewer(i, false, nullptr, nullptr); }},
        {"player", Kind::VHAVPlayerViewController, Style::FullScreen, false, false, false,
         [](auto& i) { StorageServiceLogic::openMoviePlayer(i, nullptr); }},
        {"document", Kind::DocViewController, Style::FullScreen, false, false, true,
         [](auto& i) { StorageServiceLogic::openWebViewer(i, true, nullptr); }},
        {"pdf view", Kind::PDFViewController, Style::FullScreen, false, false, true,
         [](auto& i) { StorageServiceLogic::openPDFKitViewer(i, false, nullptr); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OpenerScreens::takeMade();
        auto info = record("/SHAREFILE/team/" + std::string(row.name) + ".txt", std::string(row.name) + ".txt");
        row.open(info);
        auto host = row.fromTabs ? host_->tabs : host_->split;
        // Has to be read before settle(), since afterwards a screen presented at once and one
        // presented later look the same.
        EXPECT_EQ(static_cast<bool>(host->presentedViewController()), row.atOnce);
        settle();
        auto presented = host->presentedViewController();
        ASSERT_TRUE(presented);
        EXPECT_EQ(presented->modalPresentationStyle(), row.style);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<ui::NavigationController>(presented)), row.inNavigation);
        auto screen = standIn(presented);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->kind(), row.kind);
        const auto made = OpenerScreens::takeMade();
        // Exactly one entry: an opener that made a spare screen, or made its screen twice, would
        // fail here even if the right one were presented.
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].kind, row.kind);
        // The player is the one screen that must also be started by its opener, and once only.
        if (row.kind == Kind::VHAVPlayerViewController) {
            EXPECT_EQ(screen->playbackStarts(), 1);
        }
        // Both hosts are shared by the rows. A screen left up would make the next row's check
        // before settling see the old controller, and the next screen would land on top of it and
        // not on the host.
        presented->dismissViewController(false);
        settle();
    }
}

// An opener must present from the topmost controller and not from the split view itself, which is
// already busy presenting another one.
TEST_F(OpenersTest, ScreensLandOnTopOfWhatIsAlreadyPresented) {
    auto first = std::make_shared<ui::ViewController>();
    host_->split->presentViewController(first, false);
    settle();
    StorageServiceLogic::openPdfViewer(record("/FILE/a.pdf", "a.pdf"), nullptr);
    settle();
    // Looks under first, because the split view goes on presenting first; the new screen is one
    // level further up the chain.
    auto top = first->presentedViewController();
    ASSERT_TRUE(standIn(top));
    EXPECT_EQ(top->presentingViewController(), first);
    EXPECT_TRUE(ui::ScreenInspector::warnings().empty());
}

// Compares what the editors receive in their requests. The binder editor gets a shortened and
// decoded name, while the memo editor gets the name as it stands.
TEST_F(OpenersTest, EditorsGetTheirPropertiesAndTheRemotePath) {
    // The binder display name drops the first 35 characters of a longer name, so this filler is
    // what must vanish. The rest, Caf%C3%A9%20notes, is then percent-decoded as UTF-8 into "Café
    // notes".
    const std::string prefix(35, 'x');
    auto shared = record("/SHAREFILE/team/m.txt", prefix + "Caf%C3%A9%20notes");
    shared->setIsOffLineMode(false);
    StorageServiceLogic::openBinderMemoViewer(shared, false, true);
    StorageServiceLogic::openMemoViewer(record("/FILE/memo/a.txt", prefix + "raw"), std::nullopt, false, nullptr);
    // No settle() is needed: the screens are made and recorded during the calls, even though they
    // are presented later.
    const auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].request.displayName, std::optional<std::string>("Café notes"));
    EXPECT_EQ(made[0].request.author, std::optional<std::string>("Ann"));
    EXPECT_TRUE(made[0].request.isReadOnly);
    EXPECT_EQ(made[0].request.remoteFileUrl, std::optional<std::string>("/SHAREFILE/team/m.txt"));
    EXPECT_EQ(made[1].request.displayName, std::optional<std::string>(prefix + "raw"));
    EXPECT_EQ(made[1].request.author, std::optional<std::string>("Ann"));
    // The setting holds one path, so after two openings it is that of the later one, the memo.
    EXPECT_EQ(settings_->remotePathOfCurrentFile(), std::optional<std::string>("/FILE/memo/a.txt"));
    // A personal binder memo carries no author.
    StorageServiceLogic::openBinderMemoViewer(record("/FILE/b/m.txt", "m.txt"), false, false);
    // The earlier takeMade emptied the record, so index 0 is the opening just above.
    EXPECT_FALSE(OpenerScreens::takeMade()[0].request.author);
}

// The rules for a binder name, one per row. No name stays none. A name shorter than 35 characters
// is returned untouched, with its %20 still in it. A longer one loses its first 35 characters and
// is decoded. A rest that is not valid percent-encoding, such as bad%ZZ, is shown undecoded. A
// name of exactly 35 characters leaves an empty text, not none.
TEST_F(OpenersTest, BinderDisplayNames) {
    const std::string prefix(35, 'p');
    const struct {
        std::optional<std::string> name;
        std::optional<std::string> shown;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::string("short%20name"), std::string("short%20name")},
        {prefix + "a%20b", std::string("a b")},
        {prefix + "bad%ZZ", std::string("bad%ZZ")},
        {prefix, std::string("")},
    };
    for (const auto& c : cases) EXPECT_EQ(StorageServiceLogic::binderDisplayName(c.name), c.shown);
}

TEST_F(OpenersTest, ThePictureViewerGetsTheRecordsIndexOrPagesAlone) {
    auto a = record("/FILE/p/a.jpg", "a.jpg");
    auto b = record("/FILE/p/b.jpg", "b.jpg");
    manager_->setPicArray({a, b});
    // A new record equal to b, not b itself: the index is found by comparing records, not
    // pointers. Its place in {a, b} gives 1.
    StorageServiceLogic::openPicViewer(record("/FILE/p/b.jpg", "b.jpg"), nullptr);
    EXPECT_EQ(OpenerScreens::takeMade()[0].request.picIndex, std::optional<std::int64_t>(1));
    auto stray = record("/FILE/q/c.jpg", "c.jpg");
    // The stray picture is not in the array, so the opener replaces the array with this one record
    // and starts at index 0, which keeps the index valid for the array the viewer pages through.
    StorageServiceLogic::openPicViewer(stray, nullptr);
    EXPECT_EQ(OpenerScreens::takeMade()[0].request.picIndex, std::optional<std::int64_t>(0));
    ASSERT_EQ(manager_->picArray().size(), 1u);
    EXPECT_EQ(manager_->picArray()[0], stray);
}

// Covers where a slide list keeps its cache file, then which options reach the page image screen
// when no slide list is opened.
TEST_F(OpenersTest, PageImageOptionsAndSlideCachePaths) {
    auto info = record("/FILE/s/deck.slist", "deck.slist");
    // With the cache on, the path is the work file without its page ending: ab12_p0.jpg gives
    // ab12, and ab12.jpg, which has no such ending, gives no path. With the cache off, it is the
    // work file's folder joined with the list's name.
    struct Row {
        const char* workFile;
        bool cache;
        std::optional<std::string> cachePath;
    } rows[] = {
        {"/tmp/pdfimage/ab12_p0.jpg", true, std::string("/tmp/pdfimage/ab12")},
        {"/tmp/pdfimage/ab12_p0.jpg", false, std::string("/tmp/pdfimage/deck.slist")},
        {"/tmp/pdfimage/ab12.jpg", true, std::nullopt},
    };
    for (const auto& row : rows) {
        // The opener reads the work file from the settings, not from an argument, so it must be
        // set before each call.
        settings_->setLocalPathOfCurrentFile(std::string(row.workFile));
        auto option = std::make_shared<StorageServiceLogicOpenersOptions>();
        // This option is what turns the page image opener towards the slide screen; the last part
        // below leaves it out and gets PdfImageViewController.
        option->set("isOpenSlideFile", "1");
        StorageServiceLogic::openPdfImageViewer(info, row.cache, nullptr, option);
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].kind, Kind::SlideImageViewController);
        EXPECT_EQ(made[0].request.isUseCache, row.cache);
        EXPECT_EQ(made[0].request.localPathOfCacheFile, row.cachePath) << row.workFile;
    }
    // A list's name that is not one safe name gives way to its key's last component.
    for (const std::string name : {"../deck.slist", "a/b.slist", ".."}) {
        auto odd = record("/FILE/s/k1.slist", name);
        settings_->setLocalPathOfCurrentFile(std::string("/tmp/pdfimage/ab12_p0.jpg"));
        auto option = std::make_shared<StorageServiceLogicOpenersOptions>();
        option->set("isOpenSlideFile", "1");
        StorageServiceLogic::openPdfImageViewer(odd, false, nullptr, option);
        const auto made = OpenerScreens::takeMade();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].request.localPathOfCacheFile, std::optional<std::string>("/tmp/pdfimage/k1.slist")) << name;
    }
    // Mode 1 is left unset, mode 2 is "1" and mode 3 is "0", so an absent option and an explicit
    // "0" must both come out as false.
    auto option = std::make_shared<StorageServiceLogicOpenersOptions>();
    option->set("isSlideMode2", "1");
    option->set("isSlideMode3", "0");
    option->set("slideFileName", "deck");
    option->set("willOpenCalendarLogFile", "1");
    option->slideFileInfoForSave = info;
    auto pdf = record("/FILE/s/a.pdf", "a.pdf");
    StorageServiceLogic::openPdfImageViewer(pdf, true, nullptr, option);
    const auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, Kind::PdfImageViewController);
    EXPECT_FALSE(made[0].request.isSlideMode1);
    EXPECT_TRUE(made[0].request.isSlideMode2);
    EXPECT_FALSE(made[0].request.isSlideMode3);
    EXPECT_EQ(made[0].request.slideFileName, std::optional<std::string>("deck"));
    EXPECT_EQ(made[0].request.slideFileInfoForSave, info);
    // Nothing in the test marks the record read-only or makes it the current file; both are
    // effects of the opener, on the record and on the settings.
    EXPECT_TRUE(pdf->isReadOnly());
    EXPECT_EQ(settings_->currentFileInfo(), pdf);
}

// The document preview differs from the openers above: it gets along without a file record, makes
// a preview controller and takes its content from the split view as data source.
TEST_F(OpenersTest, TheDocumentPreviewShowsTheWorkFileAtOnce) {
    // A split view that can also answer the preview's questions. It offers one item, enough for
    // the preview to have something to show.
    struct Source : ui::ViewController, ui::PreviewControllerDataSource {
        std::int64_t numberOfPreviewItemsInPreviewController(ui::PreviewController&) override { return 1; }
        std::string previewItemAtIndex(ui::PreviewController&, std::int64_t) override { return "file:///tmp/x.doc"; }
    };
    auto split = std::make_shared<Source>();
    splitWindow_->setRootViewController(split);
    // The opener presents from the host's split view, so the source has to take that place, and
    // the window's root too, before the call.
    host_->split = split;
    StorageServiceLogic::openWebViewer2(nullptr, false, nullptr);
    // Read without settle(), so a preview presented only later would fail here.
    auto preview = std::dynamic_pointer_cast<ui::PreviewController>(split->presentedViewController());
    ASSERT_TRUE(preview);
    // The cast brings the split view to its data source base, so that both sides of the comparison
    // have the same pointer type.
    EXPECT_EQ(preview->dataSource(), std::static_pointer_cast<ui::PreviewControllerDataSource>(split));
}

// ----------------------------------------------------------------------------- read-only and locks

TEST_F(OpenersTest, ReadOnlyMatrix) {
    struct Row {
        const char* name;
        std::function<void(fileInformation&)> change;
        bool readOnly;
    } rows[] = {
        {"plain", [](fileInformation&) {}, false},
        {"offline", [](fileInformation& i) { i.setIsOffLineMode(true); }, true},
        {"backup", [](fileInformation& i) { i.setFullPath(std::string("/BackupFolder/x.doc")); }, true},
        {"marked", [](fileInformation& i) { i.setIsReadOnly(true); }, true},
        {"own lock", [](fileInformation& i) { i.setLockUserId(std::string("ann")); }, false},
        {"other lock", [](fileInformation& i) { i.setLockUserId(std::string("alice")); }, true},
        {"empty lock", [](fileInformation& i) { i.setLockUserId(std::string()); }, false},
    };
    for (const auto& row : rows) {
        auto info = record("/FILE/d/x.doc", "x.doc");
        row.change(*info);
        EXPECT_EQ(StorageServiceLogic::isFileReadOnly(info), row.readOnly) << row.name;
    }
    // The record chosen to open read-only covers every equal record, not a changed one.
    auto chosen = record("/FILE/d/y.doc", "y.doc");
    // Opening read-only by choice is remembered in the settings, not on the record, so it has to
    // be recognised on records built later.
    settings_->setReadOnlyInfo(chosen);
    EXPECT_TRUE(StorageServiceLogic::isFileReadOnly(record("/FILE/d/y.doc", "y.doc")));
    auto newer = record("/FILE/d/y.doc", "y.doc");
    // The timestamp takes part in the comparison: a file changed since the choice was made is a
    // different record, and the choice no longer covers it.
    newer->setTimestamp(std::string("1800000000000"));
    EXPECT_FALSE(StorageServiceLogic::isFileReadOnly(newer));
}

// The callback receives whether the caller must stop. Own locks and the option that hides the
// dialog answer false at once; a foreign lock is asked about first, and the answer follows the
// button.
TEST_F(OpenersTest, LockQuestionCases) {
    std::vector<bool> answers;
    auto done = [&answers](bool stop) { answers.push_back(stop); };
    auto own = record("/FILE/d/own.doc", "own.doc");
    own->setLockUserId(std::string("ann"));
    StorageServiceLogic::needReturnWhenOtherLocked(own, nullptr, done);
    auto locked = record("/FILE/d/l.doc", "l.doc");
    locked->setLockUserId(std::string("alice"));
    locked->setLockUserName(std::string("Alice %@ %d"));
    StorageServiceLogicOpenersOptions hidden;
    hidden.set("isHiddenDialogWhenOpenLockedFile", "1");
    StorageServiceLogic::needReturnWhenOtherLocked(locked, &hidden, done);
    // Both calls have answered without leaving a question behind. The hidden dialog does not stop
    // the opening either.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_TRUE(StorageServiceLogic::takeRecordedSyncQuestions().empty());

    // Button 0 opens the file and button 1 cancels. The order matters: the second pass starts with
    // the choice left by the first.
    for (std::int64_t button : {0, 1}) {
        answers.clear();
        StorageServiceLogic::needReturnWhenOtherLocked(locked, nullptr, done);
        auto questions = StorageServiceLogic::takeRecordedSyncQuestions();
        ASSERT_EQ(questions.size(), 1u);
        // The holder's name is an argument, never a format.
        EXPECT_NE(questions[0].first.title.value_or("").find("Alice %@ %d"), std::string::npos);
        EXPECT_EQ(questions[0].first.buttons,
                  (std::vector<std::string>{ns::localizedString("button_open"), ns::localizedString("alert_cancel")}));
        // On the second pass the settings still held the record chosen by button 0 before the
        // call, so asking again must have cleared it. Without that, a cancelled question would
        // leave the old choice in force.
        EXPECT_FALSE(settings_->readOnlyInfo());
        questions[0].second(button);
        // Opening gives false, go on, and stores the locked record as the one to open read-only.
        // Cancelling gives true, stop, and stores nothing.
        EXPECT_EQ(answers, (std::vector<bool>{button == 1}));
        EXPECT_EQ(settings_->readOnlyInfo() == locked, button == 0);
    }
}

// ----------------------------------------------------------------------------- memo files

TEST_F(OpenersTest, MemoFilesUpToTheLimitOpenInTheBinderEditor) {
    const std::string limit(StorageServiceLogic::kMemoTextLimit, 'a');
    tree().addFile(ann(), "/FILE/memo/limit.txt", limit);
    tree().addFile(ann(), "/FILE/memo/over.txt", limit + "b");
    // "日本" in Shift-JIS with a CR LF line end.
    tree().addFile(ann(), "/FILE/memo/sjis.txt", std::string("\x93\xfa\x96\x7b\r\nx", 7));
    StorageServiceLogic::openMemoFile(record("/FILE/memo/limit.txt", "limit.txt"), false, nullptr, nullptr, std::nullopt);
    ASSERT_EQ(OpenerScreens::made().size(), 1u);
    EXPECT_EQ(settings_->initialContentOfCurrentFile()->size(), limit.size());
    // Empties the record, so that the check after the long file sees only what that opening made.
    OpenerScreens::takeMade();
    StorageServiceLogic::openMemoFile(record("/FILE/memo/over.txt", "over.txt"), false, nullptr, nullptr, std::nullopt);
    EXPECT_TRUE(OpenerScreens::made().empty());
    ASSERT_EQ(NeighbourServices::recordedAlerts().size(), 1u);
    EXPECT_EQ(NeighbourServices::recordedAlerts()[0].message,
              std::optional<std::string>(ns::localizedString("message_max_text_count")));
    StorageServiceLogic::openMemoFile(record("/FILE/memo/sjis.txt", "sjis.txt"), false, nullptr, nullptr, std::nullopt);
    // The bytes arrive as UTF-8 and the CR LF pair as a single LF, so the editor does not have to
    // deal with either form.
    EXPECT_EQ(settings_->initialContentOfCurrentFile(), std::optional<std::string>("日本\nx"));
    // The openings above are presented later than their calls; this runs the pending work before
    // the test ends.
    settle();
}

// The same lock question seen from the memo opener, whose opening waits in the question's callback
// until a button is given.
TEST_F(OpenersTest, MemoFilesLockedByAnotherUserAskOrOpenReadOnly) {
    tree().addFile(ann(), "/FILE/memo/l.txt", "text");
    auto locked = record("/FILE/memo/l.txt", "l.txt");
    locked->setLockUserId(std::string("alice"));
    StorageServiceLogicOpenersOptions hidden;
    hidden.set("isHiddenDialogWhenOpenLockedFile", "1");
    // With the dialog hidden nothing is asked, yet the foreign lock still counts: the editor opens
    // at once, read-only.
    StorageServiceLogic::openMemoFile(locked, false, nullptr, &hidden, std::nullopt);
    auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].request.isReadOnly);

    StorageServiceLogic::openMemoFile(locked, false, nullptr, nullptr, std::nullopt);
    auto questions = StorageServiceLogic::takeRecordedSyncQuestions();
    ASSERT_EQ(questions.size(), 1u);
    // Cancelling ends the opening without a screen.
    questions[0].second(1);
    EXPECT_TRUE(OpenerScreens::takeMade().empty());
    // The cancelled question was taken out of the record, so the file is opened again to get a new
    // one for the other button.
    StorageServiceLogic::openMemoFile(locked, false, nullptr, nullptr, std::nullopt);
    StorageServiceLogic::takeRecordedSyncQuestions()[0].second(0);
    made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].request.isReadOnly);
    settle();
}

// ----------------------------------------------------------------------------- binder listing

TEST_F(OpenersTest, BinderListingSendsItsApiVersionAndSortsWhatItKeeps) {
    tree().addFolder(ann(), "/FOLDER/binder");
    tree().addFile(ann(), "/FILE/binder/a.txt", "a");
    tree().addFolder(ann(), "/FOLDER/binder/sub");
    StorageServiceLogic::FileInfoList list;
    EXPECT_EQ(StorageServiceLogic::getBinderFolderInfo(std::string("/FOLDER/binder"), list, false, nullptr), 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0]->isFolder());
    EXPECT_EQ(list[1]->fileExt(), 5);
    const StorageServiceLogic::OptionDictionary version{{"x-qvr-api-version", "3.1"}};
    StorageServiceLogic::getBinderFolderInfo(std::string("/FOLDER/binder"), list, false, &version);
    std::vector<std::string> sent;
    // Requests without the header are passed over. The two listings must show up in the order they
    // were made: the default 2.0 first, then 3.1 from the options.
    for (const auto& request : server_->server().requests()) {
        if (auto header = request.header("x-qvr-api-version")) sent.push_back(*header);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"2.0", "3.1"}));
}

// Maps each failing status to the listing's result and to the alert it may raise. The result
// depends on the status alone; the flags and options change only whether an alert appears and with
// which title.
TEST_F(OpenersTest, BinderListingResultTable) {
    // The folder does exist, so the statuses below come from the injected fault and not from a
    // missing path.
    tree().addFolder(ann(), "/FOLDER/gone");
    struct Row {
        int status;
        std::int64_t result;
        // Raises the flag a row needs, after clear has lowered all three.
        std::function<void()> prepare;
        std::optional<std::string> title;  // none: no alert
        StorageServiceLogic::OptionDictionary option;
    };
    // The flags live in the configuration and the settings, so one raised by a row would otherwise
    // carry over into the next and change its alert.
    auto clear = [this] {
        config_->setIsFvrtFolderOpen(false);
        settings_->setIsLoadingFvrtFolder(false);
        settings_->setIsJumpingToShareFolder(false);
    };
    // For 404 an alert appears only with the first flag raised, and isDisableDialog404 takes it
    // away again. For 410 it appears by default; its option or the jumping flag silences it, and
    // the loading flag gives it another title.
    const std::vector<Row> rows = {
        {400, 27, clear, ns::localizedString("message_network_error_ex_css"), {}},
        {404, 9, clear, std::nullopt, {}},
        {404, 9, [this] { config_->setIsFvrtFolderOpen(true); }, ns::localizedString("message_folder_all_deleted"), {}},
        {404, 9, [this] { config_->setIsFvrtFolderOpen(true); }, std::nullopt, {{"isDisableDialog404", "1"}}},
        {410, 22, clear, ns::localizedString("message_sharefolder_gone"), {}},
        {410, 22, clear, std::nullopt, {{"isDisableDialog410", "1"}}},
        {410, 22, [this] { settings_->setIsJumpingToShareFolder(true); }, std::nullopt, {}},
        {410, 22, [this] { settings_->setIsLoadingFvrtFolder(true); },
         ns::localizedString("message_reset_upfolder_not_be_found"), {}},
        {500, 19, clear, ns::localizedString("warning"), {}},
    };
    for (const auto& row : rows) {
        clear();
        row.prepare();
        // A silent call must return the same result as a loud one and differ only in raising no
        // alert.
        for (bool silent : {false, true}) {
            emu::Fault fault;
            fault.status = row.status;
            // The fault answers a single request, so it has to be set again for each of the two
            // calls.
            fault.times = 1;
            server_->server().setFault("/FOLDER/gone", fault);
            // Removes the alerts of the previous call, so that the count below belongs to this
            // one.
            NeighbourServices::clearRecordedAlerts();
            StorageServiceLogic::FileInfoList list;
            EXPECT_EQ(StorageServiceLogic::getBinderFolderInfo(std::string("/FOLDER/gone"), list, silent, &row.option),
                      row.result);
            const auto alerts = NeighbourServices::recordedAlerts();
            if (silent || !row.title) {
                EXPECT_TRUE(alerts.empty()) << row.status;
            } else {
                ASSERT_EQ(alerts.size(), 1u) << row.status;
                EXPECT_EQ(alerts[0].title, row.title);
            }
        }
    }
    // Leaves the three flags lowered, as the last row's prepare may change when rows are added.
    clear();
}

}  // namespace
