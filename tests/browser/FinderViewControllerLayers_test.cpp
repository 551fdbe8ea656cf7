// The browser's layer model against the emulator's demo data: taps open folders and select
// files, listings are filtered and marked, failures of a listing end as the browser shows them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "Classes/browser/BrowserException.h"
#include "Classes/browser/ShareViewController.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/net/Gzip.h"
#include "platform/net/Reachability.h"
#include "tests/browser/BrowserTestSupport.h"

namespace browsertest {
namespace {

// The folder tab's browser whose jumps a test may replace.
class JumpingBrowser : public ShareViewController {
public:
    // Left empty by default. A test sets it to run its own code in the middle of a tap, which is
    // how errors are raised there.
    std::function<void(const Entry&)> favoriteJump;
    void jumpToFavoriteFolder(const Entry& entry) override {
        // Calling an empty std::function throws std::bad_function_call, so without this check a
        // tap on the favorites folder would fail in tests that set no jump.
        if (favoriteJump) favoriteJump(entry);
    }
};

// Each test starts with a fresh browser on the emulator's demo data and drives it through tap().
// The helpers read the state back: currentDirUk() the current folder, keyPaths() the keys of one
// layer, option() a flag of an entry in the deepest layer.
class LayersTest : public BrowserServerTest {
protected:
    void SetUp() override {
        BrowserServerTest::SetUp();
        browser = std::make_shared<JumpingBrowser>();
    }
    void TearDown() override {
        // The browser is released before the base fixture takes down what it set up, the reverse
        // of the order in SetUp.
        browser.reset();
        BrowserServerTest::TearDown();
    }

    // Taps the entry named so in the layer, as a display does.
    std::optional<FinderViewController::ResultDictionary> tap(std::int64_t layer, const std::string& name) {
        // rowOf answers -1 for a name that is not listed. EXPECT is used because ASSERT cannot
        // stand in a function that returns a value; the tap therefore still goes out with row -1
        // after the failure is noted.
        const std::int64_t row = rowOf(*browser, layer, name);
        EXPECT_GE(row, 0) << name << " is not in layer " << layer;
        return browser->updateFileDataForSelectLayer(layer, row, true, false);
    }
    std::string currentDirUk() const {
        // "(none)" keeps the case of no current folder apart from a folder that has no key, which
        // gives an empty string.
        auto dir = browser->currentDirInfo();
        return dir ? dir->uk().value_or("") : std::string("(none)");
    }
    std::vector<std::string> keyPaths(std::int64_t layer) const {
        std::vector<std::string> out;
        // The layer index is not checked here, so a test must know that the layer is open before
        // it asks.
        for (const auto& e : browser->fileInfoTable()[static_cast<std::size_t>(layer)]) out.push_back(e->uk().value_or(""));
        return out;
    }
    // Looks only at the last layer and takes the first entry with that display name. No options,
    // no such key, a value that is not text and a text other than "1" all count as false.
    bool option(const std::string& name, const std::string& key) const {
        const auto& layer = browser->fileInfoTable().back();
        for (const auto& e : layer) {
            if (e->displayName().value_or("") != name) continue;
            auto dic = e->option();
            if (!dic) return false;
            auto it = dic->find(key);
            const std::string* text = it == dic->end() ? nullptr : it->second.asString();
            return text && *text == "1";
        }
        // Without this failure a missing entry would answer false and quietly satisfy an
        // EXPECT_FALSE.
        ADD_FAILURE() << name << " not listed";
        return false;
    }

    std::shared_ptr<JumpingBrowser> browser;
};

TEST_F(LayersTest, FolderTabStartsAtItsVirtualRootsWithNothingSelected) {
    const auto& first = browser->fileInfoTable().at(0);
    ASSERT_GE(first.size(), 3u);
    EXPECT_EQ(first[0]->uk(), std::optional<std::string>("UK_MYFOLDER"));
    EXPECT_EQ(first[1]->uk(), std::optional<std::string>("UK_SHAREFOLDER"));
    EXPECT_EQ(first[2]->uk(), std::optional<std::string>("UK_FVRTFOLDER"));
    EXPECT_EQ(first.back()->uk(), std::optional<std::string>("UK_OFFLINEFOLDER"));
    EXPECT_TRUE(first.back()->isOffLineMode());
    // The selection path has one number for each layer: the selected row, or -1 for none. One
    // untouched layer therefore gives {-1}.
    EXPECT_EQ(browser->selectPath(), (std::vector<std::int64_t>{-1}));
    EXPECT_EQ(browser->currentLayer(), 0);
    EXPECT_FALSE(browser->currentDirInfo());
    EXPECT_FALSE(browser->currentFileInfo());
}

TEST_F(LayersTest, OpeningFoldersAndSelectingFilesMovesLayersSelectionsAndCurrentFolder) {
    // A tap that opens a folder returns no dictionary; a refused tap, tested further down, does.
    EXPECT_FALSE(tap(0, ns::localizedString("folder_name_myfolder2")));
    EXPECT_EQ(browser->fileInfoTable().size(), 2u);
    // Row 0 is now selected in the first layer, and the new layer joins with -1 because nothing in
    // it has been tapped.
    EXPECT_EQ(browser->selectPath(), (std::vector<std::int64_t>{0, -1}));
    EXPECT_EQ(browser->currentLayer(), 1);
    EXPECT_EQ(currentDirUk(), "UK_MYFOLDER");
    // The memo store is never shown; the special folders lead, the trash closes the folders.
    EXPECT_EQ(keyPaths(1), (std::vector<std::string>{"/FOLDER/.Favorite.", "/FOLDER/.MySlide.", "/FOLDER/Archive",
                                                     "/FOLDER/Notes", "/FOLDER/Opening", "/FOLDER/Reports",
                                                     "/FOLDER/.Trash.",
                                                     keyPaths(1).back()}));
    // The list above borrows its last key from the layer itself, so it proves the first seven keys
    // and the count of eight. The entry at the end is pinned down here by its name.
    EXPECT_EQ(browser->fileInfoTable()[1].back()->displayName(), std::optional<std::string>("readme.txt"));
    // Entries of the demo user are the user's own.
    for (const auto& e : browser->fileInfoTable()[1]) EXPECT_EQ(e->canEdit(), 1) << e->displayName().value_or("");

    tap(1, "Archive");
    tap(2, "2025");
    browser->setCurrPage(1);
    tap(3, "plan.txt");
    // The four layers are the roots, the user's folder, Archive and 2025. The tapped file adds
    // none, so the current layer stays 3 and the current folder stays 2025.
    EXPECT_EQ(browser->fileInfoTable().size(), 4u);
    EXPECT_EQ(browser->currentLayer(), 3);
    EXPECT_EQ(browser->currentFileInfo()->displayName(), std::optional<std::string>("plan.txt"));
    EXPECT_EQ(currentDirUk(), "/FOLDER/Archive/2025");
    EXPECT_EQ(browser->currPage(), 1) << "selecting a file keeps the page";

    // A file of an earlier layer drops the deeper layers; its layer's folder is current again.
    tap(1, "readme.txt");
    EXPECT_EQ(browser->fileInfoTable().size(), 2u);
    EXPECT_EQ(browser->currentLayer(), 1);
    // Layers and selections shrink together, from four to two, so no selection is left behind for
    // a layer that is gone.
    EXPECT_EQ(browser->selectPath().size(), 2u);
    EXPECT_EQ(currentDirUk(), "UK_MYFOLDER");
    EXPECT_EQ(browser->currentFileInfo()->displayName(), std::optional<std::string>("readme.txt"));
    // One opened folder remains on the way to the file. Notes, opened next, makes it two.
    EXPECT_EQ(browser->accessDirInfoArray().size(), 1u);

    // Opening a folder again lists it afresh and starts at page 0.
    browser->setCurrPage(2);
    clearRequests();
    tap(1, "Notes");
    tap(1, "Notes");
    // Two taps on the same folder give two requests: the layer already shown is not reused as a
    // cache.
    EXPECT_EQ(listingRequests().size(), 2u);
    EXPECT_EQ(browser->currentLayer(), 2);
    EXPECT_EQ(browser->currPage(), 0);
    EXPECT_EQ(currentDirUk(), "/FOLDER/Notes");
    // The file selected before, readme.txt, is no longer current once a folder is opened.
    EXPECT_FALSE(browser->currentFileInfo());
    EXPECT_EQ(browser->accessDirInfoArray().size(), 2u);
    EXPECT_EQ(takeAlerts().size(), 0u);
}

TEST_F(LayersTest, OneListingRequestPerOpenedFolderAndNoneForARefusedTap) {
    // The folders are put on the server before the trash is opened, since its listing is taken at
    // that tap.
    tree().addFolder(demo(), "/FOLDER/.Trash./Old");
    tree().addFolder(demo(), "/FOLDER/.Trash./Old/Older");
    tap(0, ns::localizedString("folder_name_myfolder2"));
    tap(1, ".Trash.");  // the trash itself opens
    ASSERT_EQ(browser->fileInfoTable().size(), 3u);
    // Selection and layer count are kept from before the refused tap, to show that it leaves both
    // untouched.
    const auto before = browser->selectPath();
    const auto rowsBefore = browser->fileInfoTable().size();
    clearRequests();

    // A folder inside the trash does not open. The refusal comes before any request, and the
    // caller learns of it from the returned dictionary.
    auto answer = tap(2, "Old");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->at("isNeedReturn"), "1");
    EXPECT_EQ(browser->selectPath(), before);
    EXPECT_EQ(browser->fileInfoTable().size(), rowsBefore);
    EXPECT_EQ(currentDirUk(), "/FOLDER/.Trash.");
    EXPECT_TRUE(listingRequests().empty());

    // No entry at the row: nothing at all.
    EXPECT_FALSE(browser->updateFileDataForSelectLayer(2, 99, true, false));
    // Layer 7 does not exist while three are open, so the method has to check the layer as well as
    // the row.
    EXPECT_FALSE(browser->updateFileDataForSelectLayer(7, 0, true, false));
    EXPECT_EQ(browser->selectPath(), before);
    EXPECT_TRUE(listingRequests().empty());

    // Three taps make three requests, in the order of the taps. Archive takes the place of Reports
    // in the same layer, and opening 2025 does not list its parent again.
    tap(1, "Reports");
    tap(1, "Archive");
    tap(2, "2025");
    EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/FOLDER/Reports", "/FOLDER/Archive", "/FOLDER/Archive/2025"}));
}

TEST_F(LayersTest, StoresOfMemosAndChatsAreHidden) {
    tap(0, ns::localizedString("folder_name_myfolder2"));
    // Here -1 is the wanted answer: the store is in the demo data's folder but is left out of the
    // layer.
    EXPECT_EQ(rowOf(*browser, 1, ".MEMO."), -1);
    tap(0, ns::localizedString("folder_name_sharefolder2"));
    tap(1, "Projects");
    EXPECT_EQ(rowOf(*browser, 2, ".CHAT."), -1);
    EXPECT_GE(rowOf(*browser, 2, "plan.txt"), 0);
    // Only the stores themselves: a file named like them stays.
    tree().addFile(demo(), "/SHAREFILE/Projects/.CHAT.notes.txt", "x");
    // The file was added after the folder had been listed, so the folder is tapped again to fetch
    // a new listing that contains it.
    tap(1, "Projects");
    EXPECT_GE(rowOf(*browser, 2, ".CHAT.notes.txt"), 0);
}

TEST_F(LayersTest, ConfidentialOptionsReachEveryLevelBelowTheDistributionFolder) {
    // The mark lies in the folder's id and is given to Secret alone. What the folders below show
    // must therefore be worked out from the place they are listed under.
    emu::NodeAttributes marked;
    marked.folderIdSuffix = "_confidential_distribution";
    tree().addFolder(demo(), "/SHAREFOLDER/Secret", marked);
    // Adding the deepest path is enough: the taps below find Level1 and Level2 on the way to it.
    tree().addFolder(demo(), "/SHAREFOLDER/Secret/Level1/Level2/Level3");
    tree().addFile(demo(), "/SHAREFILE/Secret/paper.txt", "x");
    tree().addFile(demo(), "/SHAREFILE/Secret/Level1/Level2/deep.txt", "x");

    tap(0, ns::localizedString("folder_name_sharefolder2"));
    // The distribution folder itself carries no such option; the marking starts with its children.
    EXPECT_FALSE(option("Secret", "isALCSubFolder1"));
    tap(1, "Secret");
    EXPECT_TRUE(option("Level1", "isALCSubFolder1"));
    EXPECT_FALSE(option("Level1", "isALCSubFolder2"));
    EXPECT_FALSE(option("paper.txt", "isALCSubFolder1")) << "files carry no folder options";
    tap(2, "Level1");
    // Direct children of Secret get isALCSubFolder1, and everything deeper gets isALCSubFolder2.
    // Level1 has the first, Level2 and Level3 have the second, and no level has both.
    EXPECT_TRUE(option("Level2", "isALCSubFolder2"));
    EXPECT_FALSE(option("Level2", "isALCSubFolder1"));
    tap(3, "Level2");
    EXPECT_TRUE(option("Level3", "isALCSubFolder2"));
    EXPECT_FALSE(option("deep.txt", "isALCSubFolder2"));
}

TEST_F(LayersTest, EachListingResultEndsAsTheBrowserShowsIt) {
    struct Case {
        int status;
        bool listed;          // shown as a layer
        std::string title;    // alert title key ("" none)
        std::string message;  // alert message key ("" none)
    };
    // A 404 counts as an empty folder and opens. The others open nothing: 410 puts its text in the
    // alert's title, 401 in the message, and 500 and 403 stay silent.
    const std::vector<Case> cases = {
        {404, true, "", ""},
        {410, false, "message_sharefolder_gone", ""},
        {401, false, "", "message_device_failed"},
        {500, false, "", ""},
        {403, false, "", ""},
    };
    tree().addFolder(demo(), "/SHAREFOLDER/Team");
    tap(0, ns::localizedString("folder_name_sharefolder2"));
    // Another folder is opened first, so there are three layers before the first case. Each
    // refused case then has to remove the layer left by the tap before it.
    tap(1, "Projects");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        endpoint().forceListing("/SHAREFOLDER/Team", c.status);
        // A page other than 0 is set before each case, so the 0 expected below is a real reset and
        // holds for refused listings too.
        browser->setCurrPage(3);
        clearRequests();
        tap(1, "Team");
        EXPECT_EQ(listingRequests(), (std::vector<std::string>{"/SHAREFOLDER/Team"}));
        const std::int64_t row = rowOf(*browser, 1, "Team");
        // A folder not opened is not selected: the folder shown stays the current one.
        EXPECT_EQ(browser->selectPath()[1], c.listed ? row : -1);
        EXPECT_EQ(browser->fileInfoTable().size(), c.listed ? 3u : 2u);
        EXPECT_EQ(browser->currentLayer(), c.listed ? 2 : 1);
        EXPECT_EQ(browser->currPage(), 0);
        if (c.listed) {
            EXPECT_TRUE(browser->fileInfoTable()[2].empty());
            EXPECT_EQ(currentDirUk(), "/SHAREFOLDER/Team");
        }
        // With both keys empty the list stays empty and no alert may appear. Otherwise exactly one
        // pair is expected, with an empty string for the half that has no key.
        std::vector<std::pair<std::string, std::string>> expected;
        if (!c.title.empty() || !c.message.empty())
            expected.emplace_back(c.title.empty() ? "" : ns::localizedString(c.title),
                                  c.message.empty() ? "" : ns::localizedString(c.message));
        EXPECT_EQ(takeAlerts(), expected);
        // Even 401 only alerts here. The sign-out belongs to a refusal raised inside a tap by
        // getFolderFileList, which has its own test below.
        EXPECT_EQ(recorder_->forcedLogouts, 0);
        EXPECT_EQ(recorder_->overlayDepth, 0) << "the overlay is taken down";
    }
    // Each opening tap shows the overlay once: five cases and the two taps before the loop make
    // seven.
    EXPECT_EQ(recorder_->overlayShown, static_cast<int>(cases.size()) + 2);
}

// An answer the client cannot read or will not take leaves no layer and says why, with one
// request for the tap; the next tap after the server mends it lists the folder.
// A listing cancelled while it is late leaves the folder shown current (the path bar names it),
// also after the redraw the tap makes, and the folder opens at the next tap.
TEST_F(LayersTest, ACancelledLateListingLeavesTheShownFolderCurrent) {
    tree().addFolder(demo(), "/SHAREFOLDER/Team");
    tap(0, ns::localizedString("folder_name_sharefolder2"));
    // The folder's key is noted while it is shown, to compare with after the cancelled tap.
    const std::string shown = currentDirUk();
    ASSERT_EQ(browser->currentLayer(), 1);
    // The stalled answer keeps the listing pending, so the cancel given when the overlay comes up
    // meets a request that is still under way.
    emuServer_->setFault("/SHAREFOLDER/Team", {.stall = true, .times = 1});
    recorder_->cancelOnOverlay = true;
    // Taps through the browser's own row method instead of the tap() helper, so that the redraw
    // after the tap is covered. It takes no layer; the row is one of the layer shown.
    browser->selectEntryAtRow(rowOf(*browser, 1, "Team"));
    recorder_->cancelOnOverlay = false;
    // The cancel flag is shared with later requests and is cleared by hand, so the second tap does
    // not start out cancelled.
    requestCancelFlag.store(false);
    EXPECT_EQ(browser->fileInfoTable().size(), 2u);
    EXPECT_EQ(browser->currentLayer(), 1);
    EXPECT_EQ(browser->selectPath()[1], -1);
    EXPECT_EQ(currentDirUk(), shown) << "the path bar names the folder shown, not the one cancelled";
    EXPECT_EQ(recorder_->overlayDepth, 0);
    // Empties the recorder without a check: whether a cancelled listing alerts is not a matter for
    // this test.
    takeAlerts();

    emuServer_->clearFaults();
    browser->selectEntryAtRow(rowOf(*browser, 1, "Team"));
    // The same row opens now, so the cancelled attempt left nothing that blocks the folder.
    EXPECT_EQ(browser->fileInfoTable().size(), 3u);
    EXPECT_EQ(currentDirUk(), "/SHAREFOLDER/Team");
}

TEST_F(LayersTest, RefusedListingAnswersAreSaidToThePerson) {
    // The bound is a static setting that would outlive the test. A destructor puts 0 back even
    // when an ASSERT leaves the test early.
    struct RestoreBound {
        ~RestoreBound() { RestStorageServiceAdaptor::setMaxListingBodyBytes(0); }
    } restore;
    // 4 << 20 is 4,194,304 bytes. The blank space alone, 8 << 20, is twice that, so the answer is
    // past the bound whatever its tags add.
    RestStorageServiceAdaptor::setMaxListingBodyBytes(4ll << 20);
    // An answer that passes the listing's bound: 8 MiB of blank space inside a listing.
    const std::string pastTheBound = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListResult xmlns=\"" +
                                     BrandSettings::shared()->protocolNamespace() + "\"><Contents " +
                                     std::string(8u << 20, ' ') + "/></ListResult>";
    enum class Refusal { kUnreadable, kStatus, kPastTheBound, kPastTheBoundCompressed, kNoAnswerInTime };
    struct Case {
        const char* what;
        Refusal refusal;
        int status;  // the status forced on the listing
    };
    const std::vector<Case> cases = {{"not well-formed", Refusal::kUnreadable, 0},
                                     {"too large (413)", Refusal::kStatus, 413},
                                     {"past the listing's bound", Refusal::kPastTheBound, 0},
                                     {"past the bound once inflated", Refusal::kPastTheBoundCompressed, 0},
                                     {"no answer within the request's time", Refusal::kNoAnswerInTime, 0}};
    // A server that starts its answer later than the request's time (one building a listing of
    // hundreds of MiB takes a minute): the listing times out.
    auto adaptor = std::dynamic_pointer_cast<RestStorageServiceAdaptor>(commonAppDelegate::cloudSrv()->storage());
    // The cast gives null for another kind of storage, and the lines below use the adaptor
    // directly, so the test must stop here and not just note a failure.
    ASSERT_TRUE(adaptor);
    // Read before the first case changes it, since both the loop and the destructor below put this
    // value back.
    const double requestTime = adaptor->requestTimeoutSeconds();
    struct RestoreRequestTime {
        // Holding the shared pointer keeps the adaptor alive until the destructor has written the
        // old time back.
        std::shared_ptr<RestStorageServiceAdaptor> adaptor;
        double seconds;
        ~RestoreRequestTime() { adaptor->setRequestTimeoutSeconds(seconds); }
    } restoreRequestTime{adaptor, requestTime};
    tree().addFolder(demo(), "/SHAREFOLDER/Team");
    tree().addFolder(demo(), "/SHAREFOLDER/Team/Inside");
    tap(0, ns::localizedString("folder_name_sharefolder2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refusal == Refusal::kUnreadable) {
            emu::Lies lies;
            // XML 1.0 does not allow most control characters, so an answer containing them is not
            // well-formed and the parser must reject it.
            lies.controlBytes.insert("/SHAREFOLDER/Team");
            endpoint().setLies(lies);
        } else if (c.refusal == Refusal::kStatus) {
            endpoint().forceListing("/SHAREFOLDER/Team", c.status);
        } else if (c.refusal == Refusal::kNoAnswerInTime) {
            // Half a second keeps the case short. The server stalls the one answer, so the time
            // limit is what ends the request.
            adaptor->setRequestTimeoutSeconds(0.5);
            emuServer_->setFault("/SHAREFOLDER/Team", {.stall = true, .times = 1});
        } else {
            const bool compressed = c.refusal == Refusal::kPastTheBoundCompressed;
            emu::Fault answer;
            // The status says success, so only the size of the body can lead to the refusal.
            answer.status = 200;
            // Blank space compresses to a small fraction of its size, so the packed body stays
            // well under 4 MiB. The bound can only be passed while inflating, which shows that it
            // counts inflated bytes.
            answer.body = compressed ? ns::net::gzipCompress(pastTheBound).value() : pastTheBound;
            answer.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
            // Without this header the client would take the packed bytes for XML, and the case
            // would test an unreadable answer instead of an oversized one.
            if (compressed) answer.headers.emplace_back("Content-Encoding", "gzip");
            emuServer_->setFault("/SHAREFOLDER/Team", answer);
        }
        clearRequests();
        tap(1, "Team");
        EXPECT_EQ(browser->fileInfoTable().size(), 2u) << "no layer for a refused answer";
        EXPECT_EQ(browser->currentLayer(), 1);
        // All five causes end in the same single alert, so the person is told that the folder
        // failed but not which refusal it was.
        EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                    {ns::localizedString("warning"), ns::localizedString("get_folder_failed")}}));
        EXPECT_EQ(recorder_->overlayDepth, 0);
        // Exactly one request: a refused answer is not asked for again on its own, not even after
        // a timeout.
        EXPECT_EQ(listingRequests(), std::vector<std::string>{"/SHAREFOLDER/Team"});

        // Everything a case may have set is taken back, whichever case it was, so the next tap
        // meets a server that answers properly and the usual request time.
        endpoint().setLies(emu::Lies{});
        endpoint().clearForcedListings();
        emuServer_->clearFaults();
        adaptor->setRequestTimeoutSeconds(requestTime);
        tap(1, "Team");
        ASSERT_EQ(browser->fileInfoTable().size(), 3u);
        EXPECT_EQ(keyPaths(2).front(), "/SHAREFOLDER/Team/Inside");
        EXPECT_TRUE(takeAlerts().empty());
        // Tapping the root again drops Team's layer and brings the browser back to two layers, the
        // state that each round's checks assume.
        tap(0, ns::localizedString("folder_name_sharefolder2"));
    }
}

TEST_F(LayersTest, UnreachableNetworkOnlyAlertsUnlessTheEntryIsOffline) {
    tap(0, ns::localizedString("folder_name_myfolder2"));
    const auto before = browser->selectPath();
    clearRequests();
    // The override makes the browser believe there is no network although the emulator is still
    // running. The empty request list below therefore proves that the tap stopped before asking.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    tap(1, "Notes");
    EXPECT_TRUE(browser->isNetworkErrorWhenNotOffline());
    // The selection is unchanged because the tap ends before it touches the layers.
    EXPECT_EQ(browser->selectPath(), before);
    EXPECT_EQ(browser->currentLayer(), 1);
    EXPECT_TRUE(listingRequests().empty());
    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {ns::localizedString("Network Error"), ns::localizedString("Can't connect to network.")}}));

    // The offline folder is served by the offline store, without the network.
    tap(0, ns::localizedString("folder_name_offlinefolder2"));
    // The error state lasts only until the next tap that needs no network; it does not have to be
    // cleared by hand.
    EXPECT_FALSE(browser->isNetworkErrorWhenNotOffline());
    EXPECT_EQ(browser->currentLayer(), 1);
    EXPECT_EQ(currentDirUk(), "UK_OFFLINEFOLDER");
    EXPECT_TRUE(takeAlerts().empty());
}

TEST_F(LayersTest, DeviceRefusalInsideATapSignsTheUserOutAndForgetsThePassword) {
    auto record = commonAppDelegate::configDefine();
    // Turned on first, so that finding it off at the end shows the refusal cleared it.
    record->setSavePasswordClient(true);
    record->setUploadFolderOfFvrt(std::string("/SHAREFOLDER/Revoked"));
    endpoint().forceListing("/SHAREFOLDER/Revoked", 401);
    // The replaced jump lists a folder that the server refuses with 401, so the error is raised
    // while the tap is still being handled.
    browser->favoriteJump = [this](const FinderViewController::Entry& entry) {
        browser->getFolderFileList("/SHAREFOLDER/Revoked", entry);
    };
    tap(0, ns::localizedString("folder_name_myfolder2"));
    // The tap catches the refusal itself: nothing is thrown out of it, and it returns no
    // dictionary.
    EXPECT_FALSE(tap(0, ns::localizedString("folder_name_favoritefolder2")));

    EXPECT_EQ(takeAlerts(), (std::vector<std::pair<std::string, std::string>>{
                                {"", ns::localizedString("message_device_failed")}}));
    EXPECT_EQ(recorder_->forcedLogouts, 1);
    EXPECT_FALSE(record->savePasswordClient());
    // The final steps of the tap ran: the layers are consistent again.
    EXPECT_EQ(browser->currentLayer(), static_cast<std::int64_t>(browser->selectPath().size()) - 1);
}

TEST_F(LayersTest, OtherErrorsInsideATapAreIgnoredOrPassOnAfterTheFinalSteps) {
    auto record = commonAppDelegate::configDefine();
    // No such folder is added to the tree, so the listing made by the jump fails without a forced
    // status.
    record->setUploadFolderOfFvrt(std::string("/SHAREFOLDER/Nowhere"));
    browser->favoriteJump = [this](const FinderViewController::Entry& entry) {
        browser->getFolderFileList("/SHAREFOLDER/Nowhere", entry);  // 9: not found
    };
    // This tap must return normally. An error that left it would end the test here, before the
    // check on sign-outs.
    tap(0, ns::localizedString("folder_name_favoritefolder2"));
    EXPECT_EQ(recorder_->forcedLogouts, 0);

    // std::logic_error is no error of the browser's own, so the tap must let it through and not
    // swallow it like the failed listing above.
    browser->favoriteJump = [](const FinderViewController::Entry&) { throw std::logic_error("not ours"); };
    tap(0, ns::localizedString("folder_name_myfolder2"));
    // Page 2 makes the check after the throw meaningful: only a reset during the failed tap can
    // turn it into 0.
    browser->setCurrPage(2);
    EXPECT_THROW(tap(0, ns::localizedString("folder_name_favoritefolder2")), std::logic_error);
    EXPECT_EQ(browser->currPage(), 0) << "the final steps ran before the error passed on";
    EXPECT_EQ(recorder_->forcedLogouts, 0);
    // Takes out any alerts of these taps unchecked; only sign-outs and the page matter here.
    takeAlerts();
}

TEST_F(LayersTest, ListingByPathMarksOfflineEntriesAndRaisesOnFailure) {
    // Called directly, the method returns the entries to its caller, with no tap involved and no
    // entry given (null).
    auto list = browser->getFolderFileList("/FOLDER/Archive", nullptr);
    ASSERT_EQ(names(list), (std::vector<std::string>{"2025"}));
    EXPECT_EQ(list[0]->canEdit(), 1);
    endpoint().forceListing("/FOLDER/Archive", 500);
    try {
        browser->getFolderFileList("/FOLDER/Archive", nullptr);
        // Reached only when nothing was thrown. Without it, a call that returned normally would
        // let the test pass.
        ADD_FAILURE() << "no error raised";
    } catch (const BrowserException& error) {
        // The name tells which operation failed and the reason carries the error number as text,
        // so callers compare strings.
        EXPECT_EQ(error.name(), "getFolderInfo");
        EXPECT_EQ(error.reason(), "19");
    }
    // The overlay must also be taken down when the method is left by an exception, or it would
    // stay over the browser.
    EXPECT_EQ(recorder_->overlayDepth, 0);
}

}  // namespace
}  // namespace browsertest
