#pragma once
// ui::DocumentInteractionController: the menu of other applications that can open a file
// ("open in"), and the hand-over to the one the user picks.
//
// Other applications cannot exist here; a registry of handler applications stands in for
// what the device has installed: each names the file extensions it takes ("*" for any).
// presentOpenInMenu...() answers whether some registered application can take the file's
// extension; when one can, the menu is shown (recorded, with the rect and view it came from) as
// a popover anchored at the rect of the view, listing the offered applications' names under the
// file name (when the view is in a window). A tap on a row picks that application
// (chooseApplication()), a tap outside closes the menu (dismissMenu()); both can also be called
// directly. Picking calls, in the platform's order:
//   willBeginSendingToApplication, the hand-over, didDismissOpenInMenu,
//   didEndSendingToApplication;
// closing calls didDismissOpenInMenu. The hand-over copies the file's bytes into the record of
// sent documents (sentDocuments()), and, in a window build, hands the file to the desktop
// (DesktopHandover).
//
// The delegate is held weakly; the menu keeps the controller alive while it is shown only
// through whoever presented it (keep a strong reference, as the platform requires).
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class DocumentInteractionController;
class View;
class ViewController;

class DocumentInteractionControllerDelegate {
public:
    virtual ~DocumentInteractionControllerDelegate() = default;
    virtual void documentInteractionControllerWillBeginSendingToApplication(
        DocumentInteractionController& controller, const std::string& application) {
        (void)controller;
        (void)application;
    }
    virtual void documentInteractionControllerDidEndSendingToApplication(
        DocumentInteractionController& controller, const std::string& application) {
        (void)controller;
        (void)application;
    }
    virtual void documentInteractionControllerDidDismissOpenInMenu(
        DocumentInteractionController& controller) {
        (void)controller;
    }
};

// An application that can take files.
struct HandlerApplication {
    std::string identifier;               // "com.example.viewer"
    std::string name;                     // shown in the menu
    std::vector<std::string> extensions;  // lower case, without the dot; "*" takes every file
};

// A file handed to an application.
struct SentDocument {
    std::string application;
    std::string path;
    ns::Data contents;
};

class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController> {
public:
    // `url` is a file URL ("file:///...") or a local path.
    static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(
        const std::string& url);

    const std::string& url() const { return url_; }
    void setURL(const std::string& url) { url_ = url; }
    // The local path of the URL.
    std::string path() const;
    // The file name (the URL's last component).
    std::string name() const;

    std::shared_ptr<DocumentInteractionControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<DocumentInteractionControllerDelegate>& delegate) {
        delegate_ = delegate;
    }

    // Shows the menu when a registered application takes the file; answers whether it did.
    bool presentOpenInMenuFromRect(const cg::Rect& rect, const std::shared_ptr<View>& view, bool animated);
    bool isMenuVisible() const { return menuVisible_; }
    // Where the menu was last shown from (the rect, in the view's coordinates).
    cg::Rect menuRect() const { return menuRect_; }
    std::shared_ptr<View> menuView() const { return menuView_.lock(); }
    // The applications the menu offers (registered ones that take the file), in registry order.
    std::vector<HandlerApplication> menuApplications() const;

    // The user's side. Closing calls didDismissOpenInMenu; nothing when no menu is shown.
    void dismissMenu(bool animated);
    // Picks an application of the menu; false (and nothing happens) when the menu is not shown
    // or does not offer it.
    bool chooseApplication(const std::string& identifier);

    // ---------------------------------------------------------------- the device's applications
    static void registerHandlerApplication(const HandlerApplication& application);
    static void removeAllHandlerApplications();
    static std::vector<HandlerApplication> handlerApplicationsForFile(const std::string& path);
    static const std::vector<SentDocument>& sentDocuments();
    static void clearSentDocuments();

private:
    explicit DocumentInteractionController(std::string url) : url_(std::move(url)) {}

    std::string url_;
    std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
    bool menuVisible_ = false;
    cg::Rect menuRect_;
    std::weak_ptr<View> menuView_;
    // The popover that shows the menu, while it is presented.
    std::weak_ptr<ViewController> menuPopover_;
};

}  // namespace ui
