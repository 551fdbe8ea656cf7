// cloud-client's application in-process and headless, signed in to the emulator: a memo editor
// holding typed, unsaved text when a sign-out nobody chose closes it. The text is kept for the
// account the editor was opened under, shown to no other account, and opened again in its editor
// at that account's next sign-in; its Save queues it once, under that account, and lets go of
// the keep. The person's own "Delete Uploads and Sign Out" deletes exactly that account's. A
// camera photo awaiting its save bar on the album tab goes the same way: kept with its pixels,
// title, comment and quality, gone from the tab, shown again under its save bar at its account's
// next sign-in only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Classes/data/OpenerScreens.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/CameraPicToolBar.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/memo/MemoEditViewController.h"
#include "Classes/media/PhotoPickerController.h"
#include "Classes/media/PhotoViewController.h"
#include "Classes/memo/NewMemoEditViewController.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "CloudServiceSDK/CloudService/TaskInfo.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/app/SignedInAppTestSupport.h"
#include "tests/data/QueuedUploads.h"
#include "tests/support/SmallFileSystem.h"

namespace {

namespace fs = std::filesystem;
using ui::ScreenInspector;

std::string keptWorkText(const char* key) { return ns::localizedString(key); }

class UnsavedWorkAtSignOutTest : public apptest::SignedInAppTest {
protected:
    void SetUp() override {
        SignedInAppTest::SetUp();
        // Two people of one company on this device.
        server.reset();
        server = std::make_unique<resttest::TreeServer>(home_.path(), emu::Options{},
                                                        std::vector<std::pair<std::string, std::string>>{
                                                            {"ann", "pw-1"}, {"bob", "pw-2"}});
        auto& center = ns::NotificationCenter::defaultCenter();
        signedInObserver_ = ns::ObserverToken(
            center, center.addObserver(StorageServiceLogic::kNotificationAccountSignedIn,
                                       [this](const ns::Notification&) { ++signedInNotices; }));
    }
    void TearDown() override {
        signedInObserver_ = {};
        SignedInAppTest::TearDown();
        ui::ImagePickerController::setCameraFolder("");
        ui::DevicePermissions::reset();
    }

    struct Kind {
        const char* name;
        // Opens the editor over the main window and types `text` into its body.
        std::function<std::shared_ptr<MemoEditViewController>(UnsavedWorkAtSignOutTest&, const std::string& text)> open;
    };
    struct Cause {
        const char* name;
        std::function<void()> signOut;
    };

    static std::vector<Cause> causes() {
        return {
            {"the idle timer", [] { ns::NotificationCenter::defaultCenter().post("autoSignOutTimeOver"); }},
            {"a device refused",
             [] {
                 ns::NotificationCenter::defaultCenter().post("NotificationUserDisabled", nullptr,
                                                              ns::Value::dictionary({{"KeyDeviceValidationFailed", "1"}}));
             }},
            {"the server's forced sign-out",
             [] {
                 ns::NotificationCenter::defaultCenter().post("NotificationUserDisabled", nullptr,
                                                              ns::Value::dictionary({{"KeyUserForbidden", "1"}}));
             }},
        };
    }

    static std::vector<Kind> kinds() {
        return {
            {"a new memo",
             [](UnsavedWorkAtSignOutTest& t, const std::string& text) {
                 auto editor = std::make_shared<MemoEditViewController>();
                 t.present(editor);
                 t.typeInto(editor, text);
                 return std::static_pointer_cast<MemoEditViewController>(editor);
             }},
            {"an opened memo",
             [](UnsavedWorkAtSignOutTest& t, const std::string& text) {
                 OpenerScreenRequest request;
                 request.remoteFileUrl = "/FILE/Memo/plan.txt";
                 request.displayName = "plan.txt";
                 auto settings = commonAppDelegate::settings();
                 settings->setRemotePathOfCurrentFile(std::string("/FILE/Memo/plan.txt"));
                 settings->setInitialContentOfCurrentFile(std::string());
                 auto editor = std::dynamic_pointer_cast<MemoEditViewController>(
                     OpenerScreens::make(OpenerScreenKind::MemoEditViewController, request).controller);
                 t.present(editor);
                 t.typeInto(editor, text);
                 return editor;
             }},
            {"a new binder memo",
             [](UnsavedWorkAtSignOutTest& t, const std::string& text) {
                 t.server->tree().addFolder(emu::UserRef{"ACME", t.signedInUser}, "/FOLDER/.MEMO./Work");
                 t.app->calDataManger()->setCurrentBinderName(std::string("Work"));
                 auto editor = std::make_shared<NewMemoEditViewController>();
                 t.present(editor);
                 t.typeInto(editor, text);
                 return std::static_pointer_cast<MemoEditViewController>(editor);
             }},
        };
    }

    void present(const std::shared_ptr<ui::ViewController>& screen) {
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        mainWindow()->presentViewController(screen, false);
        settle();
        ASSERT_EQ(mainWindow()->presentedViewController(), screen) << ScreenInspector::describeScreen();
    }
    void typeInto(const std::shared_ptr<MemoEditViewController>& editor, const std::string& text) {
        ui::TestInput::tap(editor->detailTextField());
        ASSERT_TRUE(ui::TestInput::typeText(text));
        ASSERT_TRUE(editor->contentChanged());
    }
    static void tapItem(const std::shared_ptr<ui::Toolbar>& toolbar, const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(item);
        const cg::Rect r = toolbar->frameForItem(*item);
        ui::TestInput::tap(toolbar, {r.midX(), r.midY()});
        settle();
    }

    // The sign-out's alerts answered, the splash taken down as the sign-in screen does.
    void leaveTheSplash() {
        for (int i = 0; i < 5; ++i) {
            const auto alert = ScreenInspector::currentAlert();
            if (!alert || alert->buttonTitles().empty()) break;
            ASSERT_TRUE(ScreenInspector::tapButton(alert->buttonTitles().front()));
            settle();
        }
        if (splashShown()) app->loginView->dismissViewController(false);
        app->setLoginSplashPresented(false);
        app->setIsLoginView(false);
        settle();
    }
    // A sign-in in this run, as the sign-in screen's does.
    void signInAs(const std::string& user, const std::string& password) {
        leaveTheSplash();
        ASSERT_FALSE(HasFatalFailure());
        saveAccount("ACME", user, password);
        // The offline folders chosen so far (none), as a session leaves them.
        auto defaults = ns::UserDefaults::standardUserDefaults();
        defaults->setObject(ns::Value(std::string()), OffLineBatchThread::kFolderStringsKey);
        defaults->setObject(ns::Value(std::string()), OffLineBatchThread::kShareFolderStringsKey);
        signedInUser = user;
        signedInNotices = 0;
        app->doLogin();
        ASSERT_TRUE(waitForLoginStatus(CalendarDataManager::kSignedInOnline)) << ScreenInspector::describeScreen();
        // What the sign-in says comes with its notice.
        ASSERT_TRUE(serveUntil([this] { return signedInNotices > 0; }));
        settle();
    }
    void signOutBy(const Cause& cause) {
        cause.signOut();
        ASSERT_TRUE(serveUntil([this] { return splashShown(); })) << ScreenInspector::describeScreen();
        settle();
        ASSERT_EQ(app->calDataManger()->loginStatus(), CalendarDataManager::kSignedOut);
    }

    // The files of kept unsaved work on the device, and every kept work of an account.
    static std::vector<fs::path> keptFiles() {
        std::vector<fs::path> out;
        const fs::path folder = PathLocalStore::fullPathOfTempFile("", PersonalItems::kCategoryUnsavedWork, false);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".plist") out.push_back(entry.path());
        return out;
    }
    static std::size_t keptWorkOf(const QueueAccount& account) {
        std::size_t n = 0;
        for (const auto& item : PersonalItems::of(nullptr, account)) n += item.kind == PersonalItemKind::unsavedWork;
        return n;
    }
    // An account of the emulator (its server as the first sign-in named it).
    QueueAccount account(const std::string& user) {
        if (const auto signedIn = StorageServiceLogic::signedInAccount()) server_ = signedIn->server;
        QueueAccount a;
        a.company = "ACME";
        a.user = user;
        a.server = server_;
        return a;
    }
    std::string server_;

    // The memo editor reopened over the main window, with the alert that says so (answered).
    std::shared_ptr<MemoEditViewController> reopenedEditor() {
        std::shared_ptr<MemoEditViewController> editor;
        const bool found = serveUntil([this, &editor] {
            // The sign-in's own alerts come first; each is answered as the person does.
            for (auto screen = mainWindow()->presentedViewController(); screen; screen = screen->presentedViewController())
                if (auto e = std::dynamic_pointer_cast<MemoEditViewController>(screen)) editor = e;
            const auto alert = ScreenInspector::currentAlert();
            if (!editor && alert && !alert->buttonTitles().empty()) ScreenInspector::tapButton(alert->buttonTitles().front());
            return editor != nullptr;
        });
        if (!found) return nullptr;
        settle();
        return editor;
    }


    // The memos on the queue whose text is `text`, and whether each is `account`'s.
    static std::size_t queuedMemosOf(const std::string& text, const QueueAccount& owner) {
        std::size_t queued = 0;
        auto client = commonAppDelegate::cloudSrv();
        std::lock_guard lock(client->batchLock());
        for (const auto& entry : *client->batchQueue()) {
            auto command = CloudServiceCommand::read2Cmd(entry->fileName().value_or(""));
            const auto data = command && command->inputParameter() ? command->inputParameter()->memoryData() : nullptr;
            if (!data || std::string(data->begin(), data->end()) != text) continue;
            EXPECT_TRUE(sameAccount(entry->queuedBy(), owner));
            ++queued;
        }
        return queued;
    }
    // A new memo editor over the main window with `text` typed.
    std::shared_ptr<MemoEditViewController> typeNewMemo(const std::string& text) {
        auto editor = std::make_shared<MemoEditViewController>();
        present(editor);
        typeInto(editor, text);
        return editor;
    }
    void answerEveryAlert() {
        while (ScreenInspector::currentAlert() && !ScreenInspector::currentAlert()->buttonTitles().empty()) {
            ASSERT_TRUE(ScreenInspector::tapButton(ScreenInspector::currentAlert()->buttonTitles().front()));
            settle();
        }
    }
    std::size_t alertsSaying(const std::string& message) const {
        std::size_t n = 0;
        for (const auto& alert : ScreenInspector::presentedAlerts()) n += alert.info.message == message;
        return n;
    }

    // ---- the album's camera photo
    // A camera whose lens sees one picture whose every pixel differs from its neighbours' (a
    // lossy keep shows).
    void setUpCamera() {
        const fs::path folder = home_.path() / "camera";
        fs::create_directories(folder);
        cg::Bitmap picture(320, 240, cg::PixelFormat::RGB24);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, cg::Pixel{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 5),
                                                 static_cast<std::uint8_t>(x ^ y), 255});
        const auto jpeg = picture.jpegData(0.9);
        ASSERT_TRUE(jpeg);
        std::ofstream(folder / "shot.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
        ui::ImagePickerController::setCameraFolder(folder.string());
        ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, ui::PermissionSetting::Allow);
    }
    // The album tab of the main window, and its index.
    std::pair<std::size_t, std::shared_ptr<PhotoViewController>> albumTab() const {
        const auto& screens = mainWindow()->tabVCRight()->viewControllers();
        for (std::size_t i = 0; i < screens.size(); ++i)
            if (auto album = std::dynamic_pointer_cast<PhotoViewController>(screens[i])) return {i, album};
        return {0, nullptr};
    }
    std::shared_ptr<PhotoPickerController> cameraShown() const {
        return std::dynamic_pointer_cast<PhotoPickerController>(mainWindow()->presentedViewController());
    }
    // On the album tab: the camera opened, a photo shot, its title, comment and quality set
    // through the save bar's dialogs. Answers the photo as the save bar holds it.
    ui::ImagePtr takePhoto(const std::string& title, const std::string& comment, std::int64_t quality) {
        auto [index, album] = albumTab();
        EXPECT_TRUE(album);
        if (!album) return nullptr;
        mainWindow()->changeToRightIndex(static_cast<std::int64_t>(index));
        commonAppDelegate::configDefine()->setDefaultRedirectSave(false);
        album->deviceAction();
        settle();
        auto picker = album->imagePicker();
        EXPECT_TRUE(picker && cameraShown() == picker) << ScreenInspector::describeScreen();
        if (!picker) return nullptr;
        EXPECT_TRUE(serveUntil([&] { return picker->currentPicture() != nullptr; }));
        ui::TestInput::tap(picker->shutterButton());
        EXPECT_TRUE(album->imageToSave() && album->saveImageView());
        album->itemComment();
        auto comments = album->commentDialog();
        EXPECT_TRUE(comments);
        if (!comments) return nullptr;
        comments->titleField()->setText(title);
        comments->txtView()->setText(comment);
        album->tessaradialogButtonTouchUpInside(*comments, 0);
        album->itemSize();
        auto sizes = album->qualityDialog();
        EXPECT_TRUE(sizes);
        if (!sizes) return nullptr;
        sizes->setSelectIndex(quality);
        album->tessaradialogButtonTouchUpInside(*sizes, 0);
        settle();
        return album->imageToSave();
    }
    // Taps a save-bar item of the album: 0 cancel, 1 menu, 2 save.
    void tapSaveBar(const std::shared_ptr<PhotoViewController>& album, std::size_t index) {
        ASSERT_TRUE(album->saveImageView());
        std::shared_ptr<CameraPicToolBar> bar;
        for (const auto& sub : album->saveImageView()->subviews())
            if (auto found = std::dynamic_pointer_cast<CameraPicToolBar>(sub)) bar = found;
        ASSERT_TRUE(bar);
        tapItem(bar, album->saveBarItems().at(index));
    }
    // The album showing a kept photo under its save bar, its tab selected (the sign-in's alerts
    // answered as the person does).
    std::shared_ptr<PhotoViewController> reopenedPhoto() {
        const auto album = albumTab().second;
        if (!album) return nullptr;
        const bool found = serveUntil([&] {
            if (album->imageToSave() && album->saveImageView() && cameraShown()) return true;
            const auto alert = ScreenInspector::currentAlert();
            if (alert && !alert->buttonTitles().empty()) ScreenInspector::tapButton(alert->buttonTitles().front());
            return false;
        });
        if (!found) return nullptr;
        settle();
        return album;
    }
    static bool samePixels(const ui::ImagePtr& a, const ui::ImagePtr& b) {
        if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return false;
        for (int y = 0; y < a->pixelHeight(); ++y)
            for (int x = 0; x < a->pixelWidth(); ++x) {
                const cg::Pixel p = a->pixelAt(x, y), q = b->pixelAt(x, y);
                if (p.r != q.r || p.g != q.g || p.b != q.b) return false;
            }
        return true;
    }
    // The photos on the queue, each checked to be `owner`'s.
    static std::size_t queuedPhotosOf(const QueueAccount& owner) {
        std::size_t queued = 0;
        auto client = commonAppDelegate::cloudSrv();
        std::lock_guard lock(client->batchLock());
        for (const auto& entry : *client->batchQueue()) {
            auto command = CloudServiceCommand::read2Cmd(entry->fileName().value_or(""));
            const auto remote = command && command->inputParameter() ? command->inputParameter()->remoteFileName() : std::nullopt;
            if (!remote || remote->find(".jpg") == std::string::npos) continue;
            EXPECT_TRUE(sameAccount(entry->queuedBy(), owner)) << *remote;
            ++queued;
        }
        return queued;
    }
    // Nothing of a photo shown on the album tab nor over the window.
    void expectNoPhotoShown() {
        const auto album = albumTab().second;
        ASSERT_TRUE(album);
        EXPECT_FALSE(album->imageToSave());
        EXPECT_FALSE(album->saveImageView());
        EXPECT_FALSE(cameraShown()) << ScreenInspector::describeScreen();
    }
    // Whether an alert said a kept photo was opened again, named by the moment it was taken.
    static bool photoReopeningSaid() {
        const std::string named = ns::localizedString("button_photo") + " (20";
        for (const auto& alert : ScreenInspector::presentedAlerts())
            if (alert.info.title == keptWorkText("title_kept_work_reopened") && alert.info.message.find(named) != std::string::npos)
                return true;
        return false;
    }

    std::string signedInUser = "ann";
    int signedInNotices = 0;
    ns::ObserverToken signedInObserver_;
};

// Every cause × every kind: the typed text is kept as ann's before the editor closes; bob's
// sign-in sees nothing of it (the keep stays, counted as another account's); ann's next sign-in
// opens it again, said, with its exact text; its Save queues it once under ann and the keep goes.
TEST_F(UnsavedWorkAtSignOutTest, AForcedSignOutKeepsTheTypedMemoForItsAccountsNextSignIn) {
    int round = 0;
    for (const auto& cause : causes()) {
        for (const auto& kind : kinds()) {
            SCOPED_TRACE(std::string(cause.name) + " / " + kind.name);
            ++round;
            signInWithSavedAccount();
            ASSERT_FALSE(HasFatalFailure());
            signedInUser = "ann";
            const QueueAccount ann = account("ann");
            const std::string text = "Ann's draft " + std::to_string(round) + " \u00e9t\u00e9";
            auto editor = kind.open(*this, text);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(editor);

            signOutBy(cause);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_FALSE(editor->presentingViewController());
            EXPECT_EQ(keptFiles().size(), 1u);
            EXPECT_EQ(keptWorkOf(ann), 1u);

            // bob: nothing of ann's shown; the keep stays ann's.
            signInAs("bob", "pw-2");
            ASSERT_FALSE(HasFatalFailure());
            for (auto screen = mainWindow()->presentedViewController(); screen; screen = screen->presentedViewController())
                EXPECT_FALSE(std::dynamic_pointer_cast<MemoEditViewController>(screen)) << ScreenInspector::describeScreen();
            for (const auto& alert : ScreenInspector::presentedAlerts())
                EXPECT_EQ(alert.info.message.find(text), std::string::npos) << alert.info.message;
            EXPECT_EQ(keptWorkOf(account("bob")), 0u);
            EXPECT_EQ(keptWorkOf(ann), 1u);
            EXPECT_EQ(keptFiles().size(), 1u);
            // bob's session ends by itself (an immediate sign-out).
            app->forceLogout();
            settle();

            // ann again: reopened with its exact text, said.
            ScreenInspector::clearAlertLog();
            signInAs("ann", "pw-1");
            ASSERT_FALSE(HasFatalFailure());
            StorageServiceLogic::forceStopBatch();
            auto reopened = reopenedEditor();
            ASSERT_TRUE(reopened) << ScreenInspector::describeScreen();
            EXPECT_EQ(reopened->className(), editor->className());
            EXPECT_EQ(reopened->detailTextField()->text(), text);
            bool said = false;
            for (const auto& alert : ScreenInspector::presentedAlerts())
                said = said || (alert.info.title == keptWorkText("title_kept_work_reopened") &&
                                alert.info.message == ns::localizedFormat("message_kept_work_reopened", text));
            EXPECT_TRUE(said);
            while (ScreenInspector::currentAlert()) {
                ASSERT_TRUE(ScreenInspector::tapButton(ScreenInspector::currentAlert()->buttonTitles().front()));
                settle();
            }
            EXPECT_EQ(keptFiles().size(), 1u);

            tapItem(reopened->toolbar(), reopened->buttonSave());
            ASSERT_TRUE(serveUntil([&] { return !reopened->presentingViewController(); }))
                << ScreenInspector::describeScreen();
            std::size_t queued = 0;
            auto client = commonAppDelegate::cloudSrv();
            {
                std::lock_guard lock(client->batchLock());
                for (const auto& entry : *client->batchQueue()) {
                    auto command = CloudServiceCommand::read2Cmd(entry->fileName().value_or(""));
                    const auto data = command && command->inputParameter() ? command->inputParameter()->memoryData() : nullptr;
                    if (!data || std::string(data->begin(), data->end()) != text) continue;
                    ++queued;
                    EXPECT_TRUE(sameAccount(entry->queuedBy(), ann));
                }
            }
            // A binder memo is written at once, into ann's binder; once, and never bob's.
            for (const auto& user : {std::string("ann"), std::string("bob")}) {
                for (const auto& path : server->tree().listing(emu::UserRef{"ACME", user}, "/FOLDER/.MEMO./Work")) {
                    if (path.back() == '/') continue;
                    if (server->tree().content(emu::UserRef{"ACME", user}, "/FILE" + path) != text) continue;
                    EXPECT_EQ(user, "ann") << path;
                    ++queued;
                }
            }
            EXPECT_EQ(queued, 1u);
            EXPECT_TRUE(keptFiles().empty());
            EXPECT_EQ(keptWorkOf(ann), 0u);
            quit();
            fs::remove_all(PathLocalStore::temporaryDirectory());
        }
    }
}

// The keep names the account the editor was opened under, not the one signed in when the
// sign-out comes (a session of another account begun meanwhile).
TEST_F(UnsavedWorkAtSignOutTest, TheKeepBelongsToTheAccountTheEditorWasOpenedUnder) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    const QueueAccount ann = account("ann");
    typeNewMemo("Ann's note");
    ASSERT_FALSE(HasFatalFailure());
    commonAppDelegate::cloudSrv()->setSendingAccount(account("bob"));
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(keptWorkOf(ann), 1u);
    EXPECT_EQ(keptWorkOf(account("bob")), 0u);
}

// A full disk at the sign-out: the text is held in memory for this run, said once, and ann's
// next sign-in in this run opens it again; its Save queues it once.
TEST_F(UnsavedWorkAtSignOutTest, AFullDiskHoldsTheTypedMemoForThisRunAndSaysSo) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    const QueueAccount ann = account("ann");
    const std::string text = "Ann's words on a full disk";
    typeNewMemo(text);
    ASSERT_FALSE(HasFatalFailure());
    // The keeper's folder full (the rest of the sign-out's writes go on as they do).
    const fs::path keeper = PathLocalStore::fullPathOfTempFile("", PersonalItems::kCategoryUnsavedWork, false);
    fs::create_directories(keeper);
    testsupport::SmallFileSystem disk(keeper);
    disk.fill();

    ScreenInspector::clearAlertLog();
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(serveUntil([&] {
        return alertsSaying(ns::localizedFormat("message_unsaved_work_kept_in_memory", std::int64_t{1})) > 0;
    })) << ScreenInspector::describeScreen();
    EXPECT_TRUE(keptFiles().empty());
    EXPECT_EQ(keptWorkOf(ann), 1u);

    disk.release();
    signInAs("ann", "pw-1");
    ASSERT_FALSE(HasFatalFailure());
    StorageServiceLogic::forceStopBatch();
    auto reopened = reopenedEditor();
    ASSERT_TRUE(reopened) << ScreenInspector::describeScreen();
    EXPECT_EQ(reopened->detailTextField()->text(), text);
    EXPECT_EQ(alertsSaying(ns::localizedFormat("message_unsaved_work_kept_in_memory", std::int64_t{1})), 1u);
    answerEveryAlert();
    tapItem(reopened->toolbar(), reopened->buttonSave());
    ASSERT_TRUE(serveUntil([&] { return !reopened->presentingViewController(); })) << ScreenInspector::describeScreen();
    EXPECT_EQ(queuedMemosOf(text, ann), 1u);
    EXPECT_EQ(keptWorkOf(ann), 0u);
}

// The person's own "Delete Uploads and Sign Out" names ann's kept text among what lives on this
// device alone, counts bob's as another account's without showing it, deletes ann's and keeps
// bob's, which opens again at bob's sign-in.
TEST_F(UnsavedWorkAtSignOutTest, ThePersonsOwnDeletionTakesOnlyTheSignedInAccountsKeptWork) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    const std::string annsText = "Ann's private plan";
    const std::string bobsText = "Bob's secret list";
    typeNewMemo(annsText);
    ASSERT_FALSE(HasFatalFailure());
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    signInAs("bob", "pw-2");
    ASSERT_FALSE(HasFatalFailure());
    answerEveryAlert();
    typeNewMemo(bobsText);
    ASSERT_FALSE(HasFatalFailure());
    signOutBy(causes().back());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(keptFiles().size(), 2u);

    signInAs("ann", "pw-1");
    ASSERT_FALSE(HasFatalFailure());
    auto reopened = reopenedEditor();
    ASSERT_TRUE(reopened) << ScreenInspector::describeScreen();
    EXPECT_EQ(reopened->detailTextField()->text(), annsText);
    answerEveryAlert();
    // Closed by no Save nor discard of hers: it stays kept.
    reopened->dismissViewController(false);
    settle();
    EXPECT_EQ(keptWorkOf(account("ann")), 1u);

    std::shared_ptr<ConfigViewController> settings;
    for (const auto& screen : mainWindow()->tabVCLeft()->viewControllers())
        if (auto found = std::dynamic_pointer_cast<ConfigViewController>(screen)) settings = found;
    ASSERT_TRUE(settings);
    settings->doLogout();
    settle();
    ASSERT_TRUE(ScreenInspector::currentAlert());
    const std::string question = ScreenInspector::currentAlert()->message;
    EXPECT_EQ(question,
              ns::localizedFormat("message_sign_out_deletes_kept_items", std::int64_t{1},
                                  ns::localizedFormat("custom_kept_item_unsaved_work_named", annsText)) +
                  " " + ns::localizedFormat("message_sign_out_other_accounts_items_stay", std::int64_t{1}));
    EXPECT_EQ(question.find(bobsText), std::string::npos);
    ASSERT_TRUE(ScreenInspector::tapButton(keptWorkText("button_delete_uploads_sign_out")));
    ASSERT_TRUE(serveUntil([this] { return app->calDataManger()->loginStatus() == CalendarDataManager::kSignedOut; }));
    settle();
    EXPECT_EQ(keptWorkOf(account("ann")), 0u);
    EXPECT_EQ(keptWorkOf(account("bob")), 1u);
    EXPECT_EQ(keptFiles().size(), 1u);

    signInAs("bob", "pw-2");
    ASSERT_FALSE(HasFatalFailure());
    auto bobs = reopenedEditor();
    ASSERT_TRUE(bobs) << ScreenInspector::describeScreen();
    EXPECT_EQ(bobs->detailTextField()->text(), bobsText);
}

// Every cause × the camera photo awaiting its save bar: kept as ann's, pixels, title, comment and
// quality, before the camera closes; the album lets go of it, so bob's sign-in finds nothing of
// it there; ann's next sign-in shows it again under its save bar on the album tab, said; its Save
// queues it once under ann and the keep goes.
TEST_F(UnsavedWorkAtSignOutTest, AForcedSignOutKeepsTheCameraPhotoForItsAccountsNextSignIn) {
    for (const auto& cause : causes()) {
        SCOPED_TRACE(cause.name);
        signInWithSavedAccount();
        ASSERT_FALSE(HasFatalFailure());
        signedInUser = "ann";
        setUpCamera();
        ASSERT_FALSE(HasFatalFailure());
        const QueueAccount ann = account("ann");
        const auto photo = takePhoto("Ann's site", "North wall, second floor", 3);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(photo);

        signOutBy(cause);
        ASSERT_FALSE(HasFatalFailure());
        expectNoPhotoShown();
        EXPECT_EQ(keptFiles().size(), 1u);
        EXPECT_EQ(keptWorkOf(ann), 1u);

        signInAs("bob", "pw-2");
        ASSERT_FALSE(HasFatalFailure());
        answerEveryAlert();
        expectNoPhotoShown();
        EXPECT_FALSE(photoReopeningSaid());
        EXPECT_EQ(keptWorkOf(account("bob")), 0u);
        EXPECT_EQ(keptWorkOf(ann), 1u);
        app->forceLogout();
        settle();

        ScreenInspector::clearAlertLog();
        signInAs("ann", "pw-1");
        ASSERT_FALSE(HasFatalFailure());
        StorageServiceLogic::forceStopBatch();
        auto album = reopenedPhoto();
        ASSERT_TRUE(album) << ScreenInspector::describeScreen();
        EXPECT_EQ(mainWindow()->selectedRightScreen(), album);
        EXPECT_TRUE(samePixels(album->imageToSave(), photo));
        EXPECT_EQ(album->picCommentTitle(), "Ann's site");
        EXPECT_EQ(album->picCommentContent(), "North wall, second floor");
        EXPECT_EQ(album->picSizeSelectedIndex(), 3);
        EXPECT_TRUE(photoReopeningSaid());
        answerEveryAlert();
        EXPECT_EQ(keptFiles().size(), 1u);

        commonAppDelegate::configDefine()->setDefaultRedirectSave(false);
        tapSaveBar(album, 2);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(album->imageToSave());
        EXPECT_EQ(queuedPhotosOf(ann), 1u);
        EXPECT_TRUE(keptFiles().empty());
        EXPECT_EQ(keptWorkOf(ann), 0u);
        quit();
        fs::remove_all(PathLocalStore::temporaryDirectory());
    }
}

// A photo bob takes on the album tab made in ann's session is bob's; ann's sign-in shows none.
TEST_F(UnsavedWorkAtSignOutTest, ThePhotoIsTheAccountsThatTookItNotTheOneTheTabWasMadeUnder) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    setUpCamera();
    ASSERT_FALSE(HasFatalFailure());
    const QueueAccount ann = account("ann");
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    signInAs("bob", "pw-2");
    ASSERT_FALSE(HasFatalFailure());
    answerEveryAlert();
    ASSERT_TRUE(takePhoto("Bob's", "", 1));
    ASSERT_FALSE(HasFatalFailure());
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(keptWorkOf(account("bob")), 1u);
    EXPECT_EQ(keptWorkOf(ann), 0u);

    signInAs("ann", "pw-1");
    ASSERT_FALSE(HasFatalFailure());
    answerEveryAlert();
    expectNoPhotoShown();
    EXPECT_EQ(keptWorkOf(account("bob")), 1u);
}

// The person's discard of the reopened photo (the save bar's Cancel, "exit without saving") lets
// go of the keep and queues nothing.
TEST_F(UnsavedWorkAtSignOutTest, DiscardingTheReopenedPhotoLetsGoOfItsKeep) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    setUpCamera();
    ASSERT_FALSE(HasFatalFailure());
    const QueueAccount ann = account("ann");
    ASSERT_TRUE(takePhoto("", "", 1));
    ASSERT_FALSE(HasFatalFailure());
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    signInAs("ann", "pw-1");
    ASSERT_FALSE(HasFatalFailure());
    StorageServiceLogic::forceStopBatch();
    auto album = reopenedPhoto();
    ASSERT_TRUE(album) << ScreenInspector::describeScreen();
    answerEveryAlert();

    tapSaveBar(album, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ScreenInspector::currentAlert());
    EXPECT_EQ(ScreenInspector::currentAlert()->title, keptWorkText("title_exit_not_save"));
    // Its own Cancel first: the photo and its keep stay.
    ASSERT_TRUE(ScreenInspector::tapButton(keptWorkText("alert_cancel")));
    settle();
    EXPECT_TRUE(album->imageToSave());
    EXPECT_EQ(keptWorkOf(ann), 1u);
    tapSaveBar(album, 0);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ScreenInspector::tapButton(keptWorkText("button_exit_not_save")));
    settle();
    EXPECT_FALSE(album->imageToSave());
    EXPECT_EQ(keptWorkOf(ann), 0u);
    EXPECT_TRUE(keptFiles().empty());
    EXPECT_EQ(queuedPhotosOf(ann), 0u);
}

// A full disk at the sign-out: the photo is held in memory for this run, said, and ann's next
// sign-in in this run shows it again; its Save queues it once.
TEST_F(UnsavedWorkAtSignOutTest, AFullDiskHoldsTheCameraPhotoForThisRun) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    setUpCamera();
    ASSERT_FALSE(HasFatalFailure());
    const QueueAccount ann = account("ann");
    const auto photo = takePhoto("", "", 1);
    ASSERT_TRUE(photo);
    const fs::path keeper = PathLocalStore::fullPathOfTempFile("", PersonalItems::kCategoryUnsavedWork, false);
    fs::create_directories(keeper);
    testsupport::SmallFileSystem disk(keeper);
    disk.fill();

    ScreenInspector::clearAlertLog();
    signOutBy(causes().front());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(serveUntil([&] {
        return alertsSaying(ns::localizedFormat("message_unsaved_work_kept_in_memory", std::int64_t{1})) > 0;
    })) << ScreenInspector::describeScreen();
    expectNoPhotoShown();
    EXPECT_TRUE(keptFiles().empty());
    EXPECT_EQ(keptWorkOf(ann), 1u);

    disk.release();
    signInAs("ann", "pw-1");
    ASSERT_FALSE(HasFatalFailure());
    StorageServiceLogic::forceStopBatch();
    auto album = reopenedPhoto();
    ASSERT_TRUE(album) << ScreenInspector::describeScreen();
    EXPECT_TRUE(samePixels(album->imageToSave(), photo));
    answerEveryAlert();
    commonAppDelegate::configDefine()->setDefaultRedirectSave(false);
    tapSaveBar(album, 2);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(queuedPhotosOf(ann), 1u);
    EXPECT_EQ(keptWorkOf(ann), 0u);
}

// A record past the keeper's bound (a photo's pixels larger than any camera's) is held in memory
// for this run, never written; one within it is written.
TEST_F(UnsavedWorkAtSignOutTest, AKeptRecordPastItsBoundIsHeldInMemory) {
    signInWithSavedAccount();
    ASSERT_FALSE(HasFatalFailure());
    const QueueAccount ann = account("ann");
    for (const auto& [bytes, onDevice] : {std::pair{std::size_t{1} << 20, true}, std::pair{(std::size_t{64} << 20) + 1, false}}) {
        SCOPED_TRACE(bytes);
        const ns::Value record = ns::Value::dictionary(
            {{"kind", "photo"}, {"name", "Photo"}, {"state", ns::Value::dictionary({{"png", ns::Value(ns::Data(bytes, 7))}})}});
        const auto kept = PersonalItems::keepUnsavedWork(ann, record);
        EXPECT_EQ(kept.onDevice, onDevice);
        EXPECT_EQ(keptFiles().size(), onDevice ? 1u : 0u);
        const auto back = PersonalItems::unsavedWorkRecord(kept.path);
        ASSERT_TRUE(back);
        const ns::Data* data = (*back)["state"]["png"].asData();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->size(), bytes);
        EXPECT_TRUE(PersonalItems::releaseUnsavedWork(kept.path));
        EXPECT_TRUE(keptFiles().empty());
    }
}

}  // namespace
