/*
 * Both the offer of the personal root and the answer to a long touch branch on fileInsertType: any
 * value but kFileInsertAttach is treated as inserting a path.
 */
#include "Classes/browser/FileSelectViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"

FileSelectViewController::FileSelectViewController() { resetFileData(); }

bool FileSelectViewController::includesPersonalRoot() const {
    if (fileInsertType() != kFileInsertAttach) return true;
    auto config = commonAppDelegate::config();
    // Without a configuration the personal root is left out in attach mode.
    return config && config->enableChatAddFolder();
}

void FileSelectViewController::openLongTouch(const Entry& entry) {
    if (!entry) return;
    const std::string path = displayPath(entry, currentDirInfo());
    if (fileInsertType() != kFileInsertAttach) {
        // Folders are offered here too; only the attach branch below skips them.
        askInsertPath(path);
        return;
    }
    // Attachments from these displays: files only; the answer carries the selected entry.
    if (!entry->isFolder()) askAttach(path, std::nullopt, nullptr);
}
