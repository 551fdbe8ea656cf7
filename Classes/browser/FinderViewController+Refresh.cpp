// Moving the layers along server paths: reloading the current or the parent folder, reopening
// every folder along a path (a refresh of the open path or a jump), the jumps of the favourites
// and today root entries to the chosen upload folders, the reaction to finished uploads, and the
// path bar. Everything is built from the layer tap; main thread only.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// Paths under this prefix are probed for existence before a jump and open through row 1 of the
// first layer; other paths skip the probe and open through row 0.
constexpr const char* kSharedTreePrefix = "/SHAREFOLDER/";
// The listing result of a folder that is gone.
constexpr std::int64_t kFolderGone = 22;

bool refreshStartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Keeps a remembered row usable after the listing has shrunk: row 7 of a folder that now holds 5
// entries becomes row 4, and an empty listing gives -1, which callers take as "select nothing".
// The row is unsigned, so a negative value must be ruled out before the cast or it would end up as
// the last row.
std::int64_t clampedRow(std::uint64_t row, std::size_t count) {
    if (count == 0) return -1;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(row, count - 1));
}

}  // namespace

// ---------------------------------------------------------------- reloading

void FinderViewController::refreshCurrentFolderAndTrySelectFileWithName(const std::optional<std::string>& name) {
    if (currentLayer_ < 1) return;
    // Kept from before the re-read, since the selections below can change currentLayer_ while the
    // later steps still need the old depth.
    const std::int64_t layer = currentLayer_;
    // Selecting the open folder's row once more in the layer above is what re-reads it; the new
    // listing is then looked up at the back of fileInfoTable_.
    updateFileDataForSelectLayer(layer - 1, parentLayerSelection(), false, false);
    // A re-read stopped by the overlay's Cancel left the screen as it was: nothing more is chosen.
    if (name && !reReadStopped_ && !fileInfoTable_.empty()) {
        const std::int64_t i = indexForName(name, fileInfoTable_.back());
        if (i != -1) updateFileDataForSelectLayer(layer, i, false, false);
    }
    updatePageTabBar();
    // Selecting a folder can deepen the layers and a re-read can leave fewer, so the smaller depth
    // counts: with layer 3, a currentLayer_ of 4 gives view index 2, and a currentLayer_ of 2
    // gives 1.
    refreshView(std::min(layer, currentLayer_) - 1);
}

// Works like the variant by name, but goes by position: the row is clamped to the new listing, so
// after the last entry is removed the selection falls on the one before it.
void FinderViewController::refreshCurrentFolderAndTrySelectFileWithIndex(std::uint64_t row) {
    if (currentLayer_ < 1) return;
    const std::int64_t layer = currentLayer_;
    updateFileDataForSelectLayer(layer - 1, parentLayerSelection(), false, false);
    const std::int64_t r = fileInfoTable_.empty() || reReadStopped_ ? -1 : clampedRow(row, fileInfoTable_.back().size());
    if (r != -1) updateFileDataForSelectLayer(layer, r, false, false);
    updatePageTabBar();
    refreshView(std::min(layer, currentLayer_) - 1);
}

// Goes one level higher than the refresh of the current folder: it selects the grandparent layer's
// row again, which makes the parent's listing the last one. At least two open layers are needed
// for that.
void FinderViewController::refreshParentFolderAndTrySelectFileWithIndex(std::uint64_t row) {
    if (currentLayer_ < 2) return;
    const std::int64_t layer = currentLayer_;
    updateFileDataForSelectLayer(layer - 2, grandparentLayerSelection(), false, false);
    const std::int64_t r = fileInfoTable_.empty() || reReadStopped_ ? -1 : clampedRow(row, fileInfoTable_.back().size());
    // Only the column style selects a row in the parent's new listing; in other styles the re-read
    // ends with that listing.
    if (r != -1 && displayStyle() == kStyleColumns) updateFileDataForSelectLayer(layer - 1, r, false, false);
    updatePageTabBar();
    refreshView(std::min(currentLayer_, layer - 1) - 1);
}

// Re-reads the folder shown in `layer` and then opens the chain below it again. With four layers
// and `layer` 2, the selected folders of layers 2 and 3 are remembered, layer 1's row is selected
// again, both folders are reopened in turn, and the old row is restored in layer 4.
void FinderViewController::relistLayersFrom(std::int64_t layer) {
    if (layer < 1 || layer > currentLayer_) return;
    // The folders open below `layer`, known by their keys (their rows may move in the new listing).
    std::vector<Entry> opened;
    for (std::int64_t k = layer; k < currentLayer_; ++k) {
        Entry folder = fileAtLayer(k, selectionOf(k));
        // A layer without a selected entry ends the chain, as the deeper folders can only be
        // reached through it.
        if (!folder) break;
        opened.push_back(std::move(folder));
    }
    const std::int64_t deepest = currentLayer_;
    const std::int64_t row = currentLayerSelection();
    updateFileDataForSelectLayer(layer - 1, selectionOf(layer - 1), false, false);
    if (reReadStopped_) opened.clear();  // stopped: the screen was left as it was
    for (const Entry& folder : opened) {
        if (fileInfoTable_.empty()) break;
        const Layer& files = fileInfoTable_.back();
        const auto at = std::find_if(files.begin(), files.end(), [&folder](const Entry& e) {
            // The uk decides when the remembered folder has one; the display name is compared only
            // when it has none.
            return e && (folder->uk() ? e->uk() == folder->uk() : e->displayName() == folder->displayName());
        });
        // A folder missing from the new listing ends the reopening, and the layers opened so far
        // stay.
        if (at == files.end()) break;
        updateFileDataForSelectLayer(currentLayer_, static_cast<std::int64_t>(at - files.begin()), false, false);
    }
    // The row is a bare position in the deepest folder, so it is restored only if the whole chain
    // was reopened; otherwise it would pick an entry in some other folder.
    if (!reReadStopped_ && currentLayer_ == deepest && row >= 0 && !fileInfoTable_.empty()) {
        const std::int64_t r = clampedRow(static_cast<std::uint64_t>(row), fileInfoTable_.back().size());
        if (r != -1) updateFileDataForSelectLayer(currentLayer_, r, false, false);
    }
    updatePageTabBar();
    refreshView(layer - 1);
}

// Selects a row in layer 0, then descends one path component at a time, looking each name up in
// the listing opened by the step before. With `mode` set it also runs when no layer is open, and
// it leaves out the final refreshView.
void FinderViewController::refreshAllFoldersAlongPath(const std::string& path, const std::optional<std::string>& fileToSelect,
                                                      std::int64_t firstLayerSelection, bool mode) {
    if ((!mode && currentLayer_ < 1) || path.empty()) return;
    updateFileDataForSelectLayer(0, firstLayerSelection, false, false);
    // The file becomes the last component, so the same loop that opens the folders also selects
    // it.
    const std::string full = fileToSelect ? ns::appendingPathComponent(path, *fileToSelect) : path;
    const auto components = ns::pathComponents(full);
    // The components of the tab's root and the folder the root entry stands for are skipped.
    const std::size_t skip = ns::pathComponents(rootPath()).size() + 1;
    for (std::size_t k = skip; k < components.size(); ++k) {
        const std::string& component = components[k];
        const std::int64_t i = fileInfoTable_.empty() ? -1 : indexForName(component, fileInfoTable_.back());
        if (i == -1) {
            // The favourites root entry already stands for "/FOLDER/.Favorite.".
            if (k == 2 && component == ".Favorite.") continue;
            // A missing component ends the walk, since later names belong to a folder that was not
            // opened. The jump flag is dropped here as well, not only by the caller.
            auto settings = commonAppDelegate::settings();
            if (settings && settings->isJumpingToShareFolder()) settings->setIsJumpingToShareFolder(false);
            break;
        }
        updateFileDataForSelectLayer(currentLayer_, i, false, false);
    }
    if (!mode) refreshView(1);
}

// ---------------------------------------------------------------- jumps

bool FinderViewController::uploadFolderStillExists(const Entry& entry, const std::string& target) {
    // Only targets in the shared tree are asked about; the others count as existing without a
    // request.
    if (!refreshStartsWith(target, kSharedTreePrefix)) return true;
    commonAppDelegate::showActivitorWithCancelButton();
    StorageServiceLogic::FileInfoList scratch;
    scratch.reserve(3);
    const StorageServiceLogic::OptionDictionary option{{"isDisableDialog410", "1"}};
    const std::int64_t result = StorageServiceLogic::getFolderInfo(Path::urlPathFromPath(target), scratch, &option);
    commonAppDelegate::hideActivitor();
    // Only kFolderGone erases the entry's upload setting and stops the jump. Any other result, a
    // failed listing included, lets the jump go ahead.
    if (result != kFolderGone) return true;
    StorageServiceLogic::clearOneUploadSet(entry);
    AlertView::alertWithTitle(ns::localizedString("message_reset_upfolder_not_be_found"));
    return false;
}

// Falls back to this browser when there is no shared object or its tab screen is of another type.
// The returned pointer does not own the browser, so it should be used at once and not stored.
FinderViewController* FinderViewController::folderTabBrowser() {
    auto shared = commonAppDelegate::object();
    auto screen = shared ? std::dynamic_pointer_cast<FinderViewController>(shared->shareTabScreen()) : nullptr;
    return screen ? screen.get() : this;
}

void FinderViewController::jumpToUploadFolder(const std::string& target) {
    commonAppDelegate::showActivitorWithCancelButton();
    FinderViewController* browser = folderTabBrowser();
    // The walk runs with `mode` set and so does not redraw; the tab bar and view are updated
    // afterwards, on the browser that was walked and not necessarily on this one.
    browser->refreshAllFoldersAlongPath(target, std::nullopt,
                                        refreshStartsWith(target, kSharedTreePrefix) ? 1 : 0, true);
    browser->updatePageTabBar();
    browser->refreshView(0);
    commonAppDelegate::hideActivitor();
}

void FinderViewController::jumpToFavoriteFolder(const Entry& entry) {
    record("jumpToFavoriteFolder");
    auto info = commonAppDelegate::configDefine();
    const std::string target = info ? info->uploadFolderOfFvrt().value_or("") : std::string();
    // No configured folder means no jump. The existence check may already have reset the setting
    // and shown its alert when it returns false.
    if (target.empty() || !uploadFolderStillExists(entry, target)) return;
    jumpToUploadFolder(target);
}

void FinderViewController::jumpToTodayFolder(const Entry& entry) {
    record("jumpToTodayFolder");
    // A target set for the entry takes the jump to the other tab's browser; without one, the dated
    // folder is opened in this browser.
    if (auto target = StorageServiceLogic::isJumpToShareFolder(entry)) {
        if (!uploadFolderStillExists(entry, *target)) return;
        commonAppDelegate::showActivitorWithCancelButton();
        if (appDelegate && appDelegate->varnholtSplitViewController)
            appDelegate->varnholtSplitViewController->changeToRightShareViewController();
        auto settings = commonAppDelegate::settings();
        // The flag is up only while the path is being walked: the walk lowers it early at a
        // missing component, and it is lowered again at the end in either case.
        if (settings) settings->setIsJumpingToShareFolder(true);
        FinderViewController* browser = folderTabBrowser();
        browser->refreshAllFoldersAlongPath(*target, std::nullopt,
                                            refreshStartsWith(*target, kSharedTreePrefix) ? 1 : 0, true);
        browser->updatePageTabBar();
        browser->refreshView(0);
        commonAppDelegate::hideActivitor();
        if (settings) settings->setIsJumpingToShareFolder(false);
        return;
    }
    // Today's dated folder in this browser; the walk stops at the first date folder missing.
    std::int64_t row = 0;
    // The entry's own row in the first layer starts the walk; row 0 is used if the entry is not
    // listed there.
    if (!fileInfoTable_.empty()) {
        const auto& first = fileInfoTable_.front();
        const auto at = std::find(first.begin(), first.end(), entry);
        if (at != first.end()) row = static_cast<std::int64_t>(at - first.begin());
    }
    const std::string folder = Path::pathFromUk(entry->uk()).value_or("");
    refreshAllFoldersAlongPath(folder + "/" + Path::partialTodayPathFromDate(), std::nullopt, row, true);
}

// ---------------------------------------------------------------- finished uploads

std::string FinderViewController::normalizedUploadPath(const std::string& path) {
    // Maps a converted document's path back to its source by keeping only what follows the marker:
    // "/PDF/a.pdf?srcid=b" becomes "/FILE/b", and "/SHAREPDF/a.pdf?srcid=b" becomes
    // "/SHAREFILE/b". Paths without the marker or under another prefix come back unchanged.
    const std::string marker = ".pdf?srcid=";
    const auto at = path.find(marker);
    if (at == std::string::npos) return path;
    const std::string rest = path.substr(at + marker.size());
    if (refreshStartsWith(path, "/PDF/")) return "/FILE/" + rest;
    if (refreshStartsWith(path, "/SHAREPDF/")) return "/SHAREFILE/" + rest;
    return path;
}

// Clears the records of the finished uploads first and re-reads the open path after that. With an
// empty selectPath_ neither happens.
void FinderViewController::batchCommandCompleted(const ns::Notification& notification) {
    record("batchCommandCompleted:");
    if (selectPath_.empty()) return;
    std::vector<std::string> paths;
    // Values that are not strings are skipped; if the object is no array, the list stays empty and
    // only the refresh is left to do.
    if (const auto* list = notification.objectValue.asArray())
        for (const auto& value : *list)
            if (const auto* text = value.asString()) paths.push_back(*text);
    auto shared = commonAppDelegate::object();
    if (!paths.empty() && shared && shared->importedFileURL() && appDelegate) appDelegate->deleteImportedFiles();
    if (shared)
        for (const auto& path : paths) shared->removeUploadingFile(normalizedUploadPath(path));
    // Without a network the listing stays as it is, but the upload records above have already been
    // cleared.
    if (!CurrentNetworkStatus::reachable()) return;
    // Read before the refresh replaces the layers; its name is then appended to the path so that
    // the same entry is selected again. Without a current folder the path is empty and the refresh
    // returns at once.
    Entry selected = getCurrentFileInformation();
    refreshAllFoldersAlongPath(Path::pathFromUk(currentDirInfo_ ? currentDirInfo_->uk() : std::nullopt).value_or(""),
                               selected ? selected->displayName() : std::nullopt, selectionOf(0), false);
}

// ---------------------------------------------------------------- the path bar

void FinderViewController::updatePathBar() {
    record("updatePathBar");
    // Only the label is checked, so the icon and the scroll view must exist whenever the label
    // does.
    if (!pathInfoLabel_) return;
    std::map<std::string, std::string> info{
        {"uk", currentDirInfo_ ? currentDirInfo_->uk().value_or("") : std::string()},
        {"isOffLineMode", currentDirInfo_ && currentDirInfo_->isOffLineMode() ? "1" : "0"}};
    auto config = commonAppDelegate::config();
    const auto prefixes = config ? config->dictionaryForCurrentPathShowToChange() : std::nullopt;
    pathInfoLabel_->setText(
        StorageServiceLogic::titlePathFromFileInfo(info, tabID(), prefixes ? &*prefixes : nullptr).value_or(""));
    const std::string icon =
        currentDirInfo_ ? StorageServiceLogic::getFolderImageByFileInfo(currentDirInfo_) : std::string();
    pathInfoIcon_->setImage(icon.empty() ? nullptr : ui::Image::named(icon));
    // The very large bounds keep the text from being wrapped, so the box gives its full width.
    const cg::Rect box = ui::boundingRect(pathInfoLabel_->text(), {99999, 99999},
                                          ui::StringDrawingUsesLineFragmentOrigin | ui::StringDrawingUsesFontLeading,
                                          ui::TextAttributes(pathInfoLabel_->font()));
    const cg::Rect f = pathInfoLabel_->frame();
    pathInfoLabel_->setFrame({f.origin.x, f.origin.y, box.width(), f.height()});
    // The scrollable width covers text, icon and a gap of 5: a text 200 wide with an icon 20 wide
    // gives 225.
    pathInfoScroll_->setContentSize({box.width() + pathInfoIcon_->frame().width() + 5, f.height()});
}
