#include "platform/uikit/controllers/DocumentInteractionController.h"

#include <algorithm>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controllers/DesktopHandover.h"

namespace ui {
namespace {

struct Registry {
    std::vector<HandlerApplication> applications;
    std::vector<SentDocument> sent;
};

Registry& registry() {
    static Registry r;
    return r;
}


bool takes(const HandlerApplication& app, const std::string& extension) {
    return std::any_of(app.extensions.begin(), app.extensions.end(), [&](const std::string& e) {
        return e == "*" || (!extension.empty() && e == extension);
    });
}

}  // namespace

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

std::vector<HandlerApplication> DocumentInteractionController::menuApplications() const {
    return handlerApplicationsForFile(path());
}

bool DocumentInteractionController::presentOpenInMenuFromRect(const cg::Rect& rect,
                                                              const std::shared_ptr<View>& view,
                                                              bool animated) {
    (void)animated;
    if (menuApplications().empty()) return false;
    menuVisible_ = true;
    menuRect_ = rect;
    menuView_ = view;
    return true;
}

void DocumentInteractionController::dismissMenu(bool animated) {
    (void)animated;
    if (!menuVisible_) return;
    menuVisible_ = false;
    auto keep = shared_from_this();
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
    const std::string file = path();
    SentDocument sent{identifier, file, ns::FileManager::readFile(file).value_or(ns::Data{})};
    registry().sent.push_back(std::move(sent));
    if (auto desktop = DesktopHandover::current()) desktop->openFile(file, identifier);
    dismissMenu(false);
    if (auto d = delegate()) d->documentInteractionControllerDidEndSendingToApplication(*this, identifier);
    return true;
}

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

void DocumentInteractionController::removeAllHandlerApplications() {
    registry().applications.clear();
}

std::vector<HandlerApplication> DocumentInteractionController::handlerApplicationsForFile(
    const std::string& path) {
    const std::string extension = ns::lowercase(ns::pathExtension(path));
    std::vector<HandlerApplication> out;
    for (const auto& app : registry().applications) {
        if (takes(app, extension)) out.push_back(app);
    }
    return out;
}

const std::vector<SentDocument>& DocumentInteractionController::sentDocuments() {
    return registry().sent;
}

void DocumentInteractionController::clearSentDocuments() {
    registry().sent.clear();
}

}  // namespace ui
