// The facade's searches: file names or authors in My Folder and the Shared Folder, memos of the
// binders, chat messages. Each turns the browsed folder into a search path, adds the keyword as a
// percent-encoded query value, runs one search and fills the caller's list with the hits.
#include <algorithm>
#include <utility>

#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/ChatLogRow.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace {

namespace K = CommandOptionKey;
using FileInfoList = StorageServiceLogic::FileInfoList;

// A tree of the search table: folders beginning with `from` are searched below `to`.
struct SearchTree {
    const char* from;
    const char* to;
    const char* apiVersion;  // the command's "x-qvr-api-version", or null
};

// Result of a folder outside every searchable tree: no request is made.
constexpr std::int64_t kNoSearchPath = 2;
// Chat hits carry their file name and path behind a separator of this many characters.
constexpr std::size_t kChatSeparatorLength = 36;

// The search command of the folder, or null when no tree of the table holds it.
std::shared_ptr<CloudServiceCommand> searchCommand(const std::optional<std::string>& folder,
                                                   std::initializer_list<SearchTree> trees,
                                                   const char* queryName,
                                                   const std::optional<std::string>& keyword) {
    const std::string path = folder.value_or("");
    for (const SearchTree& tree : trees) {
        if (!ns::hasPrefix(path, tree.from)) continue;
        const std::string searchPath = std::string(tree.to) +
                                       path.substr(std::string_view(tree.from).size()) + "?" + queryName +
                                       "=" + urlEncoded(keyword.value_or(""));
        auto command = CommandFactory::makeSearchCommand(searchPath);
        if (tree.apiVersion) command->setInputOptionValue(std::string(tree.apiVersion), K::kApiVersion);
        return command;
    }
    return nullptr;
}

// Runs the search; on 1 hands every hit to `take` (the caller's list emptied first by the
// caller's `clear`); 3 shows the network alert.
template <class Clear, class Take>
std::int64_t runSearch(const std::shared_ptr<CloudServiceCommand>& command, Clear&& clear, Take&& take) {
    if (!command) return kNoSearchPath;
    const std::int64_t result = StorageServiceLogic::runCommand(command);
    if (result == CloudServiceResult::kNetworkUnreachable) {
        StorageServiceLogic::showAlert({StorageServiceLogic::kNetworkErrorTitle,
                                        std::string(StorageServiceLogic::kNetworkErrorMessage)});
        return result;
    }
    if (result != CloudServiceResult::kSuccess) return result;
    clear();
    auto out = command->outputParameter();
    if (auto hits = out ? out->fileInfo() : nullptr) {
        for (const auto& hit : *hits) {
            if (hit) take(hit);
        }
    }
    return result;
}

bool isHiddenFolderHit(const std::shared_ptr<fileInformation>& hit) {
    const std::string name = hit->displayName().value_or("");
    const std::string fullPath = hit->fullPath().value_or("");
    if (!StorageServiceLogic::filterFile(hit)) return true;
    if (hit->isFolder() && (name == ".MEMO." || name == ".CHAT.")) return true;
    if (ns::hasPrefix(fullPath, "/.MEMO./") || fullPath.find("/.CHAT./") != std::string::npos) return true;
    return Path::isTrashFolder2(hit) || Path::isTrashFile2(hit);
}

// The first n code points of a UTF-8 text; null when it has fewer.
std::optional<std::string> leadingCharacters(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == n) return text.substr(0, i);
        ++count;
    }
    if (count == n) return text;
    return std::nullopt;
}

std::vector<std::string> splitAll(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos;
         from = at + separator.size()) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

bool nameBegins(const std::shared_ptr<fileInformation>& hit, std::string_view prefix) {
    return ns::hasPrefix(hit->displayName().value_or(""), prefix) && StorageServiceLogic::filterFile(hit);
}

}  // namespace

std::int64_t StorageServiceLogic::searchFolder(const std::optional<std::string>& folder,
                                               const std::optional<std::string>& keyword, bool byFileName,
                                               FileInfoList& fileInfo) {
    auto command =
        searchCommand(folder, {{"/FOLDER", "/SEARCH", nullptr}, {"/SHAREFOLDER", "/SHARESEARCH", nullptr}},
                      byFileName ? "filename" : "authname", keyword);
    const std::int64_t result = runSearch(
        command, [&] { fileInfo.clear(); },
        [&](const std::shared_ptr<fileInformation>& hit) {
            if (isHiddenFolderHit(hit)) return;
            setFileType(hit);
            fileInfo.push_back(hit);
        });
    if (result == CloudServiceResult::kSuccess) {
        std::stable_sort(fileInfo.begin(), fileInfo.end(), [](const auto& a, const auto& b) {
            return fileInfoFolderFirstNameCompare(a, b) < 0;
        });
    }
    return result;
}

std::int64_t StorageServiceLogic::searchBinderFolder(const std::optional<std::string>& folder,
                                                     const std::optional<std::string>& keyword,
                                                     bool /*byFileName*/, FileInfoList& fileInfo) {
    auto command =
        searchCommand(folder, {{"/MEMOCAT", "/MEMOSEARCH", "2.0"}, {"/SHAREFOLDER", "/SHARESEARCH", "2.0"}},
                      "filename", keyword);
    return runSearch(
        command, [&] { fileInfo.clear(); },
        [&](const std::shared_ptr<fileInformation>& hit) {
            if (!nameBegins(hit, "mem")) return;
            setFileType(hit);
            hit->setCanEdit(1);
            fileInfo.push_back(hit);
        });
}

std::int64_t StorageServiceLogic::searchChatFolder(
    const std::optional<std::string>& folder, const std::optional<std::string>& keyword,
    std::vector<std::shared_ptr<CalendarLogMemoInfo>>& fileInfo) {
    auto command = searchCommand(
        folder, {{"/SHAREFOLDER", "/SHARESEARCH", nullptr}, {"/CHATROOM", "/CHATSEARCH", "2.1"}}, "filename",
        keyword);
    return runSearch(
        command, [&] { fileInfo.clear(); },
        [&](const std::shared_ptr<fileInformation>& hit) {
            if (!nameBegins(hit, "chat")) return;
            setFileType(hit);
            fileInfo.push_back(chatLogRow(hit));
        });
}

std::shared_ptr<CalendarLogMemoInfo> chatLogRow(const std::shared_ptr<fileInformation>& hit) {
    hit->setCanEdit(1);
    auto row = std::make_shared<CalendarLogMemoInfo>();
    row->setLogType(5);
    if (auto date = dateFromRFC1123(hit->lastModifiedTime())) {
        using Unit = ns::CalendarUnit;
        const ns::DateComponents c =
            ns::Calendar(ns::Calendar::Gregorian)
                .components(Unit::Year | Unit::Month | Unit::Day | Unit::Hour | Unit::Minute | Unit::Second,
                            *date);
        row->setDisplayTime(
            ns::format("%04ld-%02ld-%02ld %02ld:%02ld:%02ld    %@", c.year.value_or(0), c.month.value_or(0),
                       c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0),
                       StorageServiceLogic::formatFileSize(static_cast<std::int64_t>(hit->fileSize()))));
    }
    const std::string name = hit->displayName().value_or("");
    if (auto separator = leadingCharacters(name, kChatSeparatorLength)) {
        const auto parts = splitAll(name, *separator);
        if (parts.size() == 3) {
            row->setFileName(urlDecoded(parts[1]));
            row->setSelectFilePath(urlDecoded(parts[2]));
        }
    }
    row->setFileSize(static_cast<std::int64_t>(hit->fileSize()));
    row->setResourcename(hit->uk());
    row->setCanedit(hit->canEdit());
    row->setEditpermission(hit->editpermission());
    row->setAuthor(hit->author());
    // A copy of its own: the listed record lives in a block with the rest of its listing, and a
    // row kept across many refreshes would keep one block alive per message it shows.
    auto own = std::make_shared<fileInformation>();
    own->copyObjectDeep(*hit);
    row->setFileInfo(std::move(own));
    return row;
}
