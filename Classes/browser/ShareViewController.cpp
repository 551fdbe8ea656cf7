/*
 * Builds the fixed top level of the folder tab and answers what the shown place means for sharing
 * and for the toolbar. The constructor sets the home path, the root and the tab id, then
 * resetFileData gathers virtual root entries and hands them to showFirstLayer. isShare later walks
 * the selection path through those layers and recognises entries by their uk strings, so the
 * strings used there and in resetFileData have to stay the same.
 */
#include "Classes/browser/ShareViewController.h"

#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"

namespace {

std::shared_ptr<fileInformation> virtualRoot(const char* nameKey, const std::string& uk, const std::string& fullPath,
                                             bool offline) {
    return FinderViewController::makeRootFolderEntry(ns::localizedString(nameKey), uk, fullPath, offline);
}

// A missing client, storage or config gives false, so the offline folder is withheld only when a
// config was reached and its flag is non-zero.
bool offlineSwitchedOffByServer() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    auto config = storage ? storage->config() : nullptr;
    return config && config->disableOffline() != 0;
}

}  // namespace

ShareViewController::ShareViewController() {
    setHomeDirPath(std::string());
    setRootPath("/");
    setTabID("TABID_FOLDER");
    resetFileData();
}

void ShareViewController::resetFileData() {
    auto config = commonAppDelegate::config();
    Layer first{virtualRoot("folder_name_myfolder2", "UK_MYFOLDER", "UK_MYFOLDER", false),
                virtualRoot("folder_name_sharefolder2", "UK_SHAREFOLDER", "UK_SHAREFOLDER", false)};
    // Later roots are appended only if their condition holds, so a row number does not identify a
    // folder: without shortcuts, My slide moves from row 3 to row 2. Compare the uk instead, as
    // isShare does.
    if (config && config->hasShortCut())
        first.push_back(virtualRoot("folder_name_favoritefolder2", "UK_FVRTFOLDER", "/FOLDER/.Favorite.", false));
    if (config && config->isSupportServer2_7())
        first.push_back(virtualRoot("pdfpicker_root_myslide", "UK_SLIDEFOLDER", "/FOLDER/.MySlide.", false));
    if (config && config->enableNewOfflineFunction() && !offlineSwitchedOffByServer())
        first.push_back(virtualRoot("folder_name_offlinefolder2", "UK_OFFLINEFOLDER", "/OFFLINEFOLDER", true));
    showFirstLayer(std::move(first));
}

void ShareViewController::loadView() {
    FinderViewController::loadView();
    // rightButtonArrayLeft takes off its 43 points only once searchButton() exists, so the search
    // is added before the paste button is laid out.
    addSearch();
    // The paste button keeps clear of the search button.
    layoutPasteButton();
}

double ShareViewController::rightButtonArrayLeft() const {
    return FinderViewController::rightButtonArrayLeft() - (searchButton() ? 43 : 0);
}

bool ShareViewController::isShare() const {
    // An empty selection path is asked for as row -1, and a missing entry counts as not shared.
    Entry first = fileAtLayer(0, selectPath_.empty() ? -1 : selectPath_[0]);
    if (!first) return false;
    const std::string uk = first->uk().value_or("");
    if (uk == "UK_SHAREFOLDER") return true;
    // The offline root alone is not shared; a second selected level is needed to decide. With a
    // path of {4, 1}, the entry at row 1 of layer 1 is judged.
    if (uk != "UK_OFFLINEFOLDER" || selectPath_.size() < 2) return false;
    Entry second = fileAtLayer(1, selectPath_[1]);
    // The offline folder lists the shared part under "UK_OFFLINE_SHAREFOLDER".
    const std::string secondUk = second ? second->uk().value_or("") : std::string();
    return secondUk == "UK_SHAREFOLDER" || secondUk == "UK_OFFLINE_SHAREFOLDER";
}
