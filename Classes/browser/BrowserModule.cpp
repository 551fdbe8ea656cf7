#include "Classes/browser/BrowserModule.h"

#include "Classes/browser/FolderTabBrowser.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"

void BrowserModule::install() {
    VarnholtHDSplitViewController::setFolderScreenFactory(
        []() -> std::shared_ptr<FinderScreen> { return std::make_shared<FolderTabBrowser>(); });
}

void BrowserModule::uninstall() { VarnholtHDSplitViewController::setFolderScreenFactory(nullptr); }
