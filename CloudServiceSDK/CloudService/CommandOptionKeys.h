#pragma once
// Keys of the option dictionaries of commands. The input parameter's cmdOption carries options
// from the caller to the operation, the output parameter's cmdOption extra results back. Values
// are texts; a flag is set when its value is "1" (the copy's overwrite flag: "YES").

namespace CommandOptionKey {

// ---- input: common to several operations ----
inline constexpr const char* kApiVersion = "x-qvr-api-version";  // sent as that header when not empty
inline constexpr const char* kAuthor = "author";
inline constexpr const char* kAuthorName = "authorname";
inline constexpr const char* kOwner = "owner";
inline constexpr const char* kOwnerName = "ownername";
inline constexpr const char* kCreationDate = "creationdate";
inline constexpr const char* kTimestamp = "timestamp";  // milliseconds since 1970, as text

// ---- input: copy, permission change, folder time, web link, net print, token removal ----
inline constexpr const char* kAccessFlag = "accessFlag";
inline constexpr const char* kOverwrite = "overwrite";  // "YES": overwrite the destination
inline constexpr const char* kOverwriteYes = "YES";
inline constexpr const char* kDateType = "dateType";
inline constexpr const char* kPeriod = "period";
inline constexpr const char* kTimes = "times";
inline constexpr const char* kNeedPassword = "needPassword";
inline constexpr const char* kPassword = "password";
inline constexpr const char* kDay = "day";
inline constexpr const char* kUrl = "Url";

// ---- input: header values passed through under the header's own name (copy, move) ----
inline constexpr const char* kHeaderUserId = "x-qvr-userid";
inline constexpr const char* kHeaderUserName = "x-qvr-username";
inline constexpr const char* kHeaderUpType = "x-qvr-uptype";
inline constexpr const char* kHeaderModifyDate = "x-qvr-modifydate";
inline constexpr const char* kHeaderEditPermission = "x-qvr-editpermission";
inline constexpr const char* kHeaderAuthor = "x-qvr-author";
inline constexpr const char* kHeaderAuthorName = "x-qvr-authorname";
inline constexpr const char* kHeaderOwner = "x-qvr-owner";
inline constexpr const char* kHeaderOwnerName = "x-qvr-ownername";
inline constexpr const char* kHeaderFolderRenameSrc = "x-qvr-folder-rename-src";

// ---- input: repeat of a memory upload answered with "gone" ----
inline constexpr const char* kForPostRemoteFileName = "for_post_remoteFileName";
inline constexpr const char* kForPostCreationDate = "for_post_creationdate";
inline constexpr const char* kForPostOwner = "for_post_owner";
inline constexpr const char* kForPostOwnerName = "for_post_ownername";

// ---- input: uploads and file locks ----
inline constexpr const char* kCmdType = "cmdType";
inline constexpr const char* kCmdTypeMakeFolder = "makeFolder";
inline constexpr const char* kIsUploadOfflineLog = "isUploadOfflineLog";
inline constexpr const char* kModifyDate = "modifydate";
inline constexpr const char* kUpType = "uptype";
inline constexpr const char* kEditPermission = "editpermission";
inline constexpr const char* kHeaderLockUserId = "x-qvr-lock-userid";
inline constexpr const char* kHeaderLockUserName = "x-qvr-lock-username";
inline constexpr const char* kHeaderLockFlg = "x-qvr-lock-flg";

// ---- input: downloads ----
inline constexpr const char* kIsOfflineGet = "isOfflineGet";
inline constexpr const char* kDownLoadOnce = "DownLoadOnce";
inline constexpr const char* kTotalSize = "totalSize";
// "1": a file download that ends well is named as its local file only when exactly totalSize bytes
// came (after the offline copy's filler); until then its bytes are in a file without a name, and a
// download of another size answers 19 (the server sent other than it listed) and leaves nothing.
inline constexpr const char* kStoreWhenWhole = "storeWhenWhole";
inline constexpr const char* kNotAddRangeHeader = "NotAddRangeHeader";
inline constexpr const char* kIsNotUseCacheForPDFFirst = "isNotUseCacheForPDFFirst";
inline constexpr const char* kIsGetChatList = "isGetChatList";
inline constexpr const char* kHeaderRequestType = "x-qvr-request-type";
inline constexpr const char* kHeaderByKey = "x-qvr-by-key";
inline constexpr const char* kHeaderPbType = "x-qvr-pb-type";
inline constexpr const char* kHeaderAccessTime = "x-qvr-access-time";
inline constexpr const char* kSlideInfoUK = "SlideInfoUK";
inline constexpr const char* kSlideNum = "SlideNum";

// ---- input: sign-in and password change ----
inline constexpr const char* kUserName = "userName";
inline constexpr const char* kCompanyCode = "companyCode";
inline constexpr const char* kUserPass = "userPass";
inline constexpr const char* kDeviceID = "deviceID";
inline constexpr const char* kCurrentServerVersion = "currentServerVersion";
inline constexpr const char* kIsRealTime = "isRealTime";
inline constexpr const char* kOldPass = "oldPass";
inline constexpr const char* kTheNewPass = "theNewPass";
inline constexpr const char* kIsLoginSuccess = "isLoginSuccess";

// ---- output ----
inline constexpr const char* kOutAuthorization = "Authorization";
inline constexpr const char* kOutUserKey = "UserKey";
inline constexpr const char* kOutKigyoID = "KigyoID";
inline constexpr const char* kOutUserName = "UserName";
inline constexpr const char* kOutSpaceSize = "SpaceSize";
inline constexpr const char* kOutUsedSpaceSize = "UsedSpaceSize";
inline constexpr const char* kOutInformation = "Information";
inline constexpr const char* kOutIpPbxPrefix = "IpPbx";  // telephony account fields begin with it
inline constexpr const char* kOutIsAlreadyLogin = "isAlreadyLogin";
inline constexpr const char* kOutOutputMessage = "outputMessage";
inline constexpr const char* kOutOutputMessage2 = "outputMessage2";
inline constexpr const char* kOutLocalFileMoved = "LocalFileMoved";
inline constexpr const char* kOutPageCount = "pageCount";

// The value of a set flag.
inline constexpr const char* kFlagOn = "1";

}  // namespace CommandOptionKey
