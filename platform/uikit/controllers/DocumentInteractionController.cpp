/*
 * Finds the registered applications that can take a file, offers them in a popover and hands the
 * file to the one picked. One process-wide registry holds the applications and the record of sent
 * documents, while the menu's state (visible flag, rect, view, popover) belongs to each
 * controller. The rows and the popover's dismissal hold the controller weakly and end in
 * chooseApplication() or dismissMenu(). Both do nothing unless presentOpenInMenuFromRect() has set
 * the visible flag, which in turn needs an application registered beforehand for the file's
 * extension.
 */
#include "platform/uikit/controllers/DocumentInteractionController.h"

#include <algorithm>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/DesktopHandover.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace ui {
namespace {

// No lock guards the two lists; they rely on the class being used on the main thread only.
struct Registry {
    std::vector<HandlerApplication> applications;
    std::vector<SentDocument> sent;
};

// The function-local static is built on the first call, so applications can be registered even
// while other static objects are being constructed.
Registry& registry() {
    static Registry r;
    return r;
}


// The comparison is exact, so the extension must already be in lower case. A file without an
// extension arrives as "" and is taken only by applications that list "*".
bool takes(const HandlerApplication& app, const std::string& extension) {
    return std::any_of(app.extensions.begin(), app.extensions.end(), [&](const std::string& e) {
        return e == "*" || (!extension.empty() && e == extension);
    });
}

constexpr double kMenuWidth = 320;
constexpr double kMenuRowHeight = 44;

// Closes the menu when the popover goes by a tap outside it.
class OpenInMenuDismissal : public PopoverPresentationControllerDelegate {
public:
    explicit OpenInMenuDismissal(std::weak_ptr<DocumentInteractionController> owner) : owner_(std::move(owner)) {}
    // Ends in the same dismissMenu() as a direct call, which leaves alone a popover that is
    // already going and just clears the state and tells the delegate.
    void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) override {
        if (auto owner = owner_.lock()) owner->dismissMenu(false);
    }

private:
    std::weak_ptr<DocumentInteractionController> owner_;
};

// The menu's content: the file name, then one row per application.
class OpenInMenuController : public ViewController {
public:
    OpenInMenuController(std::weak_ptr<DocumentInteractionController> owner, std::string fileName,
                         std::vector<HandlerApplication> applications)
        : owner_(std::move(owner)), fileName_(std::move(fileName)), applications_(std::move(applications)) {
        // The extra row is the file name's: three applications give a height of 4 * 44 = 176.
        setPreferredContentSize(cg::Size(kMenuWidth, kMenuRowHeight * static_cast<double>(applications_.size() + 1)));
        // The menu owns its popover delegate, because presentOpenInMenuFromRect() passes it on
        // without keeping a reference.
        dismissal_ = std::make_shared<OpenInMenuDismissal>(owner_);
    }
    std::shared_ptr<OpenInMenuDismissal> dismissal() const { return dismissal_; }

    void loadView() override {
        ViewController::loadView();
        auto root = view();
        root->setBackgroundColor(Color::white(1.0));
        auto title = std::make_shared<Label>(cg::Rect(12, 0, kMenuWidth - 24, kMenuRowHeight));
        title->setText(fileName_);
        title->setTextColor(Color::white(0.4));
        root->addSubview(title);
        double y = kMenuRowHeight;
        for (const auto& application : applications_) {
            auto row = Button::make(ButtonType::System);
            row->setFrame(cg::Rect(12, y, kMenuWidth - 24, kMenuRowHeight));
            row->setTitle(application.name, ControlStates::Normal);
            row->setContentHorizontalAlignment(ControlContentHorizontalAlignment::Left);
            // The row's handler outlives this loop, so it captures copies. With the owner held
            // weakly, a tap after the controller has gone does nothing.
            const std::string identifier = application.identifier;
            std::weak_ptr<DocumentInteractionController> owner = owner_;
            row->addTarget(this, [owner, identifier](Control&, Event*) {
                if (auto strong = owner.lock()) strong->chooseApplication(identifier);
            }, ControlEvent::TouchUpInside, application.identifier);
            root->addSubview(row);
            y += kMenuRowHeight;
        }
    }

private:
    std::weak_ptr<DocumentInteractionController> owner_;
    std::string fileName_;
    std::vector<HandlerApplication> applications_;
    std::shared_ptr<OpenInMenuDismissal> dismissal_;
};

// The screen that presents for a view: the top of its window's presentation chain.
std::shared_ptr<ViewController> presenterForView(const std::shared_ptr<View>& view) {
    // A null view, a view outside any window and a window without a root controller all give null,
    // and the menu is then recorded without a popover.
    auto window = view ? view->window<Window>() : nullptr;
    auto top = window ? window->rootViewController() : nullptr;
    while (top) {
        auto presented = top->presentedViewController();
        // The second test ends the walk at a controller that reports itself as presented, which
        // would otherwise loop forever.
        if (!presented || presented == top) break;
        top = presented;
    }
    return top;
}

}  // namespace

// The object must be owned by a shared_ptr from the start, since presenting, choosing and closing
// use weak_from_this() or shared_from_this().
std::shared_ptr<DocumentInteractionController> DocumentInteractionController::interactionControllerWithURL(
    const std::string& url) {
    return std::shared_ptr<DocumentInteractionController>(new DocumentInteractionController(url));
}

std::string DocumentInteractionController::path() const {
    return ns::pathOfFileURL(url_);
}

std::string DocumentInteractionController::name() const {
    return ns::lastPathComponent(path());
}

// Worked out anew on each call, so a changed URL or registry also changes what chooseApplication()
// accepts while a menu is open, though its rows stay as built.
std::vector<HandlerApplication> DocumentInteractionController::menuApplications() const {
    return handlerApplicationsForFile(path());
}

bool DocumentInteractionController::presentOpenInMenuFromRect(const cg::Rect& rect,
                                                              const std::shared_ptr<View>& view,
                                                              bool animated) {
    (void)animated;
    // Tested before any state changes, so a refusal leaves the record of an earlier menu as it
    // was.
    if (menuApplications().empty()) return false;
    // Set before a presenter is looked for, so that chooseApplication() and dismissMenu() also
    // work for a view outside a window.
    menuVisible_ = true;
    menuRect_ = rect;
    menuView_ = view;
    if (auto presenter = presenterForView(view)) {
        auto menu = std::make_shared<OpenInMenuController>(weak_from_this(), name(), menuApplications());
        menu->setModalPresentationStyle(ModalPresentationStyle::Popover);
        // The anchor and the delegate are set before presenting, so they are in place when the
        // popover appears.
        auto popover = menu->popoverPresentationController();
        popover->setSourceView(view);
        popover->setSourceRect(rect);
        popover->setPopoverDelegate(menu->dismissal());
        presenter->presentViewController(menu, animated);
        menuPopover_ = menu;
    }
    return true;
}

void DocumentInteractionController::dismissMenu(bool animated) {
    (void)animated;
    if (!menuVisible_) return;
    // Cleared before the popover and the delegate are touched: a nested dismissMenu() then returns
    // at the test above, and the delegate hears of one closing once.
    menuVisible_ = false;
    // The delegate may drop the last strong reference to this controller; this one lasts until the
    // method returns.
    auto keep = shared_from_this();
    if (auto popover = menuPopover_.lock()) {
        menuPopover_.reset();
        // After a tap outside, the popover may already be going or gone, and must not be dismissed
        // a second time.
        if (popover->presentingViewController() && !popover->isBeingDismissed())
            popover->dismissViewController(animated);
    }
    if (auto d = delegate()) d->documentInteractionControllerDidDismissOpenInMenu(*this);
}

bool DocumentInteractionController::chooseApplication(const std::string& identifier) {
    if (!menuVisible_) return false;
    auto offered = menuApplications();
    if (std::none_of(offered.begin(), offered.end(),
                     [&](const HandlerApplication& a) { return a.identifier == identifier; }))
        return false;
    auto keep = shared_from_this();
    if (auto d = delegate()) d->documentInteractionControllerWillBeginSendingToApplication(*this, identifier);
    // Read after the delegate's call, so a URL the delegate sets there decides which file is sent.
    const std::string file = path();
    // The contents are a snapshot taken now. A file that cannot be read is recorded with empty
    // contents and the hand-over goes on.
    SentDocument sent{identifier, file, ns::FileManager::readFile(file).value_or(ns::Data{})};
    registry().sent.push_back(std::move(sent));
    if (auto desktop = DesktopHandover::current()) desktop->openFile(file, identifier);
    // Stands between the two sending calls to keep the documented order. The delegate is looked up
    // again afterwards, as it may have gone meanwhile.
    dismissMenu(false);
    if (auto d = delegate()) d->documentInteractionControllerDidEndSendingToApplication(*this, identifier);
    return true;
}

// An identifier already known is replaced where it stands and keeps its place in the menu; a new
// one goes last. Extensions are lowered in the copy, "PDF" to "pdf", as takes() expects.
void DocumentInteractionController::registerHandlerApplication(const HandlerApplication& application) {
    auto& apps = registry().applications;
    HandlerApplication normalized = application;
    for (auto& e : normalized.extensions) e = ns::lowercase(e);
    auto it = std::find_if(apps.begin(), apps.end(), [&](const HandlerApplication& a) {
        return a.identifier == application.identifier;
    });
    if (it != apps.end()) {
        *it = std::move(normalized);
    } else {
        apps.push_back(std::move(normalized));
    }
}

// The record of sent documents stays; clearSentDocuments() empties that.
void DocumentInteractionController::removeAllHandlerApplications() {
    registry().applications.clear();
}

std::vector<HandlerApplication> DocumentInteractionController::handlerApplicationsForFile(
    const std::string& path) {
    // Lowered to match the stored form, so "Report.PDF" is looked up as "pdf".
    const std::string extension = ns::lowercase(ns::pathExtension(path));
    std::vector<HandlerApplication> out;
    for (const auto& app : registry().applications) {
        if (takes(app, extension)) out.push_back(app);
    }
    return out;
}

// Refers to the live record: references to its elements may become invalid with the next hand-over
// and do so when the record is cleared.
const std::vector<SentDocument>& DocumentInteractionController::sentDocuments() {
    return registry().sent;
}

void DocumentInteractionController::clearSentDocuments() {
    registry().sent.clear();
}

}  // namespace ui
