#pragma once
// Path: the shape of the server's virtual tree and of the client's virtual folders.
//
// Every server path begins with "/". The personal tree has a folder form ("/FOLDER/...") and a
// file form ("/FILE" followed by the file's fullPath); the shared tree likewise ("/SHAREFOLDER",
// "/SHAREFILE"), its first level holding the shared folders. Page images of files live under
// "/PDF/FILE/..." and "/SHAREPDF/SHAREFILE/...". The client's own virtual folders carry a "UK_"
// key in place of a path; pathFromUk() turns those that stand for a server folder into it.
//
// A class of static members only; stateless, every member may run on any thread. The layout of
// local files (PathLocalStore) and the names users give files and the dated paths
// (PathFileNames) are inherited, so that Path answers every path question.
//
// Texts that may be absent are std::optional<std::string>: a member given nullopt answers
// nullopt (or false for the tests) unless said otherwise.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"

class Path : public PathLocalStore, public PathFileNames {
public:
    Path() = delete;

    using Text = std::optional<std::string>;
    // Prefix (or key path) to replacement text.
    using PrefixDictionary = std::map<std::string, std::string>;

    // --- Roots and special folders of the server tree -----------------------------------------
    static constexpr const char* kFolderRoot = "/FOLDER";
    static constexpr const char* kFileRoot = "/FILE";
    static constexpr const char* kShareFolderRoot = "/SHAREFOLDER";
    static constexpr const char* kShareFileRoot = "/SHAREFILE";
    static constexpr const char* kPdfRoot = "/PDF";
    static constexpr const char* kSharePdfRoot = "/SHAREPDF";
    static constexpr const char* kPdfFileRoot = "/PDF/FILE";
    static constexpr const char* kSharePdfShareFileRoot = "/SHAREPDF/SHAREFILE";
    static constexpr const char* kFavoriteName = ".Favorite.";
    static constexpr const char* kMySlideName = ".MySlide.";
    static constexpr const char* kTrashName = ".Trash.";
    static constexpr const char* kFavoriteFolder = "/FOLDER/.Favorite.";
    static constexpr const char* kMySlideFolder = "/FOLDER/.MySlide.";
    static constexpr const char* kTrashFolder = "/FOLDER/.Trash.";
    static constexpr const char* kPhotosFolder = "/FOLDER/Photos";
    static constexpr const char* kMemoFolder = "/FOLDER/Memo";
    static constexpr const char* kRecorderFolder = "/FOLDER/Recorder";
    static constexpr const char* kBackupFolderPrefix = "/BackupFolder/";
    static constexpr const char* kOfflineFolder = "/OFFLINEFOLDER";
    static constexpr const char* kOfflineMyFolder = "/OFFLINEFOLDER/FOLDER";
    static constexpr const char* kOfflineShareFolder = "/OFFLINEFOLDER/SHAREFOLDER";
    static constexpr const char* kOfflineFavoriteFolder = "/OFFLINEFOLDER/.Favorite.";
    static constexpr const char* kOfflineBriefCaseFolder = "/OFFLINEFOLDER/BRIEFCASEFOLDER";

    // --- Keys of the client's virtual folders ---------------------------------------------------
    static constexpr const char* UK_MYFOLDER = "UK_MYFOLDER";
    static constexpr const char* UK_SHAREFOLDER = "UK_SHAREFOLDER";
    static constexpr const char* UK_FVRTFOLDER = "UK_FVRTFOLDER";
    static constexpr const char* UK_SLIDEFOLDER = "UK_SLIDEFOLDER";
    static constexpr const char* UK_MYALBUM = "UK_MYALBUM";
    static constexpr const char* UK_TODAYALBUM = "UK_TODAYALBUM";
    static constexpr const char* UK_MYMEMO = "UK_MYMEMO";
    static constexpr const char* UK_TODAYMEMO = "UK_TODAYMEMO";
    static constexpr const char* UK_MYRECORDER = "UK_MYRECORDER";
    static constexpr const char* UK_TODAYRECORDER = "UK_TODAYRECORDER";
    static constexpr const char* UK_OFFLINEFOLDER = "UK_OFFLINEFOLDER";
    static constexpr const char* UK_OFFLINE_MYFOLDER = "UK_OFFLINE_MYFOLDER";
    static constexpr const char* UK_OFFLINE_SHAREFOLDER = "UK_OFFLINE_SHAREFOLDER";
    static constexpr const char* UK_OFFLINE_FVRTFOLDER = "UK_OFFLINE_FVRTFOLDER";
    static constexpr const char* UK_OFFLINE_BRIEFCASEFOLDER = "UK_OFFLINE_BRIEFCASEFOLDER";
    static constexpr const char* UK_UPLOADFOLDER = "UK_UPLOADFOLDER";
    static constexpr const char* UK_OFFLINE_FVRTFOLDER_FILE = "UK_OFFLINE_FVRTFOLDER_FILE";
    static constexpr const char* UK_FRONTFOLDER = "UK_FRONTFOLDER";

    // --- Tabs -----------------------------------------------------------------------------------
    static constexpr const char* TABID_FOLDER = "TABID_FOLDER";
    static constexpr const char* TABID_ALBUM = "TABID_ALBUM";
    static constexpr const char* TABID_MEMO = "TABID_MEMO";
    static constexpr const char* TABID_RECORDER = "TABID_RECORDER";

    // --- String-table keys ----------------------------------------------------------------------
    static constexpr const char* kTitleMyFolder = "folder_name_myfolder2";
    static constexpr const char* kTitleShareFolder = "folder_name_sharefolder2";
    static constexpr const char* kTitleFavoriteFolder = "folder_name_favoritefolder2";
    static constexpr const char* kTitleMyAlbum = "folder_name_myalbum2";
    static constexpr const char* kTitleMyMemo = "folder_name_mymemo2";
    static constexpr const char* kTitleMyRecorder = "folder_name_myrecorder2";
    static constexpr const char* kTitleOfflineFolder = "folder_name_offlinefolder2";
    static constexpr const char* kTitleBriefCase = "folder_name_briefcase";
    static constexpr const char* kTitleUploading = "folder_name_uploading2";
    static constexpr const char* kTitleTrash = "folder_name_trash";
    static constexpr const char* kButtonMemo = "button_memo";
    static constexpr const char* kButtonAlbum = "button_album";
    static constexpr const char* kButtonRecorder = "button_recorder";
    // A format with one placeholder: the folder below the favourites.
    static constexpr const char* kCustomFavority = "custom_favority";

    // --- Key and path conversions ---------------------------------------------------------------

    // The server path of a "UK_" key that stands for a server folder; any other text unchanged.
    static Text pathFromUk(const Text& uk);
    // The path cut to its first levels: the root and layer + 1 names of an absolute path
    // ("/FOLDER/a/b" layer 0 is "/FOLDER", layer 1 "/FOLDER/a"), layer + 1 components of a
    // relative one; nullopt when the path has fewer.
    static Text pathFromPath(const Text& path, std::uint64_t layer);
    static Text pathFromUk(const Text& uk, std::uint64_t layer);
    static Text parentPathFromPath(const Text& path);
    // Percent-encoded: each character of the list and every character outside ASCII escaped.
    static Text urlPathFromPath(const Text& path, const Text& legalURLCharactersToBeEscaped);
    // Without a list: every character that may not stand in a path segment is escaped ("?" and
    // "#" among them, which would end the path); "/" stays the separator.
    static Text urlPathFromPath(const Text& path);
    // Percent escapes decoded (UTF-8); nullopt when they do not decode.
    static Text pathFromUrlPath(const Text& urlPath);
    // The text with a leading prefix replaced; an empty prefix never matches.
    static std::string string(const std::string& text, const std::string& replacePrifix,
                              const std::string& with);
    // As above with the matching key of the dictionary (the longest, when several match).
    static std::string string(const std::string& text, const PrefixDictionary& replacePrifixUsingDict);
    // "/FOLDER..." to "/FILE...", "/SHAREFOLDER..." to "/SHAREFILE..."; others unchanged.
    static Text filePathFromPath(const Text& path);
    // "/FILE..." to "/FOLDER...", "/SHAREFILE..." to "/SHAREFOLDER..."; others unchanged.
    static Text folderPathFromPath(const Text& path);
    // "/FILE..." to "/PDF/FILE...", "/SHAREFILE..." to "/SHAREPDF/SHAREFILE..."; others unchanged.
    static Text pdfPathFromFilePath(const Text& path);

    // --- Paths of records -----------------------------------------------------------------------

    // A folder: pathFromUk of its uk. A file: its fullPath below the root its uk names ("/FILE"
    // or "/SHAREFILE", else none), "" when it has no fullPath.
    static Text fullPathOfFileInfo(const std::shared_ptr<const fileInformation>& info);
    // The record's path in folder form.
    static Text uniformPathOfFileInfo(const std::shared_ptr<const fileInformation>& info);
    static Text fileNameOfFileInfo(const std::shared_ptr<const fileInformation>& info);
    // Where a search result lies relative to the searched folder: "./" directly inside it, else
    // its folder path below it ending with "/", with the favourites and trash shown by their
    // titles. A record that does not lie below the folder, or whose name is longer than its
    // path below the folder, answers its own folder-form path (uniformPathOfFileInfo) unchanged.
    static Text shortDirectoryOfFileInfo(const std::shared_ptr<const fileInformation>& info,
                                         const std::string& inFolder, bool hasShortCut);

    // --- Titles and display names ---------------------------------------------------------------

    // The display title of a path in a tab, with extra prefixes for the folder tab; nullopt for
    // an absent or empty path, and for "/FOLDER" outside the folder tab.
    static Text titlePathFromPath(const Text& path, const std::string& tabID,
                                  const PrefixDictionary* prefixDict2);
    static Text txtForLanguageFromPath(const Text& path);
    static Text displayNameByFilterCommon(const std::shared_ptr<const fileInformation>& info);
    static Text displayNameByFilterCommonRevert(const std::shared_ptr<const fileInformation>& info);
    static Text displayNameByFilterTolvaneHasPS(const std::shared_ptr<const fileInformation>& info);
    static Text displayNameByFilterTolvaneNoPS(const std::shared_ptr<const fileInformation>& info);
    static Text displayNameByFilterTolvaneHasPSRevert(const std::shared_ptr<const fileInformation>& info);
    static Text displayNameByFilterTolvaneNoPSRevert(const std::shared_ptr<const fileInformation>& info);

    // --- Tests ----------------------------------------------------------------------------------

    static bool isValid(const Text& path);
    static bool isPdfPath(const Text& path);
    static bool isSharedFile(const Text& path);
    static bool isFavoriteFolder(const Text& pathOrKey);
    static bool isBackupFolder(const std::shared_ptr<const fileInformation>& info);
    static bool isTrashFolderOrUnder(const std::shared_ptr<const fileInformation>& info);
    // A folder in the trash or the trash itself.
    static bool isTrashFolder(const std::shared_ptr<const fileInformation>& info);
    // A folder inside a folder of the trash.
    static bool isTrashFolder2(const std::shared_ptr<const fileInformation>& info);
    // A file anywhere in the trash.
    static bool isTrashFile(const std::shared_ptr<const fileInformation>& info);
    // A file inside a folder of the trash.
    static bool isTrashFile2(const std::shared_ptr<const fileInformation>& info);

    // --- Chat reference text --------------------------------------------------------------------

    // The texts of the "content", "name", "path" and "key" children of the message's root, in
    // that order ("" for each one missing, all four "" when the text is not XML); nullopt for
    // an absent or empty text.
    static std::optional<std::vector<std::string>> parseeChatTextXMLString(const Text& xml);
};
