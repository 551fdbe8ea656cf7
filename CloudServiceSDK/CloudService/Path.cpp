#include "CloudServiceSDK/CloudService/Path.h"

#include <string_view>
#include <utility>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/xml/XmlDocument.h"

namespace {

using Text = Path::Text;
using Components = std::vector<std::string>;

bool hasPrefix(const Text& text, std::string_view prefix) {
    return text && ns::hasPrefix(*text, prefix);
}
bool equals(const Text& text, std::string_view value) {
    return text && *text == value;
}

// The components of a path (empty for an absent one).
Components components(const Text& path) {
    return path ? ns::pathComponents(*path) : Components{};
}

// At least `count` components, beginning with the given ones ("" matches any name).
bool beginsWith(const Components& parts, std::size_t count, std::initializer_list<std::string_view> head) {
    if (parts.size() < count || parts.size() < head.size()) return false;
    std::size_t i = 0;
    for (std::string_view want : head) {
        if (!want.empty() && parts[i] != want) return false;
        ++i;
    }
    return true;
}

std::string L(const char* key) {
    return ns::localizedString(key);
}

// Two titles joined as path components.
std::string L(const char* first, const char* second) {
    return localizeTitlePath(first, second);
}

// The titles of paths and keys valid in every tab.
Path::PrefixDictionary commonTitles() {
    return {
        {Path::UK_MYFOLDER, L(Path::kTitleMyFolder)},
        {Path::UK_SHAREFOLDER, L(Path::kTitleShareFolder)},
        {Path::UK_FVRTFOLDER, L(Path::kTitleMyFolder, Path::kTitleFavoriteFolder)},
        {Path::UK_OFFLINEFOLDER, L(Path::kTitleOfflineFolder)},
        {Path::UK_OFFLINE_MYFOLDER, L(Path::kTitleOfflineFolder, Path::kTitleMyFolder)},
        {Path::UK_OFFLINE_SHAREFOLDER, L(Path::kTitleOfflineFolder, Path::kTitleShareFolder)},
        {Path::UK_OFFLINE_FVRTFOLDER, L(Path::kTitleOfflineFolder, Path::kTitleFavoriteFolder)},
        {Path::UK_OFFLINE_BRIEFCASEFOLDER, L(Path::kTitleBriefCase)},
        {Path::UK_UPLOADFOLDER, L(Path::kTitleUploading)},
        {Path::kShareFolderRoot, L(Path::kTitleShareFolder)},
        {Path::kFolderRoot, L(Path::kTitleMyFolder)},
        {Path::kOfflineFolder, L(Path::kTitleOfflineFolder)},
        {Path::kOfflineMyFolder, L(Path::kTitleOfflineFolder, Path::kTitleMyFolder)},
        {Path::kOfflineShareFolder, L(Path::kTitleOfflineFolder, Path::kTitleShareFolder)},
        {Path::kFavoriteFolder, L(Path::kTitleMyFolder, Path::kTitleFavoriteFolder)},
        {Path::kOfflineFavoriteFolder, L(Path::kTitleOfflineFolder, Path::kTitleFavoriteFolder)},
    };
}

// The album, memo and recorder titles, shown outside the folder tab.
Path::PrefixDictionary mediaTitles() {
    return {
        {Path::kPhotosFolder, L(Path::kTitleMyAlbum)},
        {Path::kMemoFolder, L(Path::kTitleMyMemo)},
        {Path::kRecorderFolder, L(Path::kTitleMyRecorder)},
        {Path::UK_MYALBUM, L(Path::kTitleMyAlbum)},
        {Path::UK_MYMEMO, L(Path::kTitleMyMemo)},
        {Path::UK_MYRECORDER, L(Path::kTitleMyRecorder)},
        {Path::UK_TODAYALBUM, L(Path::kTitleMyAlbum)},
        {Path::UK_TODAYMEMO, L(Path::kTitleMyMemo)},
        {Path::UK_TODAYRECORDER, L(Path::kTitleMyRecorder)},
    };
}

// The title of a key of the table, or "" when it has none.
std::string titleOf(const Path::PrefixDictionary& table, const Text& key) {
    if (!key) return {};
    const auto it = table.find(*key);
    return it == table.end() ? std::string() : it->second;
}

// The longest key of the dictionary that is a non-empty prefix of the text.
const std::pair<const std::string, std::string>* matchingPrefix(const std::string& text,
                                                                const Path::PrefixDictionary& dict) {
    const std::pair<const std::string, std::string>* best = nullptr;
    for (const auto& entry : dict) {
        if (entry.first.empty() || !ns::hasPrefix(text, entry.first)) continue;
        if (!best || entry.first.size() > best->first.size()) best = &entry;
    }
    return best;
}

Text byUk(const std::shared_ptr<const fileInformation>& info,
          std::initializer_list<std::pair<std::string_view, std::string>> names) {
    if (!info) return std::nullopt;
    const Text uk = info->uk();
    for (const auto& [key, name] : names) {
        if (equals(uk, key)) return name;
    }
    return info->displayName();
}

}  // namespace

// --- Key and path conversions -------------------------------------------------------------------

Text Path::pathFromUk(const Text& uk) {
    if (!uk) return std::nullopt;
    static const std::map<std::string_view, std::string_view> paths = {
        {UK_MYFOLDER, kFolderRoot},
        {UK_SHAREFOLDER, kShareFolderRoot},
        {UK_FVRTFOLDER, kFavoriteFolder},
        {UK_SLIDEFOLDER, kMySlideFolder},
        {UK_MYALBUM, kPhotosFolder},
        {UK_TODAYALBUM, kPhotosFolder},
        {UK_MYMEMO, kMemoFolder},
        {UK_TODAYMEMO, kMemoFolder},
        {UK_MYRECORDER, kRecorderFolder},
        {UK_TODAYRECORDER, kRecorderFolder},
        {UK_OFFLINEFOLDER, kOfflineFolder},
        {UK_OFFLINE_MYFOLDER, kOfflineMyFolder},
        {UK_OFFLINE_SHAREFOLDER, kOfflineShareFolder},
        {UK_OFFLINE_FVRTFOLDER, kOfflineFavoriteFolder},
        {UK_OFFLINE_BRIEFCASEFOLDER, kOfflineBriefCaseFolder},
    };
    const auto it = paths.find(*uk);
    return it == paths.end() ? *uk : std::string(it->second);
}

Text Path::pathFromPath(const Text& path, std::uint64_t layer) {
    Components parts = components(path);
    const std::size_t root = !parts.empty() && parts.front() == "/" ? 1 : 0;
    // The root (when absolute) and layer + 1 names.
    if (parts.size() <= root || layer > parts.size() - root - 1) return std::nullopt;
    parts.resize(root + static_cast<std::size_t>(layer) + 1);
    return ns::pathWithComponents(parts);
}

Text Path::pathFromUk(const Text& uk, std::uint64_t layer) {
    return pathFromPath(pathFromUk(uk), layer);
}

Text Path::parentPathFromPath(const Text& path) {
    if (!path) return std::nullopt;
    return ns::deletingLastPathComponent(*path);
}

namespace {
constexpr std::string_view kPageNumberQuery = "?pageno=";
}  // namespace

Text Path::urlPathFromPath(const Text& path, const Text& legalURLCharactersToBeEscaped) {
    if (!path) return std::nullopt;
    return VHCommon::stringEncoded(*path, legalURLCharactersToBeEscaped);
}

Text Path::urlPathFromPath(const Text& path) {
    if (!path) return std::nullopt;
    // The characters of a path segment (unreserved, sub-delimiters, ":" and "@") and the
    // separator: the query characters less "?". A "?" or "#" in a name is escaped, or the server
    // would read the rest as a query or the client as a fragment.
    static const ns::CharacterSet allowed = ns::CharacterSet::URLQueryAllowed().removing("?");
    // The one query a key path carries: the page number of a page image ("...?pageno=3").
    std::size_t queryStart = std::string::npos;
    if (isPdfPagePath(path)) {
        const std::size_t marker = path->rfind(kPageNumberQuery);
        const std::string_view number = std::string_view(*path).substr(marker + kPageNumberQuery.size());
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos) queryStart = marker;
    }
    if (queryStart == std::string::npos) return ns::percentEncode(*path, allowed);
    return ns::percentEncode(path->substr(0, queryStart), allowed) + path->substr(queryStart);
}

Text Path::pathFromUrlPath(const Text& urlPath) {
    if (!urlPath) return std::nullopt;
    return ns::percentDecode(*urlPath);
}

std::string Path::string(const std::string& text, const std::string& replacePrifix, const std::string& with) {
    if (replacePrifix.empty() || !ns::hasPrefix(text, replacePrifix)) return text;
    return with + text.substr(replacePrifix.size());
}

std::string Path::string(const std::string& text, const PrefixDictionary& replacePrifixUsingDict) {
    const auto* match = matchingPrefix(text, replacePrifixUsingDict);
    return match ? string(text, match->first, match->second) : text;
}

Text Path::filePathFromPath(const Text& path) {
    if (!path) return std::nullopt;
    if (ns::hasPrefix(*path, kFolderRoot)) return string(*path, kFolderRoot, kFileRoot);
    return string(*path, kShareFolderRoot, kShareFileRoot);
}

Text Path::folderPathFromPath(const Text& path) {
    if (!path) return std::nullopt;
    if (ns::hasPrefix(*path, kFileRoot)) return string(*path, kFileRoot, kFolderRoot);
    return string(*path, kShareFileRoot, kShareFolderRoot);
}

Text Path::pdfPathFromFilePath(const Text& path) {
    if (!path) return std::nullopt;
    if (ns::hasPrefix(*path, kFileRoot)) return string(*path, kFileRoot, kPdfFileRoot);
    return string(*path, kShareFileRoot, kSharePdfShareFileRoot);
}

// --- Paths of records -----------------------------------------------------------------------------

Text Path::fullPathOfFileInfo(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return std::nullopt;
    if (info->isFolder()) return pathFromUk(info->uk());
    Text fullPath = info->fullPath();
    if (!fullPath || fullPath->empty()) return std::string();
    if (!ns::hasPrefix(*fullPath, "/")) fullPath = "/" + *fullPath;
    const Text uk = info->uk();
    if (hasPrefix(uk, kFileRoot)) return kFileRoot + *fullPath;
    if (hasPrefix(uk, kShareFileRoot)) return kShareFileRoot + *fullPath;
    return fullPath;
}

Text Path::uniformPathOfFileInfo(const std::shared_ptr<const fileInformation>& info) {
    return folderPathFromPath(fullPathOfFileInfo(info));
}

Text Path::fileNameOfFileInfo(const std::shared_ptr<const fileInformation>& info) {
    const Text path = fullPathOfFileInfo(info);
    if (!path) return std::nullopt;
    return ns::lastPathComponent(*path);
}

Text Path::shortDirectoryOfFileInfo(const std::shared_ptr<const fileInformation>& info,
                                    const std::string& inFolder, bool hasShortCut) {
    const Text uniform = uniformPathOfFileInfo(info);
    if (!uniform) return std::nullopt;
    const std::string folder = ns::hasSuffix(inFolder, "/") ? inFolder : inFolder + "/";
    // Outside the searched folder there is no relative form: the record's own path stands.
    if (!ns::hasPrefix(*uniform, folder)) return uniform;
    const std::string relative = uniform->substr(folder.size());
    const std::string name = info->displayName().value_or(std::string());
    if (relative == name) return std::string("./");
    if (hasShortCut && relative == kFavoriteName && equals(info->uk(), UK_FVRTFOLDER))
        return std::string("./");

    const std::size_t length = ns::utf16Length(relative);
    const std::size_t cut = ns::utf16Length(name);
    if (cut > length) return uniform;
    std::string dir = ns::substringToIndex(relative, length - cut);

    const std::string favorite = std::string(kFavoriteName) + "/";
    if (hasShortCut && ns::hasPrefix(dir, favorite)) {
        return ns::localizedFormat(kCustomFavority, dir.substr(favorite.size()));
    }
    const std::string trash = std::string(kTrashName) + "/";
    const std::string innerTrash = "/" + trash;
    if (ns::hasPrefix(dir, trash)) {
        // Keeps the "/" that follows the trash's name.
        dir = L(kTitleTrash) + dir.substr(std::string_view(kTrashName).size());
    } else if (const std::size_t at = dir.find(innerTrash); at != std::string::npos) {
        dir.replace(at + 1, std::string_view(kTrashName).size(), L(kTitleTrash));
    }
    return dir;
}

// --- Titles and display names ---------------------------------------------------------------------

Text Path::titlePathFromPath(const Text& path, const std::string& tabID,
                             const PrefixDictionary* prefixDict2) {
    if (!path || path->empty()) return std::nullopt;
    const bool folderTab = tabID == TABID_FOLDER;
    PrefixDictionary table = commonTitles();
    if (folderTab) {
        if (prefixDict2) {
            for (const auto& [key, value] : *prefixDict2) table[key] = value;
        }
    } else {
        for (auto& entry : mediaTitles()) table.insert_or_assign(entry.first, std::move(entry.second));
    }

    std::string result = *path;
    const Text layer1 = pathFromPath(*path, 1);
    if (const std::string title = titleOf(table, layer1); !title.empty())
        result = string(*path, *layer1, title);
    const Text layer0 = pathFromPath(result, 0);
    if (const std::string title = titleOf(table, layer0); !title.empty())
        result = string(*path, *layer0, title);

    if (folderTab) {
        if (prefixDict2) result = string(result, *prefixDict2);
    } else if (*path == kFolderRoot) {
        return std::nullopt;
    }
    if (ns::hasSuffix(result, "/")) result.pop_back();
    return result;
}

Text Path::txtForLanguageFromPath(const Text& path) {
    if (!path) return std::nullopt;
    const std::string& p = *path;
    // Each root is replaced by its title; what follows keeps its leading "/".
    static constexpr std::string_view kMy1 = "/FOLDER/", kShare1 = "/SHAREFOLDER/", kMy2 = "FOLDER/",
                                      kShare2 = "SHAREFOLDER/";
    if (ns::hasPrefix(p, kMy1)) return L(kTitleMyFolder) + p.substr(kMy1.size() - 1);
    if (ns::hasPrefix(p, kShare1)) return L(kTitleShareFolder) + p.substr(kShare1.size() - 1);
    if (ns::hasPrefix(p, kMy2)) return L(kTitleMyFolder) + p.substr(kMy2.size() - 1);
    if (ns::hasPrefix(p, kShare2)) return L(kTitleShareFolder) + p.substr(kShare2.size() - 1);
    if (p == kFolderRoot || p == "FOLDER") return L(kTitleMyFolder);
    return p;
}

Text Path::displayNameByFilterCommon(const std::shared_ptr<const fileInformation>& info) {
    return byUk(info, {{kFavoriteFolder, L(kTitleFavoriteFolder)}});
}

Text Path::displayNameByFilterCommonRevert(const std::shared_ptr<const fileInformation>& info) {
    return byUk(info, {{kFavoriteFolder, kFavoriteName}});
}

Text Path::displayNameByFilterTolvaneHasPS(const std::shared_ptr<const fileInformation>& info) {
    return byUk(info, {{kMemoFolder, L(kButtonMemo)},
                       {kPhotosFolder, L(kButtonAlbum)},
                       {kRecorderFolder, L(kButtonRecorder)},
                       {kFavoriteFolder, L(kTitleFavoriteFolder)}});
}

Text Path::displayNameByFilterTolvaneNoPS(const std::shared_ptr<const fileInformation>& info) {
    return byUk(info, {{kMemoFolder, L(kButtonMemo)},
                       {kPhotosFolder, L(kButtonAlbum)},
                       {kRecorderFolder, L(kButtonRecorder)}});
}

Text Path::displayNameByFilterTolvaneHasPSRevert(const std::shared_ptr<const fileInformation>& info) {
    return byUk(info, {{kMemoFolder, "Memo"},
                       {kPhotosFolder, "Photos"},
                       {kRecorderFolder, "Recorder"},
                       {kFavoriteFolder, kFavoriteName}});
}

Text Path::displayNameByFilterTolvaneNoPSRevert(const std::shared_ptr<const fileInformation>& info) {
    return byUk(info, {{kMemoFolder, "Memo"}, {kPhotosFolder, "Photos"}, {kRecorderFolder, "Recorder"}});
}

// --- Tests ----------------------------------------------------------------------------------------

bool Path::isValid(const Text& path) {
    return hasPrefix(path, kShareFolderRoot) || hasPrefix(path, kFolderRoot);
}

bool Path::isPdfPath(const Text& path) {
    return hasPrefix(path, "/PDF/") || hasPrefix(path, "/SHAREPDF/");
}

bool Path::isSharedFile(const Text& path) {
    return hasPrefix(path, "/SHAREFILE/");
}

bool Path::isFavoriteFolder(const Text& pathOrKey) {
    return equals(pathOrKey, kFavoriteFolder) || hasPrefix(pathOrKey, std::string(kFavoriteFolder) + "/") ||
           equals(pathOrKey, UK_FVRTFOLDER);
}

bool Path::isBackupFolder(const std::shared_ptr<const fileInformation>& info) {
    return info && hasPrefix(info->fullPath(), kBackupFolderPrefix) && hasPrefix(info->uk(), "/FILE/");
}

bool Path::isTrashFolderOrUnder(const std::shared_ptr<const fileInformation>& info) {
    if (!info) return false;
    const Text uk = info->uk();
    if (equals(uk, kTrashFolder) || hasPrefix(uk, std::string(kTrashFolder) + "/")) return true;
    const Components parts = components(uk);
    return parts.size() >= 4 && parts[0] == "/" && parts[1] == "SHAREFOLDER" && parts[3] == kTrashName;
}

bool Path::isTrashFolder(const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isFolder()) return false;
    const Components parts = components(info->uk());
    if (info->isShareFileOrFolder()) return beginsWith(parts, 4, {"/", "SHAREFOLDER", "", kTrashName});
    return beginsWith(parts, 3, {"/", "FOLDER", kTrashName});
}

bool Path::isTrashFolder2(const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isFolder()) return false;
    const Components parts = components(info->uk());
    return beginsWith(parts, 5, {"/", "FOLDER", kTrashName}) ||
           beginsWith(parts, 6, {"/", "SHAREFOLDER", "", kTrashName});
}

bool Path::isTrashFile(const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isFile()) return false;
    const Components parts = components(info->fullPath());
    if (info->isShareFileOrFolder()) return beginsWith(parts, 3, {"/", "", kTrashName});
    return beginsWith(parts, 2, {"/", kTrashName});
}

bool Path::isTrashFile2(const std::shared_ptr<const fileInformation>& info) {
    if (!info || !info->isFile()) return false;
    const Components parts = components(info->fullPath());
    if (info->isShareFileOrFolder()) return beginsWith(parts, 5, {"/", "", kTrashName});
    return beginsWith(parts, 4, {"/", kTrashName});
}

// --- Chat reference text --------------------------------------------------------------------------

std::optional<std::vector<std::string>> Path::parseeChatTextXMLString(const Text& xml) {
    if (!xml || xml->empty()) return std::nullopt;
    std::vector<std::string> texts(4);  // content, name, path, key
    static constexpr std::string_view kNames[] = {"content", "name", "path", "key"};
    const auto doc = ns::XmlDocument::parse(*xml);
    if (!doc) return texts;
    for (const ns::XmlNode& child : doc->root().childElements()) {
        const std::string name = child.name();
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (name != kNames[i]) continue;
            if (const auto text = child.content()) texts[i] = *text;
        }
    }
    return texts;
}
