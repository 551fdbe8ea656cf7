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
// StorageServiceLogic+Formatters.cpp.
//
// File kinds (this file's first share): the typing of a file name by its extension, the icon of
// a name, the filter that hides the backup control file from every listing, and the display part
// of prefixed names. Stateless apart from the brand configuration's hasShortCut, read through
// commonAppDelegate at each call; every member may run on any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CloudServiceCommand;
class TaskInfo;
class fileInformation;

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
    static std::int64_t commonLogin(bool isAutoLogin);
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
    // "%@ %@" of both names; one alone when the other is null or empty.
    static std::string getNameFromSei(const std::optional<std::string>& sei, const std::optional<std::string>& mei);
    // True when the text holds a character outside ASCII.
    static bool isZenKakuString(const std::optional<std::string>& text);
    // Badge images by access type; none for other types.
    static std::optional<std::string> getAccessImageAccess(std::int64_t accessType, std::int64_t shareRange,
                                                           std::int64_t editpermission);
    static std::optional<std::string> getAccessImageName(const std::shared_ptr<const fileInformation>& info);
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
};
