#pragma once
// FileLockError: the detail of a refused lock: whether the file is locked by another user or is
// being updated, and who holds the lock. The facade's lock operation makes one when the server's
// error answer of a refused lock names a code, and fills it from the answer.
//
// Threading: type is atomic, the texts are read and written under the record's lock (a reader
// gets a copy). Held by std::shared_ptr where shared.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class FileLockError {
public:
    // Values of type.
    static constexpr std::int64_t kTypeNone = -1;
    static constexpr std::int64_t kTypeLocked = 0;    // locked by another user
    static constexpr std::int64_t kTypeUpdating = 1;  // being updated
    // Codes and elements of the server's error answer.
    static constexpr const char* kCodeLocked = "FileStatusError_locked";
    static constexpr const char* kCodeUpdating = "FileStatusError_updating";
    static constexpr const char* kUserNameElement = "UserName";
    static constexpr const char* kUserIdElement = "UserId";

    // type -1 (no lock error), no user.
    FileLockError() = default;
    FileLockError(const FileLockError&) = delete;
    FileLockError& operator=(const FileLockError&) = delete;

    std::int64_t type() const { return type_.load(); }
    void setType(std::int64_t v) { type_.store(v); }
    // Display name of the user who holds the lock.
    std::optional<std::string> lockingUserName() const;
    void setLockingUserName(std::optional<std::string> v);
    std::optional<std::string> lockingUserID() const;
    void setLockingUserID(std::optional<std::string> v);

    // The diagnostic text (DescriptionBuilder, style 1).
    std::string description() const;

private:
    std::atomic<std::int64_t> type_{kTypeNone};
    mutable std::mutex lock_;
    std::optional<std::string> lockingUserName_;
    std::optional<std::string> lockingUserID_;
};
