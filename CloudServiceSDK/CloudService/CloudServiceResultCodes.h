#pragma once
// The result codes that every storage operation, the command engine and the upload queue answer
// (1 is success), and the error domain of the storage client's detail errors.
//
// Operations store an error of the domain kCloudServiceErrorDomain (no userInfo) in the adaptor's
// storageDetailErr; the engine copies it into the command's commandErr after the operation.

#include <cstdint>

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"

namespace CloudServiceResult {
// Not run: the engine's state does not allow the kind, or the kind is unknown; the command's
// result stays as the factory left it. Also "no verdict" of the HTTP status mapping.
inline constexpr std::int64_t kNotRun = 0;
inline constexpr std::int64_t kSuccess = 1;
// The request failed, the server answered 500 or above without an own code, or the answer
// cannot be read.
inline constexpr std::int64_t kFailure = 2;
// The network is unreachable; the command was not run (error code kNetworkUnreachable).
inline constexpr std::int64_t kNetworkUnreachable = 3;
// The request cancel flag or the upload queue's stop flag ended the wait.
inline constexpr std::int64_t kCancelled = 4;
// Conflict on a rename, copy, move or upload (409 without a known code, or a lock answer).
inline constexpr std::int64_t kRenameConflict = 5;
// 304: the GET cache serves its copy.
inline constexpr std::int64_t kNotModified = 6;
// 409 on net print or a download.
inline constexpr std::int64_t kConflict = 7;
// 507.
inline constexpr std::int64_t kStorageFull = 8;
// 404 (error code kNotFound).
inline constexpr std::int64_t kNotFound = 9;
// 413.
inline constexpr std::int64_t kTooLarge = 11;
// 416: the server holds another upload offset; the upload resumes from it (not final).
inline constexpr std::int64_t kUploadResume = 12;
// The connect request did not succeed.
inline constexpr std::int64_t kNoServerConnection = 13;
// 409 with the code "ResourceChanged".
inline constexpr std::int64_t kResourceChanged = 14;
// The password change was refused with a message (error code kPasswordChangeRefused).
inline constexpr std::int64_t kPasswordChangeRefused = 15;
// 401: device or user not authorized.
inline constexpr std::int64_t kNotAuthorized = 16;
// The function is switched off by the server's policy; nothing was fetched.
inline constexpr std::int64_t kDisabledByPolicy = 17;
// A GET cache entry whose archived command cannot be read.
inline constexpr std::int64_t kCacheUnreadable = 18;
// 500.
inline constexpr std::int64_t kServerError = 19;
// Time-out reported by the transport.
inline constexpr std::int64_t kTimedOut = 20;
// 403: forbidden or account suspended.
inline constexpr std::int64_t kForbidden = 21;
// 410.
inline constexpr std::int64_t kGone = 22;
// 409 with "FileStatusError_isCopySource".
inline constexpr std::int64_t kCopySourceBusy = 23;
// 409 with "FileStatusError_isCopyDest".
inline constexpr std::int64_t kCopyDestBusy = 24;
// 406 on an upload chunk.
inline constexpr std::int64_t kNotAcceptable = 25;
// 400 with an argument error body.
inline constexpr std::int64_t kInvalidArgument = 26;
// 400, 401 or 403 without a recognised body.
inline constexpr std::int64_t kClientError = 27;
// The user was asked whether to replace an item of the same name; the copy or move finishes
// when the question is answered.
inline constexpr std::int64_t kOverwritePending = 28;
// The local file to upload is missing; the upload queue drops the entry.
inline constexpr std::int64_t kLocalFileMissing = 29;
// 403 with "PE007": the password must be changed.
inline constexpr std::int64_t kPasswordMustChange = 30;
// 403 with "PE008": the new password repeats an earlier one.
inline constexpr std::int64_t kPasswordReused = 31;
// A file of this device could not be written because its storage is full or cannot be written
// (no space or inode left, the quota used up, a read-only file system: ns::isNoRoomError). Not the
// network's fault; asking the server again cannot change it.
inline constexpr std::int64_t kDeviceStorageFull = 32;
// A file of this device could not be written for another reason (too many open files, an I/O
// error, no permission). Not the network's fault either.
inline constexpr std::int64_t kLocalWriteFailed = 33;

// No connection could be made: the server's host refused it, or the host is unknown. Known at
// once; asking again at once cannot change it (the queue's uploads try again later as after any
// failure).
inline constexpr std::int64_t kCannotConnect = 34;

// The result of a local write that failed with errno `err`.
inline std::int64_t localWriteResult(int err) {
    return ns::isNoRoomError(err) ? kDeviceStorageFull : kLocalWriteFailed;
}
inline constexpr bool isLocalWriteResult(std::int64_t result) {
    return result == kDeviceStorageFull || result == kLocalWriteFailed;
}

// Results of a server request that trying again cannot change: downloads and offline listings
// end at once on these and retry every other failure. A local write that failed is among them:
// the request went well, and another one (after a pause meant for the network) would only fail
// to be written again.
inline constexpr bool isFinalRequestResult(std::int64_t result) {
    switch (result) {
        case kDeviceStorageFull:
        case kLocalWriteFailed:
        case kCancelled:
        case kNotModified:
        case kConflict:
        case kStorageFull:
        case kNotFound:
        case kTooLarge:
        case kNotAuthorized:
        case kServerError:
        case kForbidden:
        case kGone:
        case kCopySourceBusy:
        case kCopyDestBusy:
        case kInvalidArgument:
        case kClientError:
        case kCannotConnect:
            return true;
        default:
            return false;
    }
}

}  // namespace CloudServiceResult

inline constexpr const char* kCloudServiceErrorDomain = "CloudServiceErrorDomain";

namespace CloudServiceErrorCode {
// The network is unreachable; the command was not run (result 3).
inline constexpr std::int64_t kNetworkUnreachable = 1;
// The sign-in or password-change request failed.
inline constexpr std::int64_t kLoginRequestFailed = 2;
// The sign-in answer cannot be read.
inline constexpr std::int64_t kLoginAnswerUnreadable = 3;
// Status 404 (result 9).
inline constexpr std::int64_t kNotFound = 12;
// The password change was refused with a message (result 15).
inline constexpr std::int64_t kPasswordChangeRefused = 13;
}  // namespace CloudServiceErrorCode

// An error of the storage client's domain with the code and no userInfo.
inline ns::Error cloudServiceError(std::int64_t code) {
    return ns::Error{kCloudServiceErrorDomain, code, ns::Value()};
}
