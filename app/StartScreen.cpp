/*
 * Shows the configured server addresses and whether the storage server, or one typed by hand,
 * answers an HTTP request. The launch delegate registers default settings first and then puts the
 * controller in a window, since the controller reads those settings when its view loads. A
 * settings change and the Check button both end in startCheck(), which cancels the request before
 * it and writes the outcome to one status label. Notifications and HTTP completions are passed on
 * to the main run loop before they touch the views, through weak references that do nothing once
 * the controller is gone.
 */
#include "app/StartScreen.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SettingsFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/net/HttpRequest.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TextField.h"

namespace host {

std::string checkingText(const std::string& address) {
    return "Connecting to the configured server at " + address + " \u2026";
}

std::string answeredText(const std::string& address) {
    return "The server at " + address + " answers.";
}

// With a reason the text ends in that reason as given; without one it ends in a full stop after
// the address.
std::string notAnsweredText(const std::string& address, const std::string& why) {
    return "No answer from " + address + (why.empty() ? "." : ": " + why);
}

namespace {

constexpr double kCheckTimeoutSeconds = 10;

// A missing key and an empty value are treated alike: host "box" with port "8080" gives
// "box:8080", without a port "box", and without a host "(not set)" even if a port exists.
// startCheck() compares against that last text, so the two must change together.
std::string addressOf(ns::UserDefaults& defaults, const char* hostKey, const char* portKey) {
    std::string host = defaults.stringForKey(hostKey).value_or("");
    std::string port = defaults.stringForKey(portKey).value_or("");
    if (host.empty()) return "(not set)";
    return port.empty() ? host : host + ":" + port;
}

std::shared_ptr<ui::Label> makeLabel(const cg::Rect& frame, const ui::Font& font, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(colour);
    label->setTextAlignment(ui::TextAlignment::Center);
    return label;
}

}  // namespace

// Owned by the delegate. Its views are created in viewDidLoad(), so showSettings() and
// startCheck() must not run before that.
class StartScreenController : public ui::ViewController {
public:
    void viewDidLoad() override {
        auto root = view();
        root->setBackgroundColor(ui::Color::rgb255(240, 242, 245));
        // Read once; the frames below are computed from this width and later size changes are left
        // to the autoresizing masks.
        const double w = root->bounds().size.width;
        const auto dark = ui::Color::rgb255(40, 44, 52);
        const auto grey = ui::Color::rgb255(96, 102, 112);

        title_ = makeLabel({0, 180, w, 48}, ui::Font::boldSystemFont(36), dark);
        title_->setText("Cloud client");
        status_ = makeLabel({40, 256, w - 80, 28}, ui::Font::systemFont(18), dark);
        storage_ = makeLabel({40, 300, w - 80, 24}, ui::Font::systemFont(16), grey);
        login_ = makeLabel({40, 328, w - 80, 24}, ui::Font::systemFont(16), grey);
        auto tryLabel = makeLabel({40, 420, w - 80, 24}, ui::Font::systemFont(16), grey);
        tryLabel->setText("Try another address (host:port):");

        // Field and button form a centred row 400 wide: with w = 1000 the field spans 300 to 600
        // and the button 612 to 700, a gap of 12.
        field_ = std::make_shared<ui::TextField>(cg::Rect{w / 2 - 200, 452, 300, 36});
        field_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
        field_->setBackgroundColor(ui::Color::white());
        field_->setFont(ui::Font::systemFont(17));
        field_->setPlaceholder("127.0.0.1:8080");

        check_ = ui::Button::make(ui::ButtonType::System);
        check_->setFrame({w / 2 + 112, 452, 88, 36});
        check_->setTitle("Check", ui::ControlStates::Normal);
        // The handler holds the controller weakly, because the controller owns the button and a
        // strong reference would close a cycle.
        check_->addTarget(this, ns::weakly(this, [](StartScreenController& self, ui::Control&, ui::Event*) {
                              self.checkTypedAddress();
                          }), ui::ControlEvent::TouchUpInside);

        for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{title_, status_, storage_, login_, tryLabel,
                                                                               field_, check_}) {
            // Only the side margins may stretch, so the views keep their widths and stay centred
            // when the root view's width changes.
            v->setAutoresizingMask(ui::ViewAutoresizing::FlexibleLeftMargin | ui::ViewAutoresizing::FlexibleRightMargin);
            root->addSubview(v);
        }

        auto& center = ns::NotificationCenter::defaultCenter();
        observer_ = ns::ObserverToken(
            center, center.addObserver(ns::UserDefaults::kDidChangeNotification,
                                       ns::weakly(this, [](StartScreenController& self, const ns::Notification&) {
                                           // Posted on the thread that wrote; the screen is the main thread's.
                                           ns::RunLoop::main().perform(
                                               [weak = ns::weakSelf(&self)] {
                                                   // A second weak check, since the controller can be
                                                   // destroyed between the notification and this turn
                                                   // of the main run loop.
                                                   if (auto me = weak.lock()) me->showSettings();
                                               });
                                       })));
        // Must come after the labels exist. shownStorage_ is still empty here and addressOf()
        // never returns an empty string, so this first call always starts a check.
        showSettings();
    }

    // Without the cancel, the request could go on until its time-out with nobody left to show the
    // result.
    ~StartScreenController() override {
        if (request_) request_->cancel();
    }

private:
    // Shows the addresses from the settings and asks the storage server again when they changed.
    void showSettings() {
        auto defaults = ns::UserDefaults::standardUserDefaults();
        std::string storage = addressOf(*defaults, "ServerIP_key", "ServerPort_key");
        std::string login = addressOf(*defaults, "LoginServerIP_key", "LoginServerPort_key");
        storage_->setText("Storage server: " + storage);
        login_->setText("Login server: " + login);
        // The notification comes for changes to other settings too. Comparing with the last
        // storage address keeps those, a changed login address included, from restarting the check
        // or replacing the result of a typed address.
        if (storage != shownStorage_) {
            shownStorage_ = storage;
            startCheck(storage);
        }
    }

    void checkTypedAddress() {
        field_->resignFirstResponder();
        std::string typed = field_->text();
        // The typed text is not stored in the settings or in shownStorage_. Without a port, the
        // HTTP default of 80 applies.
        if (!typed.empty()) startCheck(typed);
    }

    void startCheck(const std::string& address) {
        if (request_) request_->cancel();
        status_->setText(checkingText(address));
        // There is nothing to ask, so the status becomes "No answer from (not set): no server is
        // configured" and no request is made.
        if (address == "(not set)") {
            status_->setText(notAnsweredText(address, "no server is configured"));
            return;
        }
        auto request = ns::net::HttpRequest::create("http://" + address + "/Version");
        request->setTimeoutSeconds(kCheckTimeoutSeconds);
        // The address is captured by value so that the result names the server that was asked,
        // whatever the settings say by then.
        request->setCompletionCallback([weak = ns::weakSelf(this), address](ns::net::HttpRequest& done) {
            // Any status code counts as an answer, 404 or 500 included: the check is whether a
            // server is there, not whether it knows /Version.
            bool answered = !done.error() && done.responseStatusCode() > 0;
            // Copied into a string here, so the block queued for the main run loop does not refer
            // to the request.
            std::string why = done.error() ? done.error()->localizedDescription() : std::string();
            ns::RunLoop::main().perform([weak, address, answered, why] {
                if (auto me = weak.lock()) me->status_->setText(answered ? answeredText(address) : notAnsweredText(address, why));
            });
        });
        // Kept so that the next startCheck() or the destructor can cancel it.
        request_ = request;
        request->start();
    }

    std::shared_ptr<ui::Label> title_, status_, storage_, login_;
    std::shared_ptr<ui::TextField> field_;
    std::shared_ptr<ui::Button> check_;
    std::shared_ptr<ns::net::HttpRequest> request_;
    // The storage address last taken from the settings, not the one last checked: a typed address
    // leaves it unchanged.
    std::string shownStorage_;
    ns::ObserverToken observer_;
};

bool StartScreenDelegate::didFinishLaunchingWithOptions(ui::Application& application, const ns::Value& options) {
    (void)application;
    (void)options;
    // The settings bundle's defaults answer for what the settings file leaves unset.
    if (auto specifiers = ns::SettingsFile::readBundle(ns::SettingsFile::bundleRootPlistPath())) {
        ns::Value::Dictionary defaults;
        for (const auto& s : *specifiers) {
            // Entries without a default value are left out, so their keys stay unset instead of
            // being registered as null.
            if (!s.defaultValue.isNull()) defaults[s.key] = s.defaultValue;
        }
        // Has to precede the controller's first reading of the settings; otherwise a fresh
        // installation would show "(not set)" where the bundle supplies an address.
        ns::UserDefaults::standardUserDefaults()->registerDefaults(defaults);
    }
    window_ = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    window_->setBackgroundColor(ui::Color::black());
    // Window and controller are held in members, so they outlive this call.
    controller_ = std::make_shared<StartScreenController>();
    window_->setRootViewController(controller_);
    window_->makeKeyAndVisible();
    return true;
}

}  // namespace host
