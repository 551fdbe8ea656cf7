#include "Classes/browser/FinderViewController.h"

#include <atomic>
#include <exception>
#include <utility>

#include "Classes/browser/BrowserException.h"
#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/Application.h"

namespace {

bool finderStartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// How long one turn of the main run loop waits for something to serve while a listing is read.
constexpr double kListingWaitSlice = 0.05;

}  // namespace

// ---------------------------------------------------------------- creation

FinderViewController::FinderViewController() : currentDirInfo_(std::make_shared<fileInformation>()) {
    auto& center = ns::NotificationCenter::defaultCenter();
    // The observers are removed by the destructor, so `this` outlives every call.
    // Posted on the upload queue's thread: handled on the main thread while the screen lives.
    center.addObserverFor(this, "BatchCommandCompleted", nullptr, [this](const ns::Notification& n) {
        std::weak_ptr<ui::Responder> weak = weak_from_this();
        ns::dispatch::mainAsync([weak, n] {
            if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->batchCommandCompleted(n);
        });
    });
    center.addObserverFor(this, "updateToolBar", nullptr, [this](const ns::Notification&) { updateToolBar(); });
    center.addObserverFor(this, "NotificationWillBeForcedLogout", nullptr,
                          [this](const ns::Notification& n) { onNotificationWillBeForcedLogout(n); });
}

FinderViewController::~FinderViewController() {
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    ns::DelayedPerform::cancelPrevious(this);
}

std::optional<std::string> FinderViewController::ukHomeOfViewController() const {
    if (isAlbumViewController()) return "UK_MYALBUM";
    if (isMemoViewController()) return "UK_MYMEMO";
    if (isRecorderViewController()) return "UK_MYRECORDER";
    if (isShareViewController()) return "UK_SHAREFOLDER";
    return std::nullopt;
}

std::optional<std::string> FinderViewController::displayNameHomeOfViewController() const {
    if (isAlbumViewController()) return ns::localizedString("folder_name_myalbum2");
    if (isMemoViewController()) return ns::localizedString("folder_name_mymemo2");
    if (isRecorderViewController()) return ns::localizedString("folder_name_myrecorder3");
    if (isShareViewController()) return ns::localizedString("folder_name_sharefolder2");
    return std::nullopt;
}

std::optional<std::string> FinderViewController::ukTodayOfViewController() const {
    if (isAlbumViewController()) return "UK_TODAYALBUM";
    if (isMemoViewController()) return "UK_TODAYMEMO";
    if (isRecorderViewController()) return "UK_TODAYRECORDER";
    return std::nullopt;
}

FinderViewController::Entry FinderViewController::makeRootFolderEntry(const std::optional<std::string>& name,
                                                                      const std::optional<std::string>& uk,
                                                                      const std::optional<std::string>& fullPath,
                                                                      bool offline) {
    auto entry = std::make_shared<fileInformation>();
    entry->setDisplayName(name);
    entry->setUk(uk);
    entry->setFullPath(fullPath);
    entry->setFolderid(uk);
    entry->setFatherid(std::string());
    entry->setDeviceid(std::string());
    entry->setFileType(fileInformation::kFileTypeFolder);
    entry->setIsEmpty(false);
    entry->setIsOffLineMode(offline);
    StorageServiceLogic::setFileType(entry);
    return entry;
}

void FinderViewController::resetFileData() {
    Layer first{makeRootFolderEntry(displayNameHomeOfViewController(), ukHomeOfViewController(), ukHomeOfViewController()),
                makeRootFolderEntry(ns::localizedString("folder_name_current_upload"), ukTodayOfViewController(),
                                    ukTodayOfViewController())};
    showFirstLayer(std::move(first));
}

void FinderViewController::showFirstLayer(Layer first) {
    sortFileInfos(first, currentSortType());
    fileInfoTable_ = {std::move(first)};
    selectPath_ = {-1};
    changeCurrentDirInfo(nullptr);
    currentFileInfo_ = nullptr;
    currentLayer_ = 0;
    currPage_ = 0;
}

void FinderViewController::selectEntryAtRow(std::int64_t row) {
    // A row past the layer's entries is an empty row: nothing reaches the layer model.
    if (!fileAtLayer(currentLayer_, row)) return;
    updateFileDataForSelectLayer(currentLayer_, row, true, false);
    if (isNetworkErrorWhenNotOffline_) return;
    if (!currentFileInfo_) {
        updatePageTabBar();
        refreshView(currentLayer_);
    } else {
        openSelectedFile();
    }
}

// ---------------------------------------------------------------- the tap

std::optional<FinderViewController::ResultDictionary> FinderViewController::updateFileDataForSelectLayer(
    std::int64_t layer, std::int64_t row, bool autoExpend, bool longTouched) {
    Entry entry = fileAtLayer(layer, row);
    if (!entry) return std::nullopt;

    if (longTouched && entry->isFolder()) {
        longTouchedInfo_ = entry;
        if (canFvrtWhenLongTouch(entry) || canBeSelectedAsUploadFolder(entry)) return std::nullopt;
    }

    isNetworkErrorWhenNotOffline_ = false;
    if (!entry->isOffLineMode() && !CurrentNetworkStatus::reachable()) {
        isNetworkErrorWhenNotOffline_ = true;
        AlertView::alertWithTitle(ns::localizedString("Network Error"),
                                  ns::localizedString("Can't connect to network."));
        return std::nullopt;
    }

    if (entry->isFolder() && Path::isTrashFolder(entry) && !entry->isTrashFolder())
        return ResultDictionary{{"isNeedReturn", "1"}};

    try {
        willBeginUpdatingFileData();
        const std::string uk = entry->uk().value_or("");
        auto record = commonAppDelegate::configDefine();
        const std::string fvrtFolder = record ? record->uploadFolderOfFvrt().value_or("") : std::string();
        if (autoExpend && uk == "UK_FVRTFOLDER" && !fvrtFolder.empty()) {
            jumpToFavoriteFolder(entry);
        } else if (autoExpend && (uk == "UK_TODAYALBUM" || uk == "UK_TODAYMEMO" || uk == "UK_TODAYRECORDER")) {
            jumpToTodayFolder(entry);
        } else {
            updateFileDataForSelectFile(entry, layer, row);
        }
    } catch (const BrowserException& error) {
        handleException(error);
    } catch (...) {
        finishTap();
        throw;
    }
    finishTap();
    return std::nullopt;
}

void FinderViewController::finishTap() {
    correctSelectPath();
    currentLayer_ = static_cast<std::int64_t>(selectPath_.size()) - 1;
    willCompleteUpdatingFileData();
}

void FinderViewController::updateFileDataForSelectFile(const Entry& entry, std::int64_t layer, std::int64_t row) {
    if (!entry || layer < 0) return;
    const auto index = static_cast<std::size_t>(layer);
    const std::uint64_t tap = ++layerTaps_;
    reReadStopped_ = false;
    // A tap on the folder open after this layer reads it again (the screen refreshed after a
    // change): stopped, it leaves the screen on that folder as it was, never on the one before.
    struct ShownScreen {
        std::vector<Layer> layersAfter;  // taken from the table below, not copied
        std::vector<std::int64_t> path;
        Layer opened;
        Entry folder;
        Entry file;
        std::vector<SortedOrderStamp> orders;
        std::int64_t page = 0;
    };
    std::optional<ShownScreen> shownBefore;
    if (entry->isFolder() && selectionOf(layer) == row && fileInfoTable_.size() > index + 1)
        shownBefore = ShownScreen{{}, selectPath_, accessDirInfoArray_, currentDirInfo_, currentFileInfo_, layerOrders_, currPage_};
    currentFileInfo_ = nullptr;
    if (selectPath_.size() <= index) selectPath_.resize(index + 1, -1);
    selectPath_[index] = row;
    selectPath_.resize(index + 1);
    // The layers past the tapped one go: the folder listed in the tapped layer is the one shown,
    // and so the current one, whatever the tap's listing comes to.
    if (fileInfoTable_.size() > index + 1) {
        if (shownBefore)
            shownBefore->layersAfter.assign(std::make_move_iterator(fileInfoTable_.begin() + static_cast<std::ptrdiff_t>(index) + 1),
                                            std::make_move_iterator(fileInfoTable_.end()));
        fileInfoTable_.resize(index + 1);
    }
    showFolderOfLayer(index);

    if (entry->isFolder()) {
        removeALLThumbnailManagerArray();
        auto listed = accessFolderList(entry);
        // A tap made while this listing was under way (the main run loop turns meanwhile) has
        // decided what is shown: this listing's answer, come after it, is dropped.
        if (tap != layerTaps_) return;
        if (!listed && shownBefore && listingStopped_) {
            for (Layer& after : shownBefore->layersAfter) fileInfoTable_.push_back(std::move(after));
            selectPath_ = std::move(shownBefore->path);
            accessDirInfoArray_ = std::move(shownBefore->opened);
            layerOrders_ = std::move(shownBefore->orders);
            currPage_ = shownBefore->page;
            currentFileInfo_ = std::move(shownBefore->file);
            changeCurrentDirInfo(shownBefore->folder);
            reReadStopped_ = true;
            startDownloadThumbnail(fileInfoTable_.back());
            return;
        }
        if (!listed) {
            // Not opened (cancelled, refused or failed): nothing is selected in the layer, so the
            // folder shown stays the current one and the path bar names it.
            selectPath_[index] = -1;
            return;
        }
        accessDirInfoArray_.push_back(currentDirInfo_ ? currentDirInfo_ : std::make_shared<fileInformation>());
        changeCurrentDirInfo(entry);
        currPage_ = 0;
        selectPath_.push_back(-1);
        fileInfoTable_.push_back(std::move(*listed));
        // The listing was sorted as it was read: the layer keeps that order's stamp.
        layerOrders_.resize(fileInfoTable_.size() - 1);
        layerOrders_.push_back(std::exchange(listingOrder_, SortedOrderStamp()));
        refreshLayoutAndData();
        startDownloadThumbnail(fileInfoTable_.back());
        return;
    }
    currentFileInfo_ = entry;
}

void FinderViewController::showFolderOfLayer(std::size_t layer) {
    // The folders opened before it, one for each layer before it.
    if (accessDirInfoArray_.size() > layer) accessDirInfoArray_.resize(layer);
    // The entry selected in the layer before it (none for the first layer, the roots).
    const auto before = static_cast<std::int64_t>(layer) - 1;
    changeCurrentDirInfo(layer > 0 ? fileAtLayer(before, selectionOf(before)) : nullptr);
}

void FinderViewController::showListingOverlay() { commonAppDelegate::showActivitorWithCancelButton(); }

void FinderViewController::hideListingOverlay() { commonAppDelegate::hideActivitor(); }

namespace {

// Marks listed entries: ownership by the signed-in user, then the session's read-only marks. The
// user and the settings are looked up once per listing, which may hold 100,000 entries. Made on
// the main thread; marking touches only the entries and the settings' read-only paths (under
// their lock), so a listing worker may mark the entries it listed before handing them over.
class ListedEntryMarker {
public:
    ListedEntryMarker() : settings_(commonAppDelegate::settings()) {
        auto record = commonAppDelegate::configDefine();
        user_ = record ? record->userName() : std::nullopt;
    }
    void mark(const FinderViewController::Entry& entry) const {
        const auto owner = entry->owner();
        entry->setCanEdit(owner.has_value() && owner == user_ ? 1 : 0);
        if (settings_) settings_->processReadOnlyOfFileInfo(entry, true);
    }

private:
    std::optional<std::string> user_;
    std::shared_ptr<Settings> settings_;
};

// Appends to `target` the listed entries the browser shows, marked: the stores of memos and
// chats are never shown as folders.
void appendShownListedEntries(const FinderViewController::Layer& listed, FinderViewController::Layer& target,
                              const ListedEntryMarker& marker) {
    target.reserve(target.size() + listed.size());
    for (const auto& entry : listed) {
        if (!entry) continue;
        const std::string uk = entry->uk().value_or("");
        if (entry->isFolder() && (uk == "/FOLDER/.MEMO." || uk.find("/.CHAT.") != std::string::npos)) continue;
        marker.mark(entry);
        target.push_back(entry);
    }
}

// A folder's listing, sorted by the sort type when it is one the browser shows (1 or 9), and the
// entries shown of it, marked. Sorting before the browser leaves out the stores of memos and chats
// gives the same order (a stable sort, and leaving entries out keeps the order of the rest); the
// marks touch nothing the order reads.
std::int64_t sortedListing(const FinderViewController::Entry& folder, FinderViewController::Layer& listed,
                           FinderViewController::Layer& shown, std::int64_t sortType, SortedOrderStamp& order,
                           const ListedEntryMarker& marker) {
    const std::int64_t result = StorageServiceLogic::getFolderInfo(folder, listed);
    if (result == 1 || result == 9) {
        order = sortFileInfosStamped(listed, sortType);
        appendShownListedEntries(listed, shown, marker);
    }
    return result;
}

// A server folder's listing is requested, read and sorted on a worker thread while the main thread
// keeps serving its run loop, as it does while any request is under way: reading and sorting the
// answer of a folder of 100,000 entries takes seconds, and the screen (the overlay's cancel button
// among it) stays live meanwhile. Offline folders are served from the store at once.
std::int64_t listFolderKeepingMainLoopLive(const FinderViewController::Entry& folder,
                                           FinderViewController::Layer& listed, FinderViewController::Layer& shown,
                                           std::int64_t sortType, SortedOrderStamp& order) {
    const ListedEntryMarker marker;
    if (folder->isOffLineMode() || !ns::RunLoop::isMainThread())
        return sortedListing(folder, listed, shown, sortType, order, marker);
    struct Listing {
        std::atomic<bool> done{false};
        std::int64_t result = 0;
        FinderViewController::Layer entries;
        FinderViewController::Layer shown;
        SortedOrderStamp order;
        std::exception_ptr failure;
    };
    auto listing = std::make_shared<Listing>();
    ns::dispatch::globalAsync([listing, folder, sortType, marker] {
        try {
            listing->result = sortedListing(folder, listing->entries, listing->shown, sortType, listing->order, marker);
        } catch (...) {
            listing->failure = std::current_exception();  // raised again on the main thread
        }
        listing->done.store(true);
        // A queued block, which no waiting turn can miss, ends the wait below.
        ns::RunLoop::main().perform([] {});
    });
    auto& loop = ns::RunLoop::main();
    while (!listing->done.load()) loop.runOnce(kListingWaitSlice);
    if (listing->failure) std::rethrow_exception(listing->failure);
    listed = std::move(listing->entries);
    shown = std::move(listing->shown);
    order = std::move(listing->order);
    return listing->result;
}

}  // namespace

std::optional<FinderViewController::Layer> FinderViewController::accessFolderList(const Entry& folder) {
    if (!folder) return std::nullopt;
    showListingOverlay();
    Layer listed;
    // Listed in the order shown, the entries shown marked (see sortedListing).
    Layer shown;
    listingOrder_ = SortedOrderStamp();
    const std::int64_t result = listFolderKeepingMainLoopLive(folder, listed, shown, currentSortType(), listingOrder_);
    hideListingOverlay();
    listingStopped_ = result == CloudServiceResult::kCancelled;

    if (result == 1 || result == 9) {
        // The confidential distribution trees: their sub-folders carry the level below them.
        const std::string folderId = folder->folderid().value_or("");
        const bool confidentialRoot = folderId.size() >= std::string(fileInformation::kConfidentialDistributionSuffix).size() &&
                                      folderId.ends_with(fileInformation::kConfidentialDistributionSuffix);
        auto optionIsSet = [&folder](const char* key) {
            auto option = folder->option();
            if (!option) return false;
            auto it = option->find(key);
            const std::string* text = it != option->end() ? it->second.asString() : nullptr;
            return text && *text == "1";
        };
        const bool belowConfidential = optionIsSet("isALCSubFolder1") || optionIsSet("isALCSubFolder2");
        for (const auto& entry : shown) {
            if (!entry->isFolder()) continue;
            if (confidentialRoot) entry->addOptionValue(ns::Value(std::string("1")), "isALCSubFolder1");
            if (belowConfidential) entry->addOptionValue(ns::Value(std::string("1")), "isALCSubFolder2");
        }
        if (folder->uk().value_or("") == "UK_SHAREFOLDER") {
            if (auto settings = commonAppDelegate::settings()) settings->removeOldReadOnlyOfFileInfo(listed);
        }
        folder->setIsEmpty(listed.empty());
        return shown;
    }
    if (result == 22) {
        AlertView::alertWithTitle(ns::localizedString("message_sharefolder_gone"));
    } else if (result == 16) {
        AlertView::alertWithMessage(ns::localizedString("message_device_failed"));
    } else if (result == CloudServiceResult::kCannotConnect) {
        AlertView::alertWithTitle(ns::localizedString("get_folder_failed"), ns::localizedString("message_server_unreachable"));
    } else if (result == CloudServiceResult::kFailure || result == CloudServiceResult::kTooLarge ||
               result == CloudServiceResult::kTimedOut) {
        // An answer the client could not read or would not take, or none in the request's time
        // (a server that takes a minute to start a huge listing): said, rather than leaving the
        // folder without a column and the person without a reason.
        AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
    } else if (result == CloudServiceResult::kDeviceStorageFull) {
        // The answer came and this device could not write it down: its storage, not the server.
        AlertView::alertWithTitle(ns::localizedString("get_folder_failed"),
                                  ns::localizedString("message_device_storage_full"));
    } else if (result == CloudServiceResult::kLocalWriteFailed) {
        AlertView::alertWithTitle(ns::localizedString("get_folder_failed"),
                                  ns::localizedString("message_local_write_failed"));
    }
    return std::nullopt;
}

void FinderViewController::addFolderAndFiles(const Layer& listed, Layer& target) {
    appendShownListedEntries(listed, target, ListedEntryMarker());
}

FinderViewController::Layer FinderViewController::getFolderFileList(const std::string& path, const Entry& sendinfo) {
    commonAppDelegate::showActivitorWithCancelButton();
    StorageServiceLogic::OptionDictionary option;
    if (sendinfo && sendinfo->isOffLineMode()) option["isOffLineMode"] = "1";
    Layer list;
    const std::int64_t result =
        StorageServiceLogic::getFolderInfo(Path::urlPathFromPath(path), list, &option);
    commonAppDelegate::hideActivitor();
    if (auto settings = commonAppDelegate::settings()) settings->setIsLoadingFvrtFolder(false);
    if (result != 1) throw BrowserException("getFolderInfo", std::to_string(result));

    sortFileInfos(list, currentSortType());
    auto config = commonAppDelegate::config();
    const bool offline = finderStartsWith(path, "/OFFLINEFOLDER");
    const ListedEntryMarker marker;
    for (const auto& entry : list) {
        if (!entry) continue;
        marker.mark(entry);
        if (config) entry->setDisplayName(config->displayNameByFilter(entry));
        entry->setIsOffLineMode(offline);
    }
    if (currentDirInfo_ && StorageServiceLogic::pathFromUk(currentDirInfo_->uk()) == std::optional<std::string>(path))
        currentDirInfo_->setIsEmpty(list.empty());
    return list;
}

void FinderViewController::willCompleteUpdatingFileData() {
    if (!currentFileInfo_) currPage_ = 0;
}

void FinderViewController::handleException(const BrowserException& error) {
    // The reason is the result code as text; only "device or user not authorised" is handled.
    const std::string& reason = error.reason();
    if (reason.empty() || reason.find_first_not_of("0123456789-+ ") != std::string::npos) return;
    long long code = 0;
    try {
        code = std::stoll(reason);
    } catch (...) {
        return;
    }
    if (code != 16) return;
    AlertView::alertWithMessage(ns::localizedString("message_device_failed"));
    if (auto record = commonAppDelegate::configDefine()) {
        record->setSavePasswordClient(false);
        keepSetting(*record);
    }
    commonAppDelegate::forceLogout();
}

// ---------------------------------------------------------------- keeping the selection

void FinderViewController::correctSelectPath() {
    const std::size_t layers = fileInfoTable_.size();
    for (std::size_t i = 0; i < selectPath_.size() && i < layers; ++i) {
        const auto count = static_cast<std::int64_t>(fileInfoTable_[i].size());
        std::int64_t& selection = selectPath_[i];
        if (count == 0) {
            selection = -1;
        } else if (selection >= count) {
            selection = count - 1;
        } else if (selection < 0 && i + 1 < layers) {
            selection = 0;
        } else if (selection < -1) {
            selection = -1;
        }
    }
}

void FinderViewController::refreshInternalData() {
    while (selectPath_.size() > fileInfoTable_.size()) selectPath_.pop_back();
    if (selectPath_.empty() || selectPath_.back() == -1) {
        refreshCurrentDirAndFileInfo();
        return;
    }
    const std::size_t last = selectPath_.size() - 1;
    const Layer& layer = fileInfoTable_[last];
    std::int64_t& selection = selectPath_[last];
    if (layer.empty()) {
        selection = -1;
    } else {
        if (selection >= static_cast<std::int64_t>(layer.size())) selection = static_cast<std::int64_t>(layer.size()) - 1;
        if (selection < 0) selection = 0;
        if (layer[static_cast<std::size_t>(selection)]->isFolder()) selectPath_.push_back(-1);
    }
    currentLayer_ = static_cast<std::int64_t>(selectPath_.size()) - 1;
    refreshCurrentDirAndFileInfo();
}

void FinderViewController::refreshCurrentDirAndFileInfo() {
    if (fileInfoTable_.empty()) {
        changeCurrentDirInfo(nullptr);
        currentFileInfo_ = nullptr;
        return;
    }
    const auto last = static_cast<std::int64_t>(fileInfoTable_.size()) - 1;
    const std::int64_t l = std::min(currentLayer_, last);
    Entry selected = fileAtLayer(l, selectionOf(l));
    Entry parent = fileAtLayer(l - 1, selectionOf(l - 1));
    if (currentLayer_ < last) {
        changeCurrentDirInfo(parent);
        currentFileInfo_ = nullptr;
    } else if (currentLayer_ == last) {
        changeCurrentDirInfo(parent);
        currentFileInfo_ = selected && selected->isFile() ? selected : nullptr;
    } else {
        changeCurrentDirInfo(selected);
        currentFileInfo_ = nullptr;
    }
}

void FinderViewController::updateCurrentDirAndFile() {
    Entry selected = fileAtLayer(currentLayer_, selectionOf(currentLayer_));
    currentFileInfo_ = selected && selected->isFile() ? selected : nullptr;
    changeCurrentDirInfo(currentLayer_ > 0 ? fileAtLayer(currentLayer_ - 1, selectionOf(currentLayer_ - 1)) : nullptr);
}

void FinderViewController::setFileInfoTable(std::vector<Layer> table, std::vector<std::int64_t> selectPath) {
    fileInfoTable_ = std::move(table);
    selectPath_ = std::move(selectPath);
}

// ---------------------------------------------------------------- the current folder

void FinderViewController::changeCurrentDirInfo(const Entry& entry) {
    if (entry == currentDirInfo_) return;
    currentDirInfo_ = entry;
    currentDirInfoChanged();
}

void FinderViewController::currentDirInfoChanged() {
    updatePathBar();
    updateToolBar();
    updateSearchStatus();
}

void FinderViewController::resetFileInfoDisplayName(const Entry& entry) const {
    if (!entry) return;
    const std::string today = ns::localizedString("word_of_today");
    if (!today.empty() && finderStartsWith(entry->uk().value_or(""), today))
        entry->setDisplayName(ns::localizedString("folder_name_current_upload"));
}

// ---------------------------------------------------------------- queries

std::int64_t FinderViewController::selectionOf(std::int64_t layer) const {
    if (layer < 0 || layer >= static_cast<std::int64_t>(selectPath_.size())) return -1;
    return selectPath_[static_cast<std::size_t>(layer)];
}

FinderViewController::Entry FinderViewController::fileAtLayer(std::int64_t layer, std::int64_t row) const {
    if (layer < 0 || row < 0 || layer >= static_cast<std::int64_t>(fileInfoTable_.size())) return nullptr;
    const Layer& files = fileInfoTable_[static_cast<std::size_t>(layer)];
    if (row >= static_cast<std::int64_t>(files.size())) return nullptr;
    return files[static_cast<std::size_t>(row)];
}

FinderViewController::Entry FinderViewController::getCurrentFileInformation() const {
    return fileAtLayer(currentLayer_, selectionOf(currentLayer_));
}

std::int64_t FinderViewController::indexForName(const std::optional<std::string>& name, const Layer& files) {
    auto config = commonAppDelegate::config();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Entry& e = files[i];
        if (!e) continue;
        const std::string uk = e->uk().value_or("");
        if (name == std::optional<std::string>("FOLDER") && uk == "UK_OFFLINE_MYFOLDER") return static_cast<std::int64_t>(i);
        if (name == std::optional<std::string>("SHAREFOLDER") && uk == "UK_OFFLINE_SHAREFOLDER")
            return static_cast<std::int64_t>(i);
        if (e->displayName() == name) return static_cast<std::int64_t>(i);
        if (config && config->displayNameByFilterRevert(e) == name) return static_cast<std::int64_t>(i);
    }
    return -1;
}

std::uint64_t FinderViewController::getIndexByFullPath(const std::optional<std::string>& path, const Layer& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i] && files[i]->fullPath() == path) return i;
    }
    return ~std::uint64_t{0};
}

std::int64_t FinderViewController::folderLayerFor(std::int64_t limit) const {
    std::int64_t layer = 0;
    while (layer < limit && layer < static_cast<std::int64_t>(selectPath_.size())) {
        Entry selected = fileAtLayer(layer, selectionOf(layer));
        if (!selected || !selected->isFolder()) break;
        ++layer;
    }
    return layer < static_cast<std::int64_t>(fileInfoTable_.size()) ? layer : -1;
}

bool FinderViewController::isSameFileInDir(std::int64_t limit, const Entry& compareFile) const {
    const std::int64_t layer = folderLayerFor(limit);
    if (layer < 0 || !compareFile) return false;
    for (const auto& e : fileInfoTable_[static_cast<std::size_t>(layer)]) {
        if (e && e->uk() == compareFile->uk() && e->displayName() == compareFile->displayName()) return true;
    }
    return false;
}

bool FinderViewController::isSameFileInDirName(std::int64_t limit, const std::optional<std::string>& name) const {
    const std::int64_t layer = folderLayerFor(limit);
    if (layer < 0) return false;
    for (const auto& e : fileInfoTable_[static_cast<std::size_t>(layer)]) {
        if (e && e->displayName() == name) return true;
    }
    return false;
}

std::optional<std::string> FinderViewController::getCurrentDir(std::int64_t layer) const {
    if (layer < 1) return std::nullopt;
    std::string path = homeDirPath_;
    for (std::int64_t i = 1; i <= layer; ++i) {
        Entry selected = fileAtLayer(i, selectionOf(i));
        if (!selected) continue;
        path += "/";
        if (selected->isFile()) break;
        path += selected->displayName().value_or("");
    }
    return path;
}

std::string FinderViewController::getCurrentPath(std::int64_t layer) const {
    std::string path = homeDirPath_;
    const auto lastSelected = static_cast<std::int64_t>(selectPath_.size()) - 1;
    for (std::int64_t i = 1; i < layer; ++i) {
        std::int64_t row = selectionOf(i);
        if (row < 0) continue;
        if (i == lastSelected) row += currPage_ * kEntriesPerPage;
        Entry selected = fileAtLayer(i, row);
        if (!selected) continue;
        path += "/" + selected->displayName().value_or("");
    }
    return path;
}

std::optional<std::string> FinderViewController::getFolderPathWith2Layer(const std::optional<std::string>& path) {
    if (!path || path->empty()) return path;
    // The components: the root "/", then the names between the slashes.
    std::vector<std::string> names;
    std::size_t at = (*path)[0] == '/' ? 1 : 0;
    while (at <= path->size()) {
        const std::size_t next = path->find('/', at);
        std::string name = path->substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!name.empty()) names.push_back(std::move(name));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    const bool absolute = (*path)[0] == '/';
    // The root counts as the first component of an absolute path.
    const std::size_t keep = absolute ? 2 : 3;
    if (names.size() <= keep) {
        return path->back() == '/' ? *path : *path + "/";
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < keep; ++i) out += names[i] + "/";
    return out;
}

// ---------------------------------------------------------------- thumbnails and notifications

std::int64_t FinderViewController::getViewControllerInterfaceOrientation() const {
    return static_cast<std::int64_t>(ui::Application::sharedApplication().statusBarOrientation());
}
