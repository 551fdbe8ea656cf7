#pragma once
// The availability rules without a server: the data layer's objects (brand configuration,
// settings, per-user record, data manager for the clipboard), a browser whose selected right-hand
// tab a test sets, and a small builder of entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Classes/browser/FinderViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "tests/data/DataLayerTestSupport.h"

namespace browsertest {

// A browser of the folder tab whose main window shows the tab a test chooses.
class RulesBrowser : public FinderViewController {
public:
    TabKind tabKind() const override { return TabKind::Folder; }
    TabKind selectedRightTabKind() const override { return selectedKind; }
    std::int64_t selectedRightTabIndex() const override { return selectedIndex; }
    void setCurrentDir(Entry dir) { currentDirInfo_ = std::move(dir); }
    // No server here: the files the menu opens are recorded, not opened.
    void documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option) override {
        opened.push_back({entry, option});
    }
    std::vector<std::pair<Entry, std::optional<ResultDictionary>>> opened;
    TabKind selectedKind = TabKind::Folder;
    std::int64_t selectedIndex = 3;
};

// An entry by key path: "/FILE/..." and "/SHAREFILE/..." are files, anything else a folder. The
// full path is the key path without its tree root.
struct Make {
    std::shared_ptr<fileInformation> e = std::make_shared<fileInformation>();
    explicit Make(const std::string& uk, const std::string& folderid = "id") {
        const bool file = uk.rfind("/FILE/", 0) == 0 || uk.rfind("/SHAREFILE/", 0) == 0;
        e->setUk(uk);
        e->setFileType(file ? fileInformation::kFileTypeFile : fileInformation::kFileTypeFolder);
        std::string full = uk;
        for (const char* root : {"/SHAREFOLDER", "/SHAREFILE", "/FOLDER", "/FILE"}) {
            if (full.rfind(root, 0) == 0) {
                full = full.substr(std::string(root).size());
                break;
            }
        }
        e->setFullPath(full.empty() ? "/" : full);
        const auto slash = uk.rfind('/');
        e->setDisplayName(slash == std::string::npos ? uk : uk.substr(slash + 1));
        e->setFolderid(file ? std::string() : folderid);
        e->setCanEdit(1);
        StorageServiceLogic::setFileType(e);
    }
    Make& name(const std::string& n) { e->setDisplayName(n); StorageServiceLogic::setFileType(e); return *this; }
    Make& owner(int canEdit) { e->setCanEdit(canEdit); return *this; }
    Make& permission(int p) { e->setEditpermission(p); return *this; }
    Make& readOnly() { e->setIsReadOnly(true); return *this; }
    Make& offline() { e->setIsOffLineMode(true); return *this; }
    Make& briefcase() { e->setIsBriefCaseFile(true); return *this; }
    Make& empty() { e->setIsEmpty(true); return *this; }
    Make& kind(std::int64_t k) { e->setFileExt(k); return *this; }
    Make& lock(const std::string& holder) { e->setLockUserId(holder); return *this; }
    Make& copying(const std::string& fileType) { e->setActionType(std::string("COPY")); e->setActionFileType(fileType); return *this; }
    Make& option(const std::string& key) { e->addOptionValue(ns::Value(std::string("1")), key); return *this; }
    Make& cut() { return option("isMenuCut"); }
    Make& full(const std::string& path) { e->setFullPath(path); return *this; }
    operator std::shared_ptr<fileInformation>() const { return e; }
};

class RulesTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        datatest::DataLayerTest::SetUp();
        makeManager();
        record = commonAppDelegate::configDefine();
        ASSERT_TRUE(record);
        record->setUserName(std::string("demo"));
        browser = std::make_shared<RulesBrowser>();
    }
    void TearDown() override {
        browser.reset();
        record.reset();
        datatest::DataLayerTest::TearDown();
    }
    void clip(std::shared_ptr<fileInformation> entry, std::int64_t tabIndex = 3) {
        manager_->setCopyingSourceFileInfo(std::move(entry));
        manager_->setCopySourceFindViewIndex(tabIndex);
    }

    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<RulesBrowser> browser;
};

}  // namespace browsertest
