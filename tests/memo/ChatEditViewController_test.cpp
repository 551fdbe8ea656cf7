// The chat composer and message viewer against the emulator, driven by taps and typing: the form
// sheet with and without the attachment switch, the send item's rule, the keyboard layouts, a
// text-only message, a failed send that keeps the text, shared-file, shared-folder and personal
// attachments (the server-side copy into the room's "Attachment_Folder"), camera photos and movies
// and a library item queued as uploads with the chat upload headers, removal, the close question,
// and the viewer opened through the openers with and without an attachment.
#include <gtest/gtest.h>

#include <optional>

#include <fstream>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/memo/ChatMessageFile.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "Classes/frame/VHCommon+UI.h"
#include "tests/data/HeldWrite.h"
#include "tests/data/ScopedRequestTime.h"
#include "tests/media/PickerTestSupport.h"
#include "tests/memo/ChatTestSupport.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/PortHold.h"

namespace {

using chattest::ChatScreenTest;
using ui::TestInput;
using Composer = ChatEditViewController;

// Several tests change settings that live in static classes rather than in the fixture, so this
// class puts them back after each test and keeps one test's camera or permissions from reaching
// the next. The checks on the bar, the camera and the queue are shared by the derived library and
// viewer fixtures.
class ChatComposerTest : public ChatScreenTest {
protected:
    // The camera and library folders lie under home_, which comes from the base fixture, so the
    // references to them are dropped before the base tears down. This also runs when an ASSERT has
    // ended the test early.
    void TearDown() override {
        ui::ImagePickerController::setCameraFolder("");
        photos::PhotoLibrary::setFolder("");
        photos::PhotoLibrary::clearCache();
        ui::DevicePermissions::reset();
        ChatScreenTest::TearDown();
    }
    // Compares by identity with the direct superview, so a button that was taken out of the bar
    // and one that is only hidden both give false. Tests that need to tell the two apart look at
    // superview() or isHidden() themselves.
    static bool inBar(const Composer& composer, const std::shared_ptr<ui::View>& view) {
        return view->superview().get() == composer.attachView().get() && !view->isHidden();
    }
    void setUpCamera() {
        const auto folder = home_.path() / "camera";
        writeFile(folder / "a.jpg", jpegPicture(0.9));
        writeFile(folder / "b.mov", ns::Data{'m', 'o', 'o', 'v'});
        ui::ImagePickerController::setCameraFolder(folder.string());
        ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, ui::PermissionSetting::Allow);
    }
    // The composer is itself presented, so the camera sits further along the chain and the walk
    // goes on to the topmost controller. The result is null when nothing is presented or when the
    // topmost one is something else; the refusal test relies on that.
    std::shared_ptr<ui::ImagePickerController> presentedCamera() {
        auto top = root_->presentedViewController();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        return std::dynamic_pointer_cast<ui::ImagePickerController>(top);
    }
    // Runs the upload queue until it is empty.
    bool runQueue() {
        StorageServiceLogic::startBatch(true);
        // The empty queue is the only sign of the end, so a caller must have queued its uploads
        // before; with nothing queued this succeeds at once and proves nothing.
        return waitFor([&] { return queuedUploads().empty(); });
    }
};

TEST_F(ChatComposerTest, TheNewMessageSheetAndItsSendItem) {
    auto composer = newComposer();
    EXPECT_EQ(composer->toolbar()->frame(), (cg::Rect{0, 0, 540, 40}));
    // The send item is pinned to the fifth place in the toolbar by identity, not by title, because
    // the viewer uses the same item with an empty title.
    EXPECT_EQ(composer->toolbar()->items()[4], composer->buttonSave());
    EXPECT_EQ(composer->buttonSave()->title(), ns::localizedString("chat_cmnt_send"));
    EXPECT_EQ(composer->buttonTitle()->title(), ns::localizedString("create_new_chat"));
    EXPECT_FALSE(composer->buttonSave()->isEnabled());
    // The controller owns these two views in this mode as well, but they must stay out of the view
    // tree of a new message.
    EXPECT_FALSE(composer->fileNameTextField()->superview());
    EXPECT_FALSE(composer->editTableView()->superview());
    // The body has the keyboard; a keyboard other than the 406-point one gives 275 and 346.
    EXPECT_TRUE(composer->detailTextField()->isFirstResponder());
    EXPECT_EQ(composer->detailTextField()->frame(), (cg::Rect{15, 55, 510, 275}));
    EXPECT_EQ(composer->attachView()->frame(), (cg::Rect{0, 346, 540, 50}));
    // The three buttons are placed from the right edge of the 540-point sheet: add covers 416 to
    // 446, album 456 to 492 and device 498 to 534. When the last two are absent or hidden, add
    // moves right to 500.
    EXPECT_EQ(composer->addAttachment()->frame(), (cg::Rect{540 - 124, 10, 30, 30}));
    EXPECT_EQ(composer->addAttachmentImageName(), "chat_file_add");
    EXPECT_TRUE(inBar(*composer, composer->deviceBtn()));
    EXPECT_TRUE(inBar(*composer, composer->albumBtn()));
    EXPECT_EQ(composer->deviceBtn()->frame(), (cg::Rect{540 - 42, 4, 36, 36}));
    EXPECT_EQ(composer->albumBtn()->frame(), (cg::Rect{540 - 84, 4, 36, 36}));
    snapshot("chat-composer-new.png");

    // One character enables Send, deleting it disables it again.
    type(composer, "a");
    EXPECT_TRUE(composer->buttonSave()->isEnabled());
    // The key goes to whatever has the keyboard, so this step depends on the body still being
    // first responder. The turn after it lets the change reach the send item before it is checked.
    TestInput::deleteBackward();
    turn();
    EXPECT_EQ(composer->detailTextField()->text(), "");
    EXPECT_FALSE(composer->buttonSave()->isEnabled());
    // A paste past 100000 units is refused whole.
    const std::string big(100001, 'x');
    EXPECT_FALSE(composer->textViewShouldChangeTextInRange(*composer->detailTextField(), {0, 0}, big));
    EXPECT_TRUE(composer->textViewShouldChangeTextInRange(*composer->detailTextField(), {0, 0}, big.substr(1)));
}

TEST_F(ChatComposerTest, WithoutTheAttachmentSwitchOnlyTheAddButtonStaysAndOnlySharedItemsAttach) {
    // Set before the composer is made, because the checks below read the layout it starts with.
    config_->setEnableChatAddFolder(false);
    auto composer = newComposer();
    EXPECT_EQ(composer->addAttachment()->frame(), (cg::Rect{540 - 40, 10, 30, 30}));
    // With the switch off the two buttons are not in the bar at all, unlike with an attachment,
    // where they stay in it and are hidden.
    EXPECT_FALSE(composer->deviceBtn()->superview());
    EXPECT_FALSE(composer->albumBtn()->superview());
    snapshot("chat-composer-switch-off.png");
    auto file = listed("/FOLDER", "Opening");
    // Without this, a listing that failed would hand over a null item, and the pick would attach
    // nothing for the wrong reason.
    ASSERT_TRUE(file);
    pick(personal("/Opening"), file, false);
    EXPECT_FALSE(composer->hasAttachment());
}

// Each round starts from the layout without a keyboard, shows a keyboard of a given width and
// checks where the text and the bar come to rest. Only the width differs between the rounds, so
// the width alone must select the layout.
TEST_F(ChatComposerTest, TheKeyboardEndFrameDecidesTheLayout) {
    auto composer = newComposer();
    struct Case {
        double keyboardWidth;
        cg::Rect text;
        double barY;
    };
    // The text and the bar follow the keyboard in an animation: wait for where they end.
    const auto laidOut = [&](const cg::Rect& text, double barY) {
        // Callers ignore the result: when the wait runs out, the EXPECTs after it compare the same
        // frames and print the ones actually found.
        return waitFor(
            [&] {
                return composer->detailTextField()->frame() == text &&
                       composer->attachView()->frame().minY() == barY;
            },
            30);
    };
    // The bar starts 16 points below the text in each layout. For 406 that is 55 + 220 + 16 = 291,
    // for 1024 it is 55 + 275 + 16 = 346, and without a keyboard 55 + 500 + 16 = 571. A change to
    // one height has to move its bar position too.
    for (const Case& c : {Case{406, {15, 55, 510, 220}, 291}, Case{1024, {15, 55, 510, 275}, 346}}) {
        SCOPED_TRACE(c.keyboardWidth);
        // A form sheet keeps the keyboard when its field lets go: the keyboard is put away.
        composer->detailTextField()->resignFirstResponder();
        ui::Keyboard::hide();
        turn();
        // Waiting for the full-height layout first makes sure that the frames checked after the
        // tap come from this round's keyboard and not from the one before.
        laidOut({15, 55, 510, 500}, 571);
        EXPECT_EQ(composer->detailTextField()->frame(), (cg::Rect{15, 55, 510, 500}));
        EXPECT_EQ(composer->attachView()->frame().minY(), 571);
        // The override has to be in place before the tap, since the tap is what brings the
        // keyboard up.
        ui::Keyboard::setFrameOverride(cg::Rect{0, 400, c.keyboardWidth, 368});
        TestInput::tap(composer->detailTextField());
        turn();
        laidOut(c.text, c.barY);
        EXPECT_EQ(composer->detailTextField()->frame(), c.text);
        EXPECT_EQ(composer->attachView()->frame(), (cg::Rect{0, c.barY, 540, 50}));
        snapshot("chat-composer-keyboard-" + std::to_string(static_cast<int>(c.keyboardWidth)) + ".png");
    }
}

TEST_F(ChatComposerTest, ATextOnlyMessageIsWrittenAtOnceAndTheListsAreTold) {
    auto composer = newComposer();
    // The text travels both in the message's file name and in its body. The slash checks that a
    // path separator comes back whole from the name and does not split it.
    type(composer, "Crane at 7, a/b");
    // Cleared after the composer is set up, so that the count below covers the send alone.
    emuServer_->clearRequests();
    tapItem(composer->toolbar(), composer->buttonSave());
    ASSERT_TRUE(closed(composer));
    EXPECT_EQ(chatRefreshes, 1);
    const auto written = messages();
    ASSERT_EQ(written.size(), 1u);
    const auto parts = parseChatMessageName(written[0].first);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->text, "Crane at 7, a/b");
    EXPECT_EQ(parts->attachmentPath, "");
    EXPECT_EQ(written[0].second.find("<filename>"), std::string::npos);
    // The list has one entry for a message without an attachment. With one it has three: the text,
    // the shown name and the path.
    EXPECT_EQ(parseChatTextXMLString(written[0].second), (std::vector<std::string>{"Crane at 7, a/b"}));
    // One synchronous request with the chat api version; nothing waits on the queue.
    auto sent = requests("POST", "/CHATPLAIN/");
    // Both methods are added up, so a send that made a POST and then a PUT would fail the count of
    // one as well.
    for (auto& put : requests("PUT", "/CHATPLAIN/")) sent.push_back(put);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("x-qvr-api-version"), std::optional<std::string>("2.1"));
    EXPECT_TRUE(queuedUploads().empty());
}

// A server that takes the message and holds it unanswered (the request time an hour): the
// overlay's Cancel ends the send at once and says once that the change may or may not have
// reached the server; the composer stays open with the text and the attachment, nothing is
// reported as sent, the lists are told to read again, and the late answer changes nothing.
TEST_F(ChatComposerTest, TheOverlaysCancelEndsASendTheServerHoldsAndKeepsTheComposer) {
    auto composer = newComposer();
    type(composer, "hold on");
    pick(shared("/Projects/plan.txt"), listed("/SHAREFOLDER/Projects", "plan.txt"), std::nullopt);
    ASSERT_TRUE(composer->hasAttachment());
    datatest::ScopedRequestTime longWait(3600);  // only the Cancel ends the wait
    ASSERT_TRUE(longWait.set());
    emuServer_->clearRequests();
    // Empties what earlier steps may have left, so that the alerts looked at later belong to this
    // send.
    takeAlerts();
    const auto held = datatest::cancelHeldWrite(*emuServer_, "POST", "/CHATPLAIN/",
                                                [&] { tapItem(composer->toolbar(), composer->buttonSave()); });
    ASSERT_EQ(held.cancels, 1);
    EXPECT_EQ(held.liveAtCancel, 1u) << "the send offers no Cancel of its own";
    turn();
    EXPECT_EQ(OverlayWait::liveCount(), 0u);
    // The flag must be down again once the cancelled send is over, so that the cancel does not
    // outlive the send it was meant for.
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(datatest::alertsSince(held).empty()) << "said before the server's answer told";
    // The server may have stored the message although no answer came, so the lists read again even
    // though nothing is reported as sent.
    EXPECT_EQ(chatRefreshes, 1) << "the lists were not told to read again";
    EXPECT_TRUE(shown(composer)) << "the composer was closed";
    EXPECT_EQ(composer->detailTextField()->text(), "hold on");
    EXPECT_TRUE(composer->hasAttachment());

    // The late answer: sent after all; said, and the composer closes as on a send, the lists
    // told to read again. One message went out.
    ASSERT_TRUE(datatest::answerLate(*emuServer_, held));
    ASSERT_TRUE(datatest::heldWriteWaitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(datatest::alertsSince(held), std::vector<std::string>{datatest::writeMadeLine()});
    closeAlerts();
    turn();
    EXPECT_FALSE(shown(composer)) << "the composer stayed open for a second send";
    // Cancel already counted one refresh, so at least two means that the late answer caused
    // another. The exact number is left open.
    EXPECT_GE(chatRefreshes, 2);
    // Counted over the whole test: neither the Cancel nor the late answer may lead to a second
    // POST of the same message.
    EXPECT_EQ(requests("POST", "/CHATPLAIN/").size(), 1u);
}

// Runs the same send against two error statuses, each with a new composer. What the alert says is
// left to the next test; this one checks that nothing was stored and nothing was lost.
TEST_F(ChatComposerTest, AFailedSendKeepsTheTextAndTheAttachment) {
    for (int status : {500, 413}) {
        SCOPED_TRACE(status);
        auto composer = newComposer();
        type(composer, "keep me");
        pick(shared("/Projects/plan.txt"), listed("/SHAREFOLDER/Projects", "plan.txt"), std::nullopt);
        ASSERT_TRUE(composer->hasAttachment());
        emu::Fault fault;
        fault.status = status;
        // The fault covers the message path only and is set after the pick, so the listing that
        // supplies the attachment still works.
        emuServer_->setFault("/CHATPLAIN/", fault);
        tapItem(composer->toolbar(), composer->buttonSave());
        // A failed send has no refresh or closing to wait for, so a fixed time is given before the
        // composer is checked.
        turn(0.3);
        closeAlerts();
        EXPECT_TRUE(shown(composer));
        EXPECT_EQ(composer->detailTextField()->text(), "keep me");
        EXPECT_TRUE(composer->hasAttachment());
        EXPECT_EQ(chatRefreshes, 0);
        EXPECT_TRUE(messages().empty());
        emuServer_->clearFaults();
        // Dismissing from the root goes round the composer's own cancel item, which would ask
        // about the unsent text and leave the sheet up for the next round.
        root_->dismissViewController(false);
        turn();
    }
}

// A send that no server took says why, once, and the text and the attachment stay in the
// composer for another try: the server gone, or failing without a reason of its own.
TEST_F(ChatComposerTest, ASendNoServerTookSaysWhyAndKeepsTheTextAndTheAttachment) {
    // The server's port, held once it is gone, so that no other test process's server takes it.
    const auto port = static_cast<std::uint16_t>(emuServer_->port());
    // Declared outside the loop so that the hold, taken in the second round, lasts until the test
    // ends.
    std::optional<testsupport::PortHold> held;
    // The order matters: stopping the server is not undone, so the round that needs a live server
    // to answer 500 has to come first.
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "server gone" : "server failing (500)");
        auto composer = newComposer();
        type(composer, "are you there?");
        pick(shared("/Projects/plan.txt"), listed("/SHAREFOLDER/Projects", "plan.txt"), std::nullopt);
        ASSERT_TRUE(composer->hasAttachment());
        takeAlerts();
        // Alerts can also be recorded by this second route. Both are emptied here, so that the
        // later check can show that the failure was not reported a second time there.
        NeighbourServices::clearRecordedAlerts();
        if (gone) {
            // Stopped only now because the pick above still needs the server for its listing.
            emuServer_->stop();
            held.emplace(port);
        } else {
            emu::Fault fault;
            fault.status = 500;
            emuServer_->setFault("/CHATPLAIN/", fault);
        }
        tapItem(composer->toolbar(), composer->buttonSave());
        ASSERT_TRUE(waitFor([] { return ui::ScreenInspector::currentAlert().has_value(); })) << "Send says nothing";
        if (gone) snapshot("chat-composer-send-server-gone.png");
        const auto alerts = takeAlerts();
        // Comparing the whole list, not just looking for the entry, also fails when a second alert
        // follows the first.
        EXPECT_EQ(alerts, (std::vector<std::pair<std::string, std::string>>{
                              {ns::localizedString("message_chat_send_failed"),
                               ns::localizedString("message_chat_send_not_taken")}}));
        EXPECT_TRUE(NeighbourServices::recordedAlerts().empty()) << "said once";
        EXPECT_TRUE(shown(composer));
        EXPECT_EQ(composer->detailTextField()->text(), "are you there?");
        EXPECT_TRUE(composer->hasAttachment());
        EXPECT_EQ(composer->attachNameLabel()->text(), "plan.txt");
        EXPECT_EQ(chatRefreshes, 0);
        emuServer_->clearFaults();
        root_->dismissViewController(false);
        turn();
    }
}

TEST_F(ChatComposerTest, SharedFilesAndFoldersAttachByTheirSharedPaths) {
    auto composer = newComposer();
    // The item is listed below /SHAREFOLDER, but a file is attached below /SHAREFILE. Only a
    // folder keeps the /SHAREFOLDER prefix, as the second half of this test shows.
    pick(shared("/Projects/plan.txt"), listed("/SHAREFOLDER/Projects", "plan.txt"), std::nullopt);
    EXPECT_TRUE(composer->hasAttachment());
    EXPECT_EQ(composer->attachPath(), "/SHAREFILE/Projects/plan.txt");
    EXPECT_FALSE(composer->isFolderAttachPath());
    EXPECT_EQ(composer->attachNameLabel()->text(), "plan.txt");
    // A file's picture is 42 points wide from x 4 and a folder's 30 points wide from x 10, so both
    // are centred on x 25 and the icon does not jump when one replaces the other.
    EXPECT_EQ(composer->fileImageView()->frame(), (cg::Rect{4, 10, 42, 30}));
    EXPECT_EQ(composer->addAttachmentImageName(), "chat_file_del");
    EXPECT_EQ(composer->addAttachment()->frame(), (cg::Rect{540 - 40, 10, 30, 30}));
    EXPECT_TRUE(composer->deviceBtn()->isHidden());
    EXPECT_TRUE(composer->buttonSave()->isEnabled());
    snapshot("chat-composer-attachment.png");

    // Choosing again replaces it: the folder of the shared tree.
    auto folder = listed("/SHAREFOLDER", "Projects");
    ASSERT_TRUE(folder);
    pick(shared("/Projects"), folder, true);
    EXPECT_EQ(composer->attachPath(), "/SHAREFOLDER/Projects");
    EXPECT_TRUE(composer->isFolderAttachPath());
    EXPECT_EQ(composer->fileImageView()->frame(), (cg::Rect{10, 10, 30, 30}));
    // Nothing has been typed: an attachment alone is enough to send.
    tapItem(composer->toolbar(), composer->buttonSave());
    ASSERT_TRUE(closed(composer));
    const auto written = messages();
    ASSERT_EQ(written.size(), 1u);
    const auto parts = parseChatMessageName(written[0].first);
    ASSERT_TRUE(parts);
    // The empty text still takes the first entry of the body's list, so the name and the path keep
    // their places.
    EXPECT_EQ(parts->text, "");
    EXPECT_EQ(parts->attachmentPath, "/SHAREFOLDER/Projects");
    EXPECT_EQ(parseChatTextXMLString(written[0].second),
              (std::vector<std::string>{"", "Projects", "/SHAREFOLDER/Projects"}));
}

TEST_F(ChatComposerTest, APersonalFileIsCopiedIntoTheRoomsAttachmentFolderAndTheMessageNamesTheCopy) {
    // The folder must be missing at the start, otherwise the test could not show that the copy
    // also works in a room that has never had an attachment.
    ASSERT_FALSE(tree().find(demo(), "/SHAREFILE/Projects/Attachment_Folder"));
    auto composer = newComposer();
    auto file = listed("/FOLDER/Opening", "scan.tif");
    ASSERT_TRUE(file);
    // Cleared before the pick and not before the send, because choosing the file is what starts
    // the copy.
    emuServer_->clearRequests();
    pick(personal("/Opening/scan.tif"), file, std::nullopt);
    EXPECT_TRUE(composer->isAddFromMyFile());
    // The target path is known as soon as the file is picked, before the copy has finished: the
    // room's folder, then Attachment_Folder, then the file's own name. The message later names
    // this path and not the personal one.
    EXPECT_EQ(composer->localMyFilePath(), "/SHAREFILE/Projects/Attachment_Folder/scan.tif");
    EXPECT_EQ(composer->attachPath(), composer->localMyFilePath());
    // The copy runs at once on a global queue; the emulator makes the missing folder.
    ASSERT_TRUE(waitFor([&] { return tree().find(demo(), "/SHAREFILE/Projects/Attachment_Folder/scan.tif").has_value(); }));
    std::vector<emu::Request> copies;
    for (const auto& r : emuServer_->requests())
        if (r.header("x-qvr-copy-src")) copies.push_back(r);
    // A copy is recognised by the header that names its source. Exactly one means that sending, or
    // picking, does not copy twice.
    ASSERT_EQ(copies.size(), 1u);
    // A server-side copy carries the upload type 0, whereas the queued uploads of camera pictures
    // carry 2.
    EXPECT_EQ(copies[0].header("x-qvr-uptype"), std::optional<std::string>("0"));
    type(composer, "scan");
    tapItem(composer->toolbar(), composer->buttonSave());
    ASSERT_TRUE(closed(composer));
    const auto written = messages();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(parseChatTextXMLString(written[0].second),
              (std::vector<std::string>{"scan", "scan.tif", "/SHAREFILE/Projects/Attachment_Folder/scan.tif"}));
}

TEST_F(ChatComposerTest, RemovingTheAttachmentSendsTextOnly) {
    auto composer = newComposer();
    pick(shared("/Projects/plan.txt"), listed("/SHAREFOLDER/Projects", "plan.txt"), std::nullopt);
    // The same button adds and removes: while something is attached, a tap on it takes the
    // attachment away.
    TestInput::tap(composer->addAttachment());
    turn();
    EXPECT_FALSE(composer->hasAttachment());
    EXPECT_EQ(composer->addAttachmentImageName(), "chat_file_add");
    EXPECT_EQ(composer->attachNameLabel()->text(), "");
    EXPECT_FALSE(composer->deviceBtn()->isHidden());
    // No text has been typed yet, so without the attachment there is nothing left to send.
    EXPECT_FALSE(composer->buttonSave()->isEnabled());
    type(composer, "just text");
    tapItem(composer->toolbar(), composer->buttonSave());
    ASSERT_TRUE(closed(composer));
    const auto written = messages();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].second.find("<attach>"), std::string::npos);
}

TEST_F(ChatComposerTest, CameraPhotosAndMoviesAreQueuedIntoTheAttachmentFolder) {
    setUpCamera();
    auto composer = newComposer();
    // The text alone would enable Send. That is what gives the check after the shutter its
    // meaning: Send is disabled there because the photo is still pending, not because the message
    // is empty.
    type(composer, "from the site");
    TestInput::tap(composer->deviceBtn());
    turn(0.6);
    auto camera = presentedCamera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->sourceType(), ui::ImagePickerControllerSourceType::Camera);
    EXPECT_EQ(camera->videoQuality(), ui::ImagePickerControllerQualityType::Type640x480);
    EXPECT_EQ(camera->mediaTypes().size(), 2u);
    ASSERT_TRUE(testsupport::serveUntil([&] { return camera->currentPicture() != nullptr; }));  // the lens's picture
    TestInput::tap(camera->shutterButton());
    // Send waits until the photo is the attachment.
    EXPECT_FALSE(composer->buttonSave()->isEnabled());
    turn(0.6);
    EXPECT_FALSE(composer->presentedViewController());
    EXPECT_TRUE(composer->hasAttachment());
    EXPECT_TRUE(composer->buttonSave()->isEnabled());
    const std::string photo = composer->attachPath();
    // A search with rfind from position 0 can only match at the start, so this is a test for the
    // prefix. The file name itself is chosen by the composer, so only its folder and its ending
    // are pinned.
    EXPECT_EQ(photo.rfind("/SHAREFILE/Projects/Attachment_Folder/", 0), 0u) << photo;
    EXPECT_TRUE(ns::hasSuffix(photo, ".jpg")) << photo;
    EXPECT_TRUE(composer->fileImageView()->image());
    auto queued = queuedUploads();
    ASSERT_EQ(queued.size(), 1u);
    // The queue keeps the remote name percent-encoded, so it is decoded before the comparison. A
    // name that cannot be decoded turns into an empty string and fails the check.
    EXPECT_EQ(urlDecoded(queued[0].remoteFileName).value_or(""), photo);

    // A movie replaces the photo; both uploads stay queued.
    TestInput::tap(composer->addAttachment());
    TestInput::tap(composer->deviceBtn());
    turn(0.6);
    camera = presentedCamera();
    ASSERT_TRUE(camera);
    camera->setCameraCaptureMode(ui::ImagePickerControllerCameraCaptureMode::Video);
    ASSERT_TRUE(camera->startVideoCapture());
    camera->stopVideoCapture();
    // The suffix is part of the condition so that the wait ends with the movie and cannot be met
    // by the photo's path.
    ASSERT_TRUE(waitFor([&] { return composer->hasAttachment() && ns::hasSuffix(composer->attachPath(), ".mov"); }));
    turn(0.6);
    EXPECT_FALSE(composer->presentedViewController());
    queued = queuedUploads();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[1].kind, 5);
    // The message is sent while both uploads are still queued, so it names a file that reaches the
    // server only when the queue runs below.
    tapItem(composer->toolbar(), composer->buttonSave());

    ASSERT_TRUE(closed(composer));

    // The queue delivers both into the room's folder with the chat upload headers.
    emuServer_->clearRequests();
    ASSERT_TRUE(runQueue());
    EXPECT_TRUE(tree().find(demo(), photo));
    std::size_t uploads = 0;
    for (const auto& r : emuServer_->requests()) {
        // The uploads' writes (the probes of their resume state carry no upload headers).
        if (r.path.find("Attachment_Folder") == std::string::npos || r.method != "POST") continue;
        ++uploads;
        EXPECT_EQ(r.header("x-qvr-uptype"), std::optional<std::string>("2")) << r.target;
        EXPECT_EQ(r.header("x-qvr-api-version"), std::optional<std::string>("2.1")) << r.target;
    }
    // The count also guards the loop above: if no request matched its filter, the header checks
    // would never run and the test would pass without them.
    EXPECT_EQ(uploads, 2u);
    const auto written = messages();
    ASSERT_EQ(written.size(), 1u);
    const auto body = parseChatTextXMLString(written[0].second);
    ASSERT_TRUE(body);
    ASSERT_EQ(body->size(), 3u);
    // The message names the movie alone, although the replaced photo was delivered to the room's
    // folder as well.
    EXPECT_TRUE(ns::hasSuffix((*body)[1], ".mov"));
}

// Each row breaks one condition and leaves the others met, so that the message can be traced to
// that condition. One composer serves all rows, which also shows that a refusal leaves the camera
// button usable.
TEST_F(ChatComposerTest, TheCameraRefusesWithoutCameraPermissionOrCapability) {
    auto composer = newComposer();
    struct Case {
        const char* name;
        bool camera;
        ui::PermissionSetting permission;
        std::int64_t disableAlbum;
        const char* message;
    };
    const Case cases[] = {
        {"no camera", false, ui::PermissionSetting::Allow, 0, "word_camera_not_exist"},
        {"denied", true, ui::PermissionSetting::Deny, 0, "messgae_privacy_camera_setting"},
        {"restricted", true, ui::PermissionSetting::Restricted, 0, "messgae_privacy_camera_setting"},
        {"not provided", true, ui::PermissionSetting::Allow, 1, "message_capability_not_provided"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.camera) {
            setUpCamera();
        } else {
            ui::ImagePickerController::setCameraFolder("");
        }
        // Has to follow setUpCamera, which sets the same permission to Allow and would undo the
        // row's Deny or Restricted.
        ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, c.permission);
        commonAppDelegate::configDefine()->setDisableAlbum(c.disableAlbum);
        TestInput::tap(composer->deviceBtn());
        turn();
        EXPECT_EQ(alertMessage(), ns::localizedString(c.message));
        closeAlerts();
        // The composer is the topmost controller once the alert is closed, so the lookup gives
        // null unless a camera was presented after all.
        EXPECT_FALSE(presentedCamera());
    }
    // This fixture's TearDown does not reset this value, so it is put back here. A failed EXPECT
    // does not leave the loop, so the line is still reached.
    commonAppDelegate::configDefine()->setDisableAlbum(0);
}

class ChatLibraryTest : public ChatComposerTest {
protected:
    // The base set-up runs first because the library is written below home_. Two pictures are
    // needed although only one can be attached: the second is there to run into the limit.
    void SetUp() override {
        ChatComposerTest::SetUp();
        const auto library = home_.path() / "library";
        writeFile(library / "Site" / "a.jpg", jpegPicture(0.2));
        writeFile(library / "Site" / "b.jpg", jpegPicture(0.7));
        photos::PhotoLibrary::setFolder(library.string());
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
    }
    pickertest::PickerDriver driver;
};

TEST_F(ChatLibraryTest, ALibraryItemIsPickedInAPopoverAndQueued) {
    auto composer = newComposer();
    TestInput::tap(composer->albumBtn());
    turn();
    auto picker = std::dynamic_pointer_cast<QMTImagePickerController>(composer->presentedViewController());
    ASSERT_TRUE(picker);
    // The configuration holds only a weak reference to the open picker. It must lead to this
    // picker while the popover is up and to nothing once the popover has gone, which is checked at
    // the end.
    EXPECT_EQ(commonAppDelegate::config()->tmpQMTPickerController().lock(), picker);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(picker->preferredContentSize(), (cg::Size{320, 480}));
    // An arrow pointing right puts the popover to the left of the album button, which sits near
    // the sheet's right edge.
    EXPECT_EQ(picker->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Right);
    EXPECT_EQ(picker->popoverPresentationController()->sourceView(), composer->albumBtn());
    // The driver works on the picker named here, so this comes before its first call.
    driver.driven = picker;
    // An ASSERT inside a helper only returns from that helper. The macro ends the test as well, so
    // that no taps follow on a list that never appeared.
    ASSERT_NO_FATAL_FAILURE(driver.waitForAlbumList());
    ASSERT_NO_FATAL_FAILURE(driver.openAlbum("Site"));
    driver.tapItem(0);
    // A second item is refused by the limit.
    driver.tapItem(1);
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, ns::localizedString("message_can_not_select_more_photo2"));
    closeAlerts();
    driver.tapBarItem(driver.grid()->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(waitFor([&] { return composer->hasAttachment(); }));
    // The attachment is set before the popover has finished closing, so the checks that it is gone
    // wait for the driver to settle.
    driver.settle();
    EXPECT_FALSE(commonAppDelegate::config()->tmpQMTPickerController().lock());
    EXPECT_FALSE(composer->presentedViewController());
    EXPECT_TRUE(ns::hasSuffix(composer->attachPath(), ".jpg"));
    EXPECT_EQ(composer->attachPath().rfind("/SHAREFILE/Projects/Attachment_Folder/", 0), 0u);
    const auto queued = queuedUploads();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(urlDecoded(queued[0].remoteFileName).value_or(""), composer->attachPath());
    EXPECT_TRUE(composer->buttonSave()->isEnabled());
}

TEST_F(ChatLibraryTest, AnItemThatCannotBeMovedOrAnAbandonedPickAttachesNothing) {
    auto composer = newComposer();
    // The export's file is gone before it could be moved.
    ns::Value item = ns::Value::dictionary();
    item.set(QMTImagePickerController::kMediaTypeKey, ns::Value(QMTImagePickerController::kMediaTypePhoto));
    item.set(QMTImagePickerController::kMediaURLKey, ns::Value((home_.path() / "gone.bin").string()));
    auto picker = QMTImagePickerController::initImagePicker2(1);
    composer->qmtImagePickerController(*picker, {item});
    EXPECT_FALSE(composer->buttonSave()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return ui::ScreenInspector::currentAlert().has_value(); }));
    EXPECT_EQ(ui::ScreenInspector::currentAlert()->title, ns::localizedString("message_chat_attach_failed"));
    closeAlerts();
    EXPECT_FALSE(composer->hasAttachment());
    EXPECT_TRUE(queuedUploads().empty());
    // A forced sign-out abandons the export: an empty list.
    composer->qmtImagePickerController(*picker, {});
    turn();
    EXPECT_FALSE(composer->hasAttachment());
    type(composer, "x");
    // Send is blocked while a chosen item is being prepared. This shows that neither the failed
    // item nor the empty list leaves that block behind: one typed character enables it again.
    EXPECT_TRUE(composer->buttonSave()->isEnabled());
}

// Covers the three ways out: an untouched composer closes without a question, the question's
// cancel answer keeps the draft, and its destroy answer closes the sheet without writing anything
// or telling the lists.
TEST_F(ChatComposerTest, CancellingAsksOnlyWhenThereIsSomethingToLose) {
    auto empty = newComposer();
    tapItem(empty->toolbar(), empty->buttonCancel());
    EXPECT_TRUE(closed(empty));
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());

    auto typed = newComposer();
    type(typed, "draft");
    tapItem(typed->toolbar(), typed->buttonCancel());
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("word_editing_chat_destory"));
    EXPECT_EQ(alert->message, ns::localizedString("message_question_editing_chat_destory"));
    EXPECT_TRUE(answer(ns::localizedString("alert_cancel")));
    EXPECT_TRUE(shown(typed));
    EXPECT_EQ(typed->detailTextField()->text(), "draft");
    tapItem(typed->toolbar(), typed->buttonCancel());
    EXPECT_TRUE(answer(ns::localizedString("button_destory")));
    EXPECT_TRUE(closed(typed));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(chatRefreshes, 0);
}

// Opens the same controller class read-only. What it shows does not come with the request alone:
// the author's name goes through the user defaults and the body through the settings, so both must
// be set before the viewer is made.
class ChatViewerTest : public ChatComposerTest {
protected:
    std::shared_ptr<Composer> openViewer(const std::string& body) {
        ns::UserDefaults::standardUserDefaults()->setString("Alice Example", Composer::kChatAuthorNameKey);
        OpenerScreenRequest request;
        request.remoteFileUrl = std::string("/CHATPLAIN/Projects/.CHAT./") + month() + "/chatX";
        request.displayName = std::string("chatX");
        request.isReadOnly = true;
        settings_->setInitialContentOfCurrentFile(body);
        auto viewer = make<Composer>(OpenerScreenKind::ChatEditViewController, request);
        // An ASSERT cannot be used in a function that returns a value, so a missing viewer is
        // reported here, the sheet is skipped and the caller's own ASSERT ends the test.
        EXPECT_TRUE(viewer);
        if (viewer) presentSheet(viewer);
        return viewer;
    }
};

TEST_F(ChatViewerTest, TheViewerShowsTheTextAndItsAttachment) {
    auto viewer = openViewer(chatMessageBody("See the plan.\nhttps://example.com", ChatAttachment{"plan.txt", "/SHAREFILE/Projects/plan.txt"}));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->buttonTitle()->title(), "Alice Example");
    EXPECT_FALSE(viewer->buttonSave()->isEnabled());
    EXPECT_EQ(viewer->buttonSave()->title(), "");
    EXPECT_EQ(viewer->detailTextField()->text(), "See the plan.\nhttps://example.com");
    EXPECT_FALSE(viewer->detailTextField()->isEditable());
    EXPECT_FALSE(viewer->detailTextField()->isFirstResponder());
    // This is the composer's layout without a keyboard: a read-only body never takes the focus, so
    // no keyboard takes space from it.
    EXPECT_EQ(viewer->detailTextField()->frame(), (cg::Rect{15, 55, 510, 500}));
    EXPECT_EQ(viewer->attachView()->frame(), (cg::Rect{0, 571, 540, 50}));
    // The button that adds or removes in the composer opens the attachment here.
    EXPECT_EQ(viewer->addAttachmentImageName(), "icon_view_file");
    EXPECT_EQ(viewer->attachNameLabel()->text(), "plan.txt");
    EXPECT_TRUE(viewer->deviceBtn()->isHidden());
    EXPECT_FALSE(viewer->detailTextField()->detectedLinks().empty());
    snapshot("chat-viewer-attachment.png");

    // Opening the attachment closes the viewer first, then the file opens read-only alone.
    TestInput::tap(viewer->addAttachment());
    ASSERT_TRUE(closed(viewer));
    // The file is opened only after the sheet has closed, so the opener needs some more time
    // before its record can be read.
    turn(0.5);
    const auto madeScreens = OpenerScreens::made();
    ASSERT_FALSE(madeScreens.empty());
    EXPECT_EQ(madeScreens.back().kind, OpenerScreenKind::MemoEditViewController);
    EXPECT_EQ(madeScreens.back().request.displayName, std::optional<std::string>("plan.txt"));
}

TEST_F(ChatViewerTest, AViewerWithoutAttachmentHasNoBarAndAGoneAttachmentSaysSo) {
    auto plain = openViewer(chatMessageBody("just text", std::nullopt));
    ASSERT_TRUE(plain);
    // Without the bar the text gains 40 points, 540 instead of 500, and ends at 595.
    EXPECT_EQ(plain->detailTextField()->frame(), (cg::Rect{15, 55, 510, 540}));
    EXPECT_TRUE(plain->attachView()->isHidden());
    snapshot("chat-viewer-plain.png");
    tapItem(plain->toolbar(), plain->buttonCancel());
    ASSERT_TRUE(closed(plain));

    auto gone = openViewer(chatMessageBody("old", ChatAttachment{"budget.txt", "/SHAREFILE/Projects/budget.txt"}));
    ASSERT_TRUE(gone);
    TestInput::tap(gone->addAttachment());
    // The viewer closes before the file is looked for, so even a missing file does not bring it
    // back. The alert appears after the sheet has gone.
    ASSERT_TRUE(closed(gone));
    turn(0.5);
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, ns::localizedString("file_not_exist"));
    ASSERT_EQ(alert->buttons.size(), 1u);
    EXPECT_EQ(alert->buttons[0].title, ns::localizedString("alert_ok_space"));
}

TEST_F(ChatViewerTest, TheOpenerShowsAChatFileInTheViewer) {
    const std::string name = std::string(36, 'c') + "hi";
    // The file is stored below /SHAREFILE, while the record below addresses it through /CHATPLAIN
    // with the same remaining path.
    tree().addFile(demo(), std::string("/SHAREFILE/Projects/.CHAT./") + month() + "/" + name,
                   chatMessageBody("hello from the opener", std::nullopt));
    auto record = std::make_shared<fileInformation>();
    record->setUk(std::string("/CHATPLAIN/Projects/.CHAT./") + month() + "/" + name);
    record->setDisplayName(name);
    record->setFileExt(5);
    auto option = std::make_shared<StorageServiceLogic::OpenFileOptions>();
    option->set("x-qvr-api-version", "2.1");
    // Drops the screens recorded earlier, so that the wait below can only be ended by the one this
    // call opens.
    OpenerScreens::takeMade();
    StorageServiceLogic::openFile(record, option, true, nullptr);
    ASSERT_TRUE(waitFor([&] { return !OpenerScreens::made().empty(); }));
    const auto madeScreens = OpenerScreens::made();
    EXPECT_EQ(madeScreens.back().kind, OpenerScreenKind::ChatEditViewController);
    // The slot makes the real viewer, which reads the downloaded body.
    auto viewer = make<Composer>(OpenerScreenKind::ChatEditViewController, madeScreens.back().request);
    ASSERT_TRUE(viewer);
    presentSheet(viewer);
    EXPECT_EQ(viewer->detailTextField()->text(), "hello from the opener");
    EXPECT_FALSE(viewer->detailTextField()->isEditable());
}

// These are static functions without a screen or a server behind them, so the test uses no
// fixture. The rows show that the leading slash is optional, that the folder flag selects the
// prefix, and that the root must match as a whole component: "/Shared Folderx" is not "Shared
// Folder".
TEST(ChatComposerRulesTest, DisplayPathsMapToAttachmentPaths) {
    struct Case {
        const char* display;
        bool folder;
        std::optional<std::string> path;
        bool personal;
    };
    const Case cases[] = {
        {"/Shared Folder/Projects/plan.txt", false, "/SHAREFILE/Projects/plan.txt", false},
        {"Shared Folder/Projects/plan.txt", false, "/SHAREFILE/Projects/plan.txt", false},
        {"/Shared Folder/Projects", true, "/SHAREFOLDER/Projects", false},
        {"/My Folder/Opening/scan.tif", false, std::nullopt, true},
        {"/Shared Folderx/plan.txt", false, std::nullopt, false},
        {"/Other/plan.txt", false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // Starts as true so that the rows expecting false pass only if the function writes the
        // flag itself. A personal path gives no shared path but sets the flag; an unknown root
        // gives neither.
        bool personal = true;
        EXPECT_EQ(Composer::sharedAttachPath(c.display, c.folder, "My Folder", "Shared Folder", personal), c.path);
        EXPECT_EQ(personal, c.personal);
    }
    // With the .fvrt ending the extension before it goes too, so "Plans.pdf.fvrt" is shown as
    // "Plans", while an ordinary name keeps its extension.
    EXPECT_EQ(Composer::attachmentShownName("Plans.pdf.fvrt"), "Plans");
    EXPECT_EQ(Composer::attachmentShownName("plan.txt"), "plan.txt");
}

}  // namespace
