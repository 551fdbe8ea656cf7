#pragma once
// StorageServiceLogic: the storage facade through which the screens reach the server and the
// local stores. A class of static members only: every operation builds one command, runs it on the
// storage client of the data manager (commonAppDelegate::cloudSrv) synchronously on the calling
// thread, shows the alert its result code asks for through the alert hook of NeighbourServices,
// and answers the command's result code (1: success). Operations never throw.
//
// Common pattern, alerts and upload-queue controls: StorageServiceLogic+Common.cpp. Sign-in,
// password change and sign-out: StorageServiceLogic+Login.cpp (the only class-wide state: the last
// error code and the signing-in flag, both atomics, and the recursive sign-in lock held across the
// connect and login waits, while the calling thread's run loop keeps turning). Push tokens,
// password policy and small operations: StorageServiceLogic+Tokens.cpp. Display formatters:
// StorageServiceLogic+Formatters.cpp, the offline icons StorageServiceLogic+OfflineIcons.cpp.
//
// File kinds (this file's first share): the typing of a file name by its extension, the icon of
// a name, the filter that hides the backup control file from every listing, and the display part
// of prefixed names. Stateless apart from the brand configuration's hasShortCut, read through
// commonAppDelegate at each call; every member may run on any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CloudServiceSDK/CloudService/PersonalItems.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Value.h"

class BriefCaseList;
struct QueueAccount;
class CalendarLogMemoInfo;
class CloudServiceCommand;
class FileLockError;
class OfflineFileMap;
class TaskInfo;
class fileInformation;
// Records of the operation log, schedule, phone book and net print.
class CalendarLogInfo;
class CalendarEventInfo;
class PhoneBookItem;
class PhoneGroupItem;
class PhoneOutItem;
class NetPrintInfo;
// Downloads, thumbnails, uploads and offline utilities.
class CloudResponse;
class OfflineFileMap;
class FvrtDelegate;
namespace ui {
class Color;
class Image;
class NavigationController;
class View;
class ViewController;
}

class StorageServiceLogic {
public:
    StorageServiceLogic() = delete;

    // The backup folder's control file, hidden from listings.
    static constexpr const char* kBackupFolderPrefix = "/BackupFolder/";
    static constexpr const char* kSyncCtrlName = ".SyncCtrl";
    // Prefixed names: the length of the prefix that getCustomDisplayName() drops.
    static constexpr std::size_t kCustomDisplayNamePrefixLength = 35;

    // --- file kinds ---
    // The kind code of a name (of a path: its last component) by its extension, compared without
    // regard to case; 0 for an unknown extension and for a name without one. "fvrt" is a
    // favourite shortcut (21) only while the brand configuration has shortcuts.
    static std::int64_t getFileTypeByFileName(std::string_view name);
    // Sets the record's fileExt: 15 for a folder, else the kind of its displayName.
    static void setFileType(const std::shared_ptr<fileInformation>& info);
    // The icon file name of a name's kind. The flag changes only the folder icon (to
    // "icon_folder_log.png"). A shortcut composes its icon from its target: "icon_folder.png" for
    // a target whose extension is "folder", else the icon of the target's name; "_fvrt" goes
    // before the ".png".
    static std::string getFileImageByFileName(std::string_view name, bool useOption);
    // The icon of a kind code from the table ("icon_other.png" for codes without a kind); the
    // flag as above. Code 21 answers the shortcut icon of an unknown target.
    static std::string fileImageNameOfType(std::int64_t kind, bool useOption);
    // NO (hide) exactly for ".SyncCtrl" with a fullPath beginning "/BackupFolder/".
    static bool filterFile(const std::shared_ptr<const fileInformation>& info);
    // A text of 35 characters or more without its first 35 characters, percent-decoded (null when
    // the rest does not decode); a shorter text unchanged.
    static std::optional<std::string> getCustomDisplayName(const std::optional<std::string>& name);

    // --- common pattern and result-code alerts ---
    // The two forms of alert: a title only, or a title ("warning", "alert", "word_login",
    // "Network Error") with a message. Keys of the string tables, looked up when shown.
    struct AlertKeys {
        std::string titleKey;
        std::optional<std::string> messageKey;
        bool operator==(const AlertKeys&) const = default;
    };
    // The operations that share the alert table of the file operations.
    enum class FileOperation { MakeFolder, DeleteFile, Copy, Chmod, Move, Publish, FolderInfoOnLine };

    static constexpr const char* kNetworkErrorTitle = "Network Error";
    static constexpr const char* kNetworkErrorMessage = "Can't connect to network.";

    // Runs the command in mode 1 on the storage client and answers its result code; 0 when there
    // is no storage client (nothing is sent).
    static std::int64_t runCommand(const std::shared_ptr<CloudServiceCommand>& command);
    // The alert of an operation's table for a result code; none for 1 and 4 and where the table
    // shows nothing. errorCode is the code of the command's commandErr (chmod tests it for 12);
    // movingToTrash picks the move's text for code 23. "flow" cells (the overwrite question, the
    // move of a gone item) answer none: the operation handles them itself. The copy's code 9 answers
    // the key of the unformatted text; the copy formats it. FolderInfoOnLine applies the sign-in
    // rule first (no sign-in recorded in the settings record: "word_login" /
    // "message_can_not_login_please_check").
    static std::optional<AlertKeys> fileOperationAlert(FileOperation operation, std::int64_t code,
                                                       std::optional<std::int64_t> errorCode = std::nullopt,
                                                       bool movingToTrash = false);
    // Looks the keys up in the string tables and shows the alert through the alert hook.
    static void showAlert(const AlertKeys& alert);
    // fileOperationAlert of a finished command, shown when there is one.
    static void showResultAlert(FileOperation operation, const std::shared_ptr<CloudServiceCommand>& command,
                                bool movingToTrash = false);
    // True while no sign-in has been recorded (the settings record's lastLoginTime is empty).
    static bool noSignInRecorded();

    // --- upload queue controls (answer 1 whatever the queue does) ---
    static std::int64_t startBatch(bool force);
    static std::int64_t forceStopBatch();
    static bool isForceStop();
    // Removes the entry and its files, or every entry for nullptr, and saves the queue.
    static void cancelCommand(const std::shared_ptr<TaskInfo>& entry);

    // --- sign-in sequence ---
    // The detailed error code of the last failed sign-in or password change (0 at start).
    static std::int64_t getLastErrorCode();
    // The callers' guard against two sign-in attempts at once; the facade never changes it.
    static bool isLogining();
    static void setisLogining(bool logining);
    // The connect check under the sign-in lock; true when it answered 1.
    static bool commonConnected();
    // Connect, then sign in with the account of the settings record; on success the answer is
    // copied into the record and saved. isAutoLogin: the re-sign-in loop's automatic attempt.
    // Answers the connect's code when it is not 1, else the login's.
    // The upload queue sends only the signed-in account's uploads: a sign-in as an account other
    // than the one sending stops the queue before its request; once it succeeds the queue sends
    // that account's uploads, and, when the account was not the one sending (a sign-in after a
    // sign-out, or of another account), the person is told how many of theirs are being sent and
    // how many of another account wait for it.
    static std::int64_t commonLogin(bool isAutoLogin);
    // The account the settings name (company code and user id as signed in, trimmed; the
    // sign-in and storage servers' addresses), as the upload queue records it.
    static QueueAccount queueAccountOfSettings();
    // Tests only: called on the signing-in thread after each turn of commonLogin's wait for the
    // queue's worker (another account signing in) that found the worker still running; the turn
    // from 0. An empty hook removes it.
    static void setQueueStopWaitTurnHookForTesting(std::function<void(int)> hook);
    // At a sign-in, uploads of the same company and user queued for another server (an address
    // the administrator moved, or another installation): the person is asked, on the main
    // thread, whether to send them with this sign-in or keep them aside for that server. The
    // question names the account and the server they wait for; answer(true) sends them here.
    // The frame installs it; without one they are kept aside (said as another account's).
    using OtherServerQuestion = std::function<void(const std::string& question, std::function<void(bool sendHere)> answer)>;
    static void setOtherServerQuestion(OtherServerQuestion question);
    // Changes the password from the record's oldPass to theNewPass; isLoginSuccess: the user is
    // signed in (the engine runs the change as part of the current sign-in).
    static std::int64_t commonChangePassword(bool isLoginSuccess);
    static std::int64_t commonLogout();

    // --- push tokens, password policy and small operations ---
    static constexpr const char* kPushTokenDefaultsKey = "varnholt_push_token";
    // Registers / removes the push token (hexadecimal text); 0 without a request for an empty one.
    static std::int64_t registerToken(const std::optional<std::string>& token);
    static std::int64_t deleteToken(const std::optional<std::string>& token);
    // Replays a stored removal request ("Url" and its headers); 0 for an empty one.
    static std::int64_t deleteTokenFromXMLFile(const std::map<std::string, std::string>& request);
    // The heading and one bulleted line per rule of the brand configuration's password policy;
    // none for a missing, malformed or all-off policy.
    static std::optional<std::string> getPasswordPolicyContent();
    static bool enableALLBriefCase();
    // The local file of a briefcase record; none for any other record.
    static std::optional<std::string> getPathFromOffLineBriefCase(const std::shared_ptr<const fileInformation>& info);
    // Free space of the documents' file system in MB; -1.0 when it cannot be read.
    static float getMBFreeDiskspace();
    // A random name that no value of the storage client's local-file map contains.
    static std::string createNewPathUKValue();

    // --- display formatters ---
    // The kind code of a record: 15 folder, 21 offline favourite entry, else by its name.
    static std::int64_t getFileTypeByFileInfo(const std::shared_ptr<const fileInformation>& info);
    // The icon of an online record (folders by getFolderImageByFileInfo).
    static std::string getFileImageByFileInfoOnLine(const std::shared_ptr<const fileInformation>& info);
    // The folder icon: read-only (and its trash), offline copies, favourites, trash, shared.
    static std::string getFolderImageByFileInfo(const std::shared_ptr<const fileInformation>& info);
    static std::string getFolderImageByFileInfoIphoneInfoPath(const std::shared_ptr<const fileInformation>& info);
    static std::string formatFileSize(std::int64_t bytes);
    // The time and size text of a list row ("yyyy-MM-dd HH:mm", seven blanks, the size) in the
    // device's calendar; the copy progress while a copy into the record runs; none for a null
    // record or an unreadable time.
    static std::optional<std::string> displayTime(const std::shared_ptr<const fileInformation>& info);
    // The mark names of the offline engine and a file's icon with a mark laid over it.
    static constexpr const char* kOfflineUpdateMark = "icon_folder_offline_upd.png";
    static constexpr const char* kOfflineDeleteMark = "icon_folder_offline_del.png";
    static std::string getIconHaveOrFile(const std::shared_ptr<const fileInformation>& info,
                                         const std::string& haveOrFileName);
    // Offline icons (StorageServiceLogic+OfflineIcons.cpp): the icon of an offline copy with the
    // marks of the offline engine. The jobs' update, delete and download lists come from a
    // snapshot of the data manager's OffLineStore; the two briefcase lists from the offline
    // engine itself (arrayBriefCase and arrayBriefCaseOnline of the data manager's
    // offlineThread, copied under their locks; empty without an engine). Any thread.
    // The icon of a record: the offline icon for an offline copy, else the online icon.
    static std::optional<std::string> getFileImageByFileInfo(const std::shared_ptr<const fileInformation>& info);
    // The icon of an offline copy with the update or deletion mark of its briefcase entry, of its
    // job's lists, or of the roots; none for a record that is no offline copy and for a root
    // record that is no folder.
    static std::optional<std::string> getFileImageByFileInfoOffLine(
        const std::shared_ptr<const fileInformation>& info);
    // The briefcase folder's icon: the update mark when a held file changed on the server or is
    // not yet downloaded, else the deletion mark when one is gone from the server, else plain.
    static std::string getIconNameBriefCase();
    // The colour of a row's time text: grey while a copy into the record runs, else black in the
    // light and white in the dark appearance.
    static ui::Color displayTimeColor(const std::shared_ptr<const fileInformation>& info);
    // The view's layer drawn at its bounds size with scale 1; none for a null view. Main thread.
    static std::shared_ptr<const ui::Image> imageWithScreenContents(const std::shared_ptr<ui::View>& view);
    // Sets beginOrEndTimeTitle as a label's text or a button's normal-state title; any other view,
    // or none, is left alone. Main thread.
    static void beginOrEndTimeSetTitleByButton(const std::shared_ptr<ui::View>& target, std::int64_t year,
                                               std::int64_t month, std::int64_t day, std::int64_t hour,
                                               std::int64_t minute);
    // "%@ %@" of both names; one alone when the other is null or empty.
    static std::string getNameFromSei(const std::optional<std::string>& sei, const std::optional<std::string>& mei);
    // True when the text holds a character outside ASCII.
    static bool isZenKakuString(const std::optional<std::string>& text);
    // Badge images by access type; none for other types.
    static std::optional<std::string> getAccessImageAccess(std::int64_t accessType, std::int64_t shareRange,
                                                           std::int64_t editpermission);
    static std::optional<std::string> getAccessImageName(const std::shared_ptr<const fileInformation>& info);
    // The badges of a contact and of a contact group (getAccessImageAccess of the record's access
    // type, share range and edit permission); none for a null record.
    static std::optional<std::string> getAccessImageNamePhoneBook(const std::shared_ptr<const PhoneBookItem>& item);
    static std::optional<std::string> getAccessImageNamePhoneGroup(const std::shared_ptr<const PhoneGroupItem>& item);
    static bool fileCanSendFileToOtherApp(std::int64_t kind);
    static bool isBackupFolder(const std::shared_ptr<const fileInformation>& info);
    // Date title of the event editors' buttons in the device's region form.
    static std::string beginOrEndTimeTitle(std::int64_t year, std::int64_t month, std::int64_t day,
                                           std::int64_t hour, std::int64_t minute);
    // The web-link answer: "validDay", "downloadUrl", "downloadPassword" of the root's children.
    static std::map<std::string, std::string> parsePublishXMLData(const std::string& xml);
    // The upload folder of a "today" entry (album, memo, recorder) when one is chosen.
    static std::optional<std::string> isJumpToShareFolder(const std::shared_ptr<const fileInformation>& info);
    // Clears the chosen upload folder of the entry's kind, saves the record and posts
    // "uploadSetClearBtnReset".
    static void clearOneUploadSet(const std::shared_ptr<const fileInformation>& info);
    static bool isNullALLUploadSet();
    // The bar titles of the right tabs, in the brand's rightTabOrder: the configured function
    // names, "word_binder" and "word_chat" localized; a code outside the eight kinds adds nothing.
    static std::vector<std::string> getRightTabOrderArray();

    // ===== Folder listings, searches, file operations, key paths and locks =====
    // Listings and the offline store's paths: StorageServiceLogic+Folders.cpp. Key paths, the
    // listings by folder record and display paths: +KeyPaths.cpp. Delete, copy, move, permission
    // and web link with the overwrite question: +FileOperations.cpp. Searches: +Search.cpp. Locks,
    // object look-up, offline keys and the offline-log upload: +Locks.cpp.
    // Lists are the caller's: operations append to them and sort them in place, never clear them
    // first (the searches empty them on success only). The offline paths are served from a
    // snapshot of the data manager's OffLineStore, taken under its lock.
    using FileInfoList = std::vector<std::shared_ptr<fileInformation>>;
    using OptionDictionary = std::map<std::string, std::string>;

    // Roots of the offline store.
    static constexpr const char* kOffLineRoot = "/OFFLINEFOLDER";
    static constexpr const char* kOffLineMyFolder = "/OFFLINEFOLDER/FOLDER";
    static constexpr const char* kOffLineMyFolderEncoded =
        "/OFFLINEFOLDER/%E3%83%9E%E3%82%A4%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80";
    static constexpr const char* kOffLineShareFolder = "/OFFLINEFOLDER/SHAREFOLDER";
    static constexpr const char* kOffLineShareFolderEncoded =
        "/OFFLINEFOLDER/%E5%85%B1%E6%9C%89%E3%83%95%E3%82%A9%E3%83%AB%E3%83%80";
    static constexpr const char* kOffLineFavorite = "/OFFLINEFOLDER/.Favorite.";
    // Posted on the main thread once an overwrite question is answered; objectValue: the final
    // result code (an integer value; 4 when the user declined). The request of a "yes" waits
    // under a wait of its own (OverlayWait), which the activity overlay's Cancel ends: the
    // payload is then that wait, a std::shared_ptr<OverlayWait> (the result 4, no alert said),
    // whose writes go on by themselves and tell what became of the overwrite.
    static constexpr const char* kCopyOverCompleted = "CopyOverCompleted";

    // Folders before files; two folders or two files by the localized, case-insensitive order of
    // their displayName from Z to A (NameCompare) or of their job names from A to Z
    // (JobNameCompare). Answer -1, 0 or 1 like a comparison result.
    static int fileInfoFolderFirstNameCompare(const std::shared_ptr<const fileInformation>& a,
                                              const std::shared_ptr<const fileInformation>& b);
    static int fileInfoFolderFirstJobNameCompare(const std::shared_ptr<const fileInformation>& a,
                                                 const std::shared_ptr<const fileInformation>& b);
    // The folder name an offline job shows for a record: its display name.
    static std::string convertJobFolderName(const std::shared_ptr<const fileInformation>& info);

    // The main listing: paths of the offline store (with the brand's new offline function) from
    // the offline store (1, or 0 when no job holds the folder), every other path with one request,
    // filtered, typed, sorted, and with the alert its result asks for (unless "stopShowDialog").
    static std::int64_t getFolderInfo(const std::optional<std::string>& path, FileInfoList& fileInfo,
                                      const OptionDictionary* option);
    // The simple online listing with the simple listing's alerts.
    // sayFailure false: a failure is left to the caller to say (a screen whose refresh reports its
    // reads once).
    static std::int64_t getFolderInfoOnLine(const std::optional<std::string>& path, FileInfoList& fileInfo,
                                            bool sayFailure = true);
    // The offline engine's listing: the command after its run; no filtering, sorting or alert.
    static std::shared_ptr<CloudServiceCommand> getFolderInfo(const std::optional<std::string>& path,
                                                              bool isOffline, bool isRealTime);
    // The records of a finished listing command, typed, marked offline, sorted by job name; the
    // command's result (0 for none).
    static std::int64_t getFolderInfoFromCmd(const std::shared_ptr<CloudServiceCommand>& command,
                                             FileInfoList& fileInfo);
    static std::int64_t getFolderInfoFromArray(const FileInfoList* array, FileInfoList& fileInfo);
    // The simple listing behind the activity overlay; canEdit set by ownership on success.
    static FileInfoList getFolderFileList(const std::optional<std::string>& path, std::int64_t* errorCode);
    // The first record whose displayName equals the name without regard to case.
    static std::shared_ptr<fileInformation> fileWithName(const std::optional<std::string>& name,
                                                         const FileInfoList& inList);
    static std::int64_t makeFolder(const std::optional<std::string>& path);

    // The activity overlay of the frame around the same-name listing; none installed: nothing.
    static void setActivityHooks(std::function<void()> show, std::function<void()> hide);
    static void showActivitor();
    static void hideActivitor();

    // A yes/no question asked of the user (keys already looked up). The answer is the button
    // index: 0 confirm, -1 cancel; it is called on the main thread, at most once.
    struct Question {
        std::string title;
        std::optional<std::string> message;
        std::string confirmButton;
        std::string cancelButton;
    };
    using QuestionAnswer = std::function<void(std::int64_t buttonIndex)>;
    using QuestionHook = std::function<void(const Question&, QuestionAnswer)>;
    // An empty hook brings back the default, which keeps the questions for takeRecordedQuestions().
    static void setQuestionHook(QuestionHook hook);
    static std::vector<std::pair<Question, QuestionAnswer>> takeRecordedQuestions();

    // What an overwrite question carries to its answer.
    struct OverwriteContext {
        std::shared_ptr<CloudServiceCommand> cmd;
        std::shared_ptr<fileInformation> srcFileInfo;
    };
    // The answering object of an overwrite question; the question holds it until answered.
    class OverwriteAnswer {
    public:
        // 0: run the command again with "overwrite" "YES" (a move also with "x-qvr-uptype" "0"),
        // a repeated 5 counted as 4; -1: result 4. Either way the copy alert of the result and
        // "CopyOverCompleted" with it (a request the overlay's Cancel ended: no alert, and the
        // notification says so). The tag is not read.
        void alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const OverwriteContext& option);
    };

    static std::int64_t deleteFile(const std::optional<std::string>& path);
    static std::int64_t deleteFile(const std::optional<std::string>& path, const OptionDictionary* option);
    // Answers 28 while the overwrite question is open (the outcome comes as "CopyOverCompleted").
    static std::int64_t copyFile(const std::optional<std::string>& destination,
                                 const std::shared_ptr<fileInformation>& srcFileInfo,
                                 const std::shared_ptr<fileInformation>& duplicatedFileInfo,
                                 std::int64_t accessFlag, const OptionDictionary* option);
    static void copyOverDeal(std::int64_t result, const std::shared_ptr<fileInformation>& srcFileInfo);
    static std::int64_t chmodFile(const std::optional<std::string>& path, std::int64_t accessFlag);
    // The option's texts as the caller's dictionary; its "srcFileInfo" record comes as its own
    // argument.
    static std::int64_t moveFile(const std::optional<std::string>& destination,
                                 const std::optional<std::string>& sourceFilePath, const OptionDictionary* option,
                                 const std::shared_ptr<fileInformation>& srcFileInfo = nullptr);
    static std::int64_t publishFile(const std::optional<std::string>& path, std::int64_t period,
                                    std::int64_t times, std::int64_t needPassword,
                                    std::map<std::string, std::string>& resDictionary);

    // Searches: result 1 empties the caller's list and fills it with the hits; 3 shows the
    // network alert; other results leave the list alone. A folder outside the searchable trees
    // answers 2 without a request.
    static std::int64_t searchFolder(const std::optional<std::string>& folder,
                                     const std::optional<std::string>& keyword, bool byFileName,
                                     FileInfoList& fileInfo);
    static std::int64_t searchBinderFolder(const std::optional<std::string>& folder,
                                           const std::optional<std::string>& keyword, bool byFileName,
                                           FileInfoList& fileInfo);
    // Chat rows (CalendarLogMemoInfo, each holding its hit).
    static std::int64_t searchChatFolder(const std::optional<std::string>& folder,
                                         const std::optional<std::string>& keyword,
                                         std::vector<std::shared_ptr<CalendarLogMemoInfo>>& fileInfo);

    // Key paths ("UK_..." keys and server paths).
    static std::optional<std::string> pathFromUk(const std::optional<std::string>& uk);
    // 2 for a null record or a file; else the offline or the online listing of the record.
    static std::int64_t getFolderInfo(const std::shared_ptr<const fileInformation>& folder, FileInfoList& fileInfos);
    static std::int64_t getFolderInfoWhenOnLine(const std::shared_ptr<const fileInformation>& folder,
                                                FileInfoList& fileInfos);
    static std::int64_t getFolderInfoWhenOffLine(const std::shared_ptr<const fileInformation>& folder,
                                                 FileInfoList& fileInfos);
    // The path bar's text of {"uk", "isOffLineMode"}; prefixDict2's keys are tried in key order.
    static std::optional<std::string> titlePathFromFileInfo(const std::map<std::string, std::string>& fileInfo,
                                                            const std::string& tabID,
                                                            const std::map<std::string, std::string>* prefixDict2);

    // Locks and objects. A folder answers 2 without a request; a conflict (5) whose answer names a
    // code hands out the holder through fileLockError.
    static std::int64_t lockFile(const std::shared_ptr<const fileInformation>& info, bool lockOrUnlock,
                                 std::shared_ptr<FileLockError>& fileLockError);
    static std::int64_t getObjectRealFile(const std::optional<std::string>& objectKey,
                                          std::shared_ptr<fileInformation>& infoResult);
    static std::int64_t getObjectRealFolder(const std::optional<std::string>& objectKey,
                                            std::shared_ptr<fileInformation>& infoResult);
    static std::string offlineGetObject(const std::string& key);
    // The value of the first key (in the map's order) that begins with the key's look-up prefix.
    static std::shared_ptr<CloudServiceCommand> getObjectForKeyOffline(const OfflineFileMap& fileMap,
                                                                       const std::optional<std::string>& uk);
    static std::int64_t uploadOffLineLog(const std::optional<std::string>& record);
    // The target of a favourite shortcut.
    struct FvrtTarget {
        std::optional<std::string> linkFullPath;
        std::optional<std::string> uk;
    };
    static std::shared_ptr<fileInformation> createOffLineFileInfoFromFvrtInfo(const std::optional<FvrtTarget>& fvrt);

    // --- operation log, schedule, phone book and net print (records of the groupware side) ---
    // Every list read runs synchronously on the calling thread and shows no alert (net print
    // aside). Result codes 3, 4, 9 and 16 of the download come back unchanged where the operation
    // lists them; a request that failed otherwise, an answer that is no XML or an expression that
    // fails give 2 and add nothing: only a successful answer is parsed. Keys inside paths are
    // percent-encoded as one segment.
    // Operation log (StorageServiceLogic+OperationLog.cpp): one day ("/yyyy/mm/dd") of the log,
    // appended to the list; each row of the class its "Type" names, its timestamp cleared.
    // 2 without a request for an empty day.
    static std::int64_t getLogInfo(const std::string& day,
                                   std::vector<std::shared_ptr<CalendarLogInfo>>& logList);
    // The log's request path for a day, by the settings record's maxLogCount and showDownloadLogOn.
    static std::string logInfoPath(const std::string& day);
    // Schedule (StorageServiceLogic+Schedule.cpp). Writes the event with its substitute and
    // participants: POST to "/SCHEDULE/yyyy/mm/dd/AM|PM" for a new one, else PUT to that path and
    // the event's key. Answers the command's code unchanged.
    static std::int64_t uploadCalendarEvent(const std::shared_ptr<CalendarEventInfo>& event,
                                            std::int64_t year, std::int64_t month, std::int64_t day,
                                            bool ampmFlag, bool newFlag);
    // The upload body of an event (UTF-8 XML document).
    static std::string calendarEventBody(const CalendarEventInfo& event);
    // The morning and afternoon marks of a month ("/yyyy/mm"), index 0 for day 1; both tables
    // are cleared first.
    static std::int64_t getEventSummary(const std::string& month, bool (&morningEvent)[31],
                                        bool (&afternoonEvent)[31]);
    // A day's events ("/yyyy/mm/dd") with participants and substitute, appended to the list.
    static std::int64_t getEventInfo(const std::string& day,
                                     std::vector<std::shared_ptr<CalendarEventInfo>>& eventList);
    // getEventInfo in two halves, for a caller that reads one day while the next day's answer
    // comes: the request goes out when startEventInfo answers; waitForAnswer() waits for it (the
    // overlay's close button cancels it meanwhile) and read() answers what getEventInfo answers,
    // appending as it does. Dropped before its answer came, the request is cancelled. Used on the
    // thread that started it.
    class StartedEventInfo {
    public:
        struct State;
        explicit StartedEventInfo(std::unique_ptr<State> state);
        ~StartedEventInfo();
        StartedEventInfo(const StartedEventInfo&) = delete;
        StartedEventInfo& operator=(const StartedEventInfo&) = delete;
        void waitForAnswer();
        std::int64_t read(std::vector<std::shared_ptr<CalendarEventInfo>>& eventList);

    private:
        std::unique_ptr<State> state_;  // none: no storage client (0)
    };
    static std::unique_ptr<StartedEventInfo> startEventInfo(const std::string& day);
    // Phone book (StorageServiceLogic+PhoneBook.cpp). Uploads answer the command's code unchanged.
    static std::int64_t uploadPhoneBook(const std::shared_ptr<PhoneBookItem>& item, bool newFlag);
    static std::int64_t uploadPhoneBookGroup(const std::shared_ptr<PhoneGroupItem>& item, bool newFlag);
    // Contacts ("/PHONEBOOK" or one key); on success the list is emptied and filled, each
    // contact's kanaIndex recomputed from its reading by the interface language's rule.
    static std::int64_t getPhoneBookInfo(const std::string& key,
                                         std::vector<std::shared_ptr<PhoneBookItem>>& phoneBookList);
    // Groups ("/PHONEBOOKGROUP" and the suffix); on success the list is emptied and filled.
    static std::int64_t getPhoneBookGroupInfo(
        const std::string& suffix, std::vector<std::shared_ptr<PhoneGroupItem>>& phoneBookGroupList);
    // Calls ("/LOG/CALL" and the suffix), appended; "callin" entries get logType 19, others 20.
    static std::int64_t getCallOutInfo(const std::string& suffix,
                                       std::vector<std::shared_ptr<PhoneOutItem>>& callOutList);
    // Net print (StorageServiceLogic+NetPrint.cpp). Registers the file of key path uk, shows the
    // result alert and answers the code.
    static std::int64_t netPrint(const std::string& uk, const std::string& password, const std::string& day);
    // The registrations, appended; the server's "faultString" is shown and gives 2.
    static std::int64_t getNetPrintInfo(std::vector<std::shared_ptr<NetPrintInfo>>& list);

    // ===== Downloads, thumbnails, uploads and offline utilities =====
    // Downloads of file content into memory, work files and images: +Downloads.cpp; thumbnails
    // and their offline files: +Thumbnails.cpp; the four upload forms: +Uploads.cpp; free space,
    // the validity of the cached My Folder data, the offline download and the upright drawing of
    // pictures: +OfflineUtilities.cpp. All run on the calling thread; a mode-1 command blocks it
    // while the request frame turns its run loop. Responses are new objects owned by the caller;
    // nullptr stands for "no response" where a source cannot be found.
    static constexpr const char* kFolderNeedRefresh = "FOLDER_NEED_REFRESH";
    // Page images with more square points than this are halved in each dimension.
    static constexpr double kPageImagePixelLimit = 8'700'000.0;
    // Halves the page image at the path in each dimension when it is larger than the limit and
    // writes it back as JPEG (quality 1.0, atomically); true when it was halved.
    static bool halveLargePageImage(const std::string& path);
    // Openings of a page picture whose completion waits for its halving on a worker (the
    // completion runs on the main thread once it is done; tests wait for none to be left).
    static int pageImageOpeningsUnderWay();
    // The three alert tables of the downloads.
    enum class DownloadKind { Core, Image, Thumbnail };
    // The alert of a download's result; none for 1 with bytes, 4, and the table's empty cells.
    // pageImagePath: the key path is a page-image path; hasBytes: the answer carried bytes. A
    // message shown without title has an empty titleKey.
    static std::optional<AlertKeys> downloadAlert(DownloadKind kind, std::int64_t code, bool pageImagePath,
                                                  bool hasBytes, const OptionDictionary* option);
    // The core download: the offline copy (result 1, or 2 when there is none) or one GET into the
    // local file, or into a new buffer when there is no local file. data receives the bytes.
    static std::shared_ptr<CloudResponse> downloadFile(std::shared_ptr<ns::Data>& data,
                                                       const std::optional<std::string>& filePath,
                                                       std::int64_t targetFileSize,
                                                       const std::optional<std::string>& timestamp, bool offlineFile,
                                                       bool isPDFView, const std::optional<std::string>& localFile,
                                                       bool isBriefCaseFile, const OptionDictionary* option);
    // Into a local file; offline, the copy out of the offline store keeps the calling thread's
    // run loop turning and is cancelled by the request frame's cancel flag (result 4 at once; the
    // worker stops at its next piece and removes the partial file).
    static std::shared_ptr<CloudResponse> downloadFileToFile(const std::string& localFile,
                                                             const std::optional<std::string>& filePath,
                                                             std::int64_t targetFileSize,
                                                             const std::optional<std::string>& timestamp,
                                                             bool offlineFile, bool isPDFView, bool isBriefCaseFile,
                                                             const OptionDictionary* option);
    // The first page of a slide list ("isOpenSlideFirstPage" "1"): the viewer's page model.
    struct SlidePageModel {
        std::string fullPathPDF;
        std::int64_t indexPageNo = 0;
        bool isImagePIC = false;
    };
    // Opens a record into a new work file; the completion gets YES when the engine moved the body.
    // A page picture of the page viewer is halved when large, off the main thread: its completion
    // runs on the main thread once that is done, after this returns.
    static std::shared_ptr<CloudResponse> downloadFileToFile(const std::shared_ptr<fileInformation>& info,
                                                             const OptionDictionary* option,
                                                             const std::function<void(bool)>& successProcess,
                                                             const SlidePageModel* model = nullptr);
    static void downloadFileToMemory(const std::shared_ptr<fileInformation>& info,
                                     const std::function<void(std::shared_ptr<const ns::Data>)>& successProcess);
    static std::shared_ptr<CloudResponse> downloadImage(const std::optional<std::string>& filePath,
                                                        std::int64_t targetFileSize,
                                                        const std::optional<std::string>& timestamp, bool offlineFile);
    // A thumbnail of the server's (asynchronous: requested, nothing answered; else its picture,
    // decoded on the calling thread) or an offline copy's (drawn from the copy on the calling
    // thread). Screens call it off the main thread, or downloadThumbnailData there.
    static std::shared_ptr<CloudResponse> downloadThumbnailImage(const std::optional<std::string>& filePath,
                                                                 std::int64_t sizeOption,
                                                                 const std::optional<std::string>& timestamp,
                                                                 bool offlineFile, bool isAsynchronousType,
                                                                 bool isBriefCaseFile);
    // The server's thumbnail as it came (the response's image data, empty when none), requested
    // synchronously and not decoded, with the alert of a failed download.
    static std::shared_ptr<CloudResponse> downloadThumbnailData(const std::optional<std::string>& filePath,
                                                                std::int64_t sizeOption,
                                                                const std::optional<std::string>& timestamp);
    // "<key path>?thumbnail=<n>x<n>" and its file name in the temporary-store category "image".
    static std::string offlineThumbnailURL(const std::string& filePath, std::int64_t size);
    static std::string offlineThumbnailPath(const std::string& filePath, std::int64_t size);
    // The sizes in which the thumbnails of offline files are cached, and their deletion (each
    // file only when present; the names escape every separator, so nothing outside the "image"
    // category is touched).
    static constexpr std::int64_t kOfflineThumbnailSizes[3] = {50, 150, 400};
    static void deleteOfflineThumbnail(const std::string& filePath, std::int64_t size);
    static void deleteOfflineThumbnails(const std::string& filePath);

    // What became of a save handed to the uploads below. Every caller looks at it (a screen that
    // holds what the person typed stays open with it unless done()):
    //   queued       written into the upload queue; the batch thread sends it (code 1)
    //   sent         sent at once and answered success (code 1)
    //   noRoom       not queued: the device's storage is full (code 2; the queue told the person)
    //   notWritable  not queued: the device's storage cannot be written (code 2; told as well)
    //   noFile       nothing at the file to hand over (code 29; the caller says so)
    //   badPath      refused before anything was written or sent: the remote path has an empty
    //                part or was not escaped (isUnsendablePath; code 2; the caller says so)
    //   answered     sent at once, the server (or the connection) answered otherwise: code is
    //                the storage client's result code (5 a file of that name, 10/11 too large ...)
    //   noService    no storage client (not signed in) (code 2)
    enum class UploadOutcome { queued, sent, noRoom, notWritable, noFile, badPath, answered, noService };
    struct [[nodiscard]] UploadResult {
        UploadOutcome outcome = UploadOutcome::noService;
        std::int64_t code = 2;
        // Known done: queued or answered success.
        bool done() const { return outcome == UploadOutcome::queued || outcome == UploadOutcome::sent; }
        // The device refused to keep it (full or not writable): the person was told by the queue.
        bool notQueued() const { return outcome == UploadOutcome::noRoom || outcome == UploadOutcome::notWritable; }
    };
    // The body of the newest memory upload waiting on the queue for this remote path (escaped),
    // if one waits: what the last Save of it keeps until it is sent.
    static std::optional<ns::Data> waitingUploadData(const std::string& remotePath);
    // True when a remote path cannot be sent as meant: it has an empty part ("/FILE/a//b", a
    // trailing "/", an empty path: it would name another place), or it was not escaped (a space
    // or a control character: no request could carry it). Such an upload is refused at once.
    static bool isUnsendablePath(std::string_view path);
    // Why the device refused a write at path (read after the refusal from its file system):
    // noRoom (no blocks or names left) or notWritable (read-only, or refused otherwise).
    static UploadOutcome deviceRefusalAt(const std::string& path);
    // Says why an upload was not done where the queue did not already say it (a bad path, no
    // storage client, a server's refusal of one sent at once); a refusal of the queue (noRoom,
    // notWritable) was said by it and says nothing more. Nothing for a done one.
    static void alertUploadNotDone(const UploadResult& result);

    // Uploads: queued ones (mode 3) answer queued at once (noRoom or notWritable when they could
    // not be queued: the person was told), those sent at once sent or answered with their code.
    static UploadResult uploadImage(const ns::Data& data, const std::string& imagePath,
                                    const std::optional<ns::Date>& createDate, const OptionDictionary* options);
    static UploadResult uploadFile(const ns::Data& data, const std::string& datePath,
                                   const std::optional<std::string>& urlPath, std::int64_t uploadType,
                                   const std::optional<std::string>& displayName, bool newFlag,
                                   const std::optional<std::string>& timestamp,
                                   const std::optional<std::string>& editpermission = std::nullopt);
    static UploadResult uploadFileNewMemoApi(const ns::Data& data, const std::string& datePath,
                                             const std::optional<std::string>& urlPath, std::int64_t uploadType,
                                             const std::optional<std::string>& displayName, bool newFlag,
                                             const std::optional<std::string>& timestamp,
                                             const std::optional<std::string>& editpermission = std::nullopt);
    static UploadResult uploadFileByFile(const std::string& localFile, const std::string& datePath,
                                         std::int64_t uploadType, const std::optional<std::string>& displayName,
                                         bool newFlag, const std::optional<std::string>& timestamp,
                                         const std::optional<ns::Date>& createDate,
                                         const std::optional<std::string>& editpermission = std::nullopt,
                                         const OptionDictionary* options = nullptr);
    // The same for a file the screen hands over (a recording, a movie, a form's data): the file is
    // moved into the queue's folder and queued in one step, so that no moment leaves it moved but
    // not queued. Answers queued; noFile when there is no file at sourceFile (the caller says
    // so); otherwise noRoom or notWritable: the file stays at sourceFile and the person was told.
    static UploadResult uploadFileByMovingFile(const std::string& sourceFile, const std::string& datePath,
                                               std::int64_t uploadType, const std::optional<std::string>& displayName,
                                               bool newFlag, const std::optional<std::string>& timestamp,
                                               const std::optional<ns::Date>& createDate,
                                               const std::optional<std::string>& editpermission = std::nullopt,
                                               const OptionDictionary* options = nullptr);
    // The recorder's Save: the recording goes, named "<time of the save>.caf", into the
    // recorder's upload folder. It is marked saved before anything else is done, its name chosen
    // after (PathLocalStore::markWorkFileSaved under the fixed name "recording.caf"), so that the
    // next start queues it whatever moment the process ends at, then handed over as
    // uploadFileByMovingFile does, and answers as that does. When it is not queued (a full disk),
    // the recording stays marked saved, whatever happens after: the next start queues it, and a
    // second Save of the same recordingFile (gone by then) takes the marked file.
    static UploadResult saveRecording(const std::string& recordingFile);
    // The question before a sign-out while the device keeps something of the signed-in account:
    // how many files have not been sent (the uploads and a recording saved but not queued yet),
    // the first names, that a sign-out deletes them from this device unsent, and that sending is
    // stopped when the person stopped the queue (nothing goes until Resume); then what lives on
    // this device alone (the recording not saved, the annotations saved here, the work a sign-out
    // closed unsaved), every one named, deleted too. Counts and names exactly what "Delete Uploads and Sign Out" deletes
    // (itemsOfSignedInAccount); other accounts' items stay, and the question says how many.
    static std::string signOutDeletesUploadsQuestion();
    // Upload names as the person knows them, in the order given: a name the client made for a
    // photo, a movie or a recording ("20261225084821_034.jpg") as its kind and moment to the
    // second ("Photo (2026-12-25 08:48:21)"), any other as it is; a name that would read as one
    // before it in the list gets " (2)", " (3)"... "" stays "".
    static std::vector<std::string> uploadNamesAsKnown(const std::vector<std::string>& names);
    // The account signed in now (the queue's sending account); nullopt: nobody.
    static std::optional<QueueAccount> signedInAccount();
    // Posted on the main thread when a sign-in makes another account (or one after nobody) the
    // account signed in.
    static constexpr const char* kNotificationAccountSignedIn = "NOTIFICATION_ACCOUNT_SIGNED_IN";
    // What the device keeps for the signed-in account (none when nobody is signed in): what the
    // person's own "Delete Uploads and Sign Out" deletes.
    static std::vector<PersonalItem> itemsOfSignedInAccount();
    // At start, once the queue was read: what an older version left without an account's tag
    // (PersonalItems::ofEarlierVersion). It is kept whatever happens. When it is unambiguous,
    // the settings at this start naming an account and nothing on the device waiting for any
    // other, it is given to that account at its sign-in (adoptItemsOfEarlierVersionAtSignIn);
    // otherwise it is kept aside, and the person is told once that such items are kept.
    static void takeStockOfEarlierVersionItems();
    // At a sign-in as account (the first after the start that found them): the items of an
    // earlier version become the account's when the start chose it; another account's sign-in
    // leaves them aside, said once. Later sign-ins do nothing.
    static void adoptItemsOfEarlierVersionAtSignIn(const QueueAccount& account);
    // The recorder's work file of the account new items belong to
    // (CloudService::accountOfNewItems), where a recording lies until its Save marks it.
    static std::string recorderWorkFile();
    // The start's clean-up of the temporary store (CloudService::clearTemporaryStoreAtStart), the
    // recorder's work file kept when it holds a recording: a process ended between the click on
    // Save and the mark leaves it there, whole. The person is told that it waits in the recorder.
    static void clearTemporaryStoreAtStart();
    // At start, once the queue was read: the recordings saved in the last run that it did not live
    // to hand over are queued as their Save would have queued them, and the person is told. One
    // marked before its name was chosen is named after its time.
    static void queueRecordingsKeptAtStart();

    // Offline utilities.
    // Free / total size of the documents' file system, 0...1; -1.0 when it cannot be read.
    static float getFreeDiskspace();
    // The free and total size of the documents' file system as the checks above read it (statvfs);
    // none when it cannot be read. A test gives a source of its own so that what it checks does not
    // hang on how full the machine's disk is; an empty source reads the disk again.
    static std::optional<ns::FileSystemAttributes> documentsFileSystem();
    static void setDocumentsFileSystemSourceForTesting(
        std::function<std::optional<ns::FileSystemAttributes>()> source);
    static bool isTurnOffLineData();
    static bool isTurnOffLineData(std::int64_t hours);
    static std::string TimeOfOffLineDisapper();
    static std::string TimeOfOffLineDisapper(std::int64_t hours);
    // The localized text of a remaining time of s seconds.
    static std::string remainingTimeText(std::int64_t seconds);
    // One file into the offline store, never from the GET cache and without alert; on success the
    // command goes beside the offline copy (CloudService::downloadOffLineCopy) and the file's
    // held-file entry into the given file map (the job's, or one the caller merges:
    // OfflineFileMap::setHeldFile). The bytes replace the held copy only when
    // complete: a download whose size differs from targetFileSize answers 19 and stores nothing;
    // any failure leaves the held copy and its record untouched.
    static std::int64_t downloadFileToFileUseForOffLine(const std::string& localFile, const std::string& filePath,
                                                        std::int64_t targetFileSize,
                                                        const std::optional<std::string>& timestamp,
                                                        OfflineFileMap& fileMapData);
    // The image drawn upright into a new bitmap of W x H (H x W for the four turned orientations).
    static std::shared_ptr<const ui::Image> scaleAndRotateImage(const std::shared_ptr<const ui::Image>& image,
                                                                double boundsWidth, double boundsHeight);

    // ===== Opening files =====
    // The viewer openers, the read-only and lock rules, memo files and the binder listing:
    // StorageServiceLogic+Openers.cpp. The dispatcher that every tap on a file goes through:
    // StorageServiceLogic+OpenFile.cpp, the favourite shortcuts it follows:
    // StorageServiceLogic+Shortcuts.cpp. Main thread unless stated. The screens come from the
    // OpenerScreens registry; they are presented from the main split view controller
    // (AppDelegateShared::openerSplitViewController), in a block run later on the main thread,
    // so a screen appears after the caller returns.

    // The options of one opening: the caller's text flags ("1" for on) and the two objects the
    // dictionary of the original carried. The same object travels to the nested calls and to the
    // page-image opener; the marks the dispatcher writes into it stay for the caller. Main thread.
    struct OpenFileOptions {
        std::map<std::string, std::string> flags;
        // The screen that answers shortcut targets (held weakly: a screen closed meanwhile is not
        // kept alive).
        std::weak_ptr<FvrtDelegate> fvrtdelegate;
        std::shared_ptr<fileInformation> slideFileInfoForSave;

        bool isOn(const std::string& key) const;
        std::optional<std::string> value(const std::string& key) const;
        void set(const std::string& key, std::string value) { flags[key] = std::move(value); }
    };

    // Presents the screen from the top of what the host presents (the host itself when it presents
    // nothing).
    static void presentViewControllerMust(const std::shared_ptr<ui::ViewController>& host,
                                          const std::shared_ptr<ui::ViewController>& present, bool animated,
                                          std::function<void()> completion);
    // The openers. content and navigationController are accepted for the callers' sake and not
    // read.
    static void openMemoViewer(const std::shared_ptr<fileInformation>& info, const std::optional<std::string>& content,
                               bool readonly, const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openBinderMemoViewer(const std::shared_ptr<fileInformation>& info, bool offline, bool readonly);
    static void openBinderMemoViewerContent(const std::shared_ptr<fileInformation>& info,
                                            const std::optional<std::string>& content, bool readonly,
                                            const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openChatMemoViewer(const std::shared_ptr<fileInformation>& info,
                                   const std::optional<std::string>& content, bool readonly,
                                   const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openPicViewer(const std::shared_ptr<fileInformation>& info,
                              const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openRecordViewer(const std::shared_ptr<fileInformation>& info, const std::string& recordFilePath,
                                 const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openPdfViewer(const std::shared_ptr<fileInformation>& info,
                              const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openPdfImageViewer(const std::shared_ptr<fileInformation>& info, bool isUseCache,
                                   const std::shared_ptr<ui::NavigationController>& navigationController,
                                   const std::shared_ptr<OpenFileOptions>& option);
    static void openMoviePlayer(const std::shared_ptr<fileInformation>& info,
                                const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openWebViewer(const std::shared_ptr<fileInformation>& info, bool isEHTML,
                              const std::shared_ptr<ui::NavigationController>& navigationController);
    // The document viewer over a conversion of this version kept from before (keptPdf), before
    // the document is fetched; the viewer fetches it behind the shown pages to check them.
    static void openWebViewerOverKeptConversion(const std::shared_ptr<fileInformation>& info,
                                                const std::string& keptPdf,
                                                const std::shared_ptr<ui::NavigationController>& navigationController);
    // The platform's document preview of the current work file, at once on the calling thread.
    static void openWebViewer2(const std::shared_ptr<fileInformation>& info, bool isEHTML,
                               const std::shared_ptr<ui::NavigationController>& navigationController);
    static void openPDFKitViewer(const std::shared_ptr<fileInformation>& info, bool isEHTML,
                                 const std::shared_ptr<ui::NavigationController>& navigationController);
    // The display name of a binder memo: a name of 35 UTF-16 units or more without them,
    // percent-decoded (the undecoded rest when it does not decode); a shorter one unchanged.
    static std::optional<std::string> binderDisplayName(const std::optional<std::string>& name);

    // Read-only: offline, in the backup folder, marked read-only, access type 3, locked by
    // another user, or equal to the record chosen to open read-only (Settings readOnlyInfo).
    static bool isFileReadOnly(const std::shared_ptr<const fileInformation>& info);
    // Locked by someone other than the signed-in user.
    static bool isLockedByOtherUser(const std::shared_ptr<const fileInformation>& info);
    // The lock question for a record locked by another user (unless the option
    // "isHiddenDialogWhenOpenLockedFile" is on): the completion gets YES when the caller must
    // stop (cancelled), NO to go on ("button_open" makes the record read-only).
    static void needReturnWhenOtherLocked(const std::shared_ptr<fileInformation>& info,
                                          const OpenFileOptions* option,
                                          const std::function<void(bool)>& completionOtherLocked);
    // Opens a memo text file: the lock question, the memory download, the decoded text (at most
    // 100,000 UTF-16 units) and the binder memo editor.
    static void openMemoFile(const std::shared_ptr<fileInformation>& info, bool readonly,
                             const std::shared_ptr<FvrtDelegate>& fvrtdelegate, const OpenFileOptions* option,
                             const std::optional<std::string>& picFileFilter);
    // The memo limit in UTF-16 units.
    static constexpr std::size_t kMemoTextLimit = 100'000;
    // The listing with a silent flag that changes nothing.
    static std::int64_t getFolderInfo(const std::optional<std::string>& path, FileInfoList& fileInfo,
                                      bool silentFlag, const OptionDictionary* option);
    // A binder folder's listing ("x-qvr-api-version" the option's, else "2.0"): the kept records
    // appended and sorted whatever the result; the result table's alert unless silent.
    static std::int64_t getBinderFolderInfo(const std::optional<std::string>& path, FileInfoList& fileInfo,
                                            bool silentFlag, const OptionDictionary* option);
    // The offline-store path of a server path, its folder made (CalendarDataManager's operation).
    static std::optional<std::string> getDocumentNameForOffLine(const std::optional<std::string>& serverPath);

    // Questions with the given buttons in order; the answer is the tapped button's index, on the
    // main thread. The frame installs AlertViewSync; the default keeps them for
    // takeRecordedSyncQuestions(). Texts already looked up.
    struct SyncQuestion {
        std::optional<std::string> title;
        std::optional<std::string> message;
        std::vector<std::string> buttons;
    };
    using SyncQuestionHook = std::function<void(const SyncQuestion&, QuestionAnswer)>;
    static void setSyncQuestionHook(SyncQuestionHook hook);
    static std::vector<std::pair<SyncQuestion, QuestionAnswer>> takeRecordedSyncQuestions();
    static void askSyncQuestion(const SyncQuestion& question, QuestionAnswer answer);

    // The dispatcher: the gates (upload running, copy running, the offline access record, the lock
    // held by another user), then the viewer by kind. A null option is a new empty one.
    static void openFile(const std::shared_ptr<fileInformation>& info, std::shared_ptr<OpenFileOptions> option,
                         bool readonly, const std::shared_ptr<ui::NavigationController>& navigationController);
    // The first row of a slide list's text: the page model and its slideNum. Installed by the
    // library that reads slide lists; none installed answers none (the slide list opens nothing).
    using SlideListReader = std::function<std::optional<std::pair<SlidePageModel, std::int64_t>>(const std::string&)>;
    static void setSlideListReader(SlideListReader reader);

    // Hands the file to another application (the open-in menu from the anchor view).
    static void openWithOtherApp(const std::shared_ptr<fileInformation>& info, const std::shared_ptr<ui::View>& view);

    // ===== Briefcase, offline folder reachability and the offline access log =====
    // StorageServiceLogic+BriefCase.cpp. The briefcase list is the offline engine's
    // (arrayBriefCase of the data manager's offlineThread); every change of a list and every
    // write of its index holds the list's own lock, which is never held across a request or
    // an alert. The body of a briefcase file lies in the offline store at
    // "/BRIEFCASE/" + its key path without the "/FILE/" or "/SHAREFILE/" root
    // (getPathFromOffLineBriefCase), so one server file has exactly one body.

    // The offline-store path of a key path's briefcase body ("/BRIEFCASE/..."); a key path
    // under neither root keeps only its last component.
    static std::string briefCaseStorePath(const std::string& keyPath);
    // Adds a copy of the record to the list (briefcase on only): marked offline and briefcase,
    // its fullPath under "FOLDER/" or "SHAREFOLDER/", replacing an earlier entry of the same
    // object (whose name it keeps and whose body it deletes), its display name made unique in
    // the list; then writes the index.
    static void saveToBriefCaseFileInfo(const std::shared_ptr<const fileInformation>& info,
                                        const std::shared_ptr<BriefCaseList>& arrayBriefCase);
    // Downloads the record's body into the briefcase store (mode 1, blocks the calling thread);
    // on success marks the list's entry and the record as downloaded and writes the index; on
    // failure shows the briefcase table's alert. The result code; 0 while the briefcase is off.
    // isUpdate is accepted for the callers' sake and changes nothing.
    static std::int64_t saveToBriefCase(const std::shared_ptr<fileInformation>& info, bool isUpdate,
                                        const std::shared_ptr<BriefCaseList>& arrayBriefCase);
    // Writes the list as the briefcase index (a keyed archive, root key "Data", at the offline
    // path "/BRIEFCASE/BriefCase" with the extension "cmd"), only while the briefcase is on and
    // only for the engine's own list; a failed write is not reported.
    static void saveToBriefCaseLocal(const std::shared_ptr<BriefCaseList>& arrayBriefCase);
    // Empties both briefcase lists, deleting each entry's offline thumbnails, and deletes the
    // briefcase folder with every body and the index, whatever the policy.
    static void deleteALLBriefCase();
    // Whether the folder (its URL path) can be reached through the cached listings of the map.
    static bool isHaveOfflineFile(const std::string& path, const OfflineFileMap& fileMapData);
    // The display path under which an access to an offline record is logged: the localized
    // offline folder, the area (briefcase, My Folder, Shared Folder) and the record's fullPath,
    // or its displayName for a briefcase record; none for a key path under neither root.
    static std::optional<std::string> offlineLogPath(const std::shared_ptr<const fileInformation>& info);
    // Adds an access to the data manager's offline log for a file of the offline store that is
    // not a favourite shortcut, unless the company switched the log off. Callers that exclude
    // further kinds test them first.
    static void addOfflineAccessLog(const std::shared_ptr<const fileInformation>& info);
};

// The message of a net-print answer's result code text: the text of its key for the known
// negative codes, "Unknown type: <code>" for other negative codes, the success text for 0 and
// above (StorageServiceLogic+NetPrint.cpp).
std::string netPrintResultMessage(const std::string& code);
