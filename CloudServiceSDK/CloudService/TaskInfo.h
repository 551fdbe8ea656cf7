#pragma once
// TaskInfo: one entry of the upload queue. It names the command file of the queued command, the
// text the queue screen shows for it, the bytes to upload and the progress of the upload.
//
// The chunked upload reports its whole-file progress to the entry (it is the command's task and a
// ProgressDelegate); setProgress stores 95 % of the reported value, so an entry never shows more
// than 0.95 until it leaves the queue. Decoding and copying keep the stored value as it is.
//
// Archive keys: "displayName" and "fileName" (texts, absent when unset), "progress" (real),
// "filesize" (64-bit integer), "held" (boolean, written only when set), "queuedBy" (the
// account that queued the upload, a QueueAccount dictionary, written only when set; queue files
// written before it existed read as without an owner). Registered with ns::KeyedUnarchiver as "TaskInfo" by
// registerArchiveClass().
//
// Threads: the upload's thread writes progress while the queue screen reads the entry; every
// field is read and written atomically or under the entry's lock. Two entries are the same entry
// only when they are the same object.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/ProgressDelegate.h"
#include "CloudServiceSDK/CloudService/QueueAccount.h"
#include "platform/foundation/KeyedArchiver.h"

class TaskInfo : public ns::Archivable, public ProgressDelegate {
public:
    using Text = std::optional<std::string>;

    static constexpr const char* kClassName = "TaskInfo";
    static constexpr const char* kKeyDisplayName = "displayName";
    static constexpr const char* kKeyFileName = "fileName";
    static constexpr const char* kKeyProgress = "progress";
    static constexpr const char* kKeyFilesize = "filesize";
    static constexpr const char* kKeyHeld = "held";
    static constexpr const char* kKeyQueuedBy = "queuedBy";
    // The share of the upload's progress an entry shows while it is queued.
    static constexpr double kProgressScale = 0.95;

    TaskInfo() = default;
    ~TaskInfo() override = default;
    TaskInfo(const TaskInfo&) = delete;
    TaskInfo& operator=(const TaskInfo&) = delete;

    static void registerArchiveClass();

    // The name shown for the upload.
    Text displayName() const;
    void setDisplayName(Text v);
    // Full path of the queued command's file, as it was when the entry was made.
    Text fileName() const;
    void setFileName(Text v);
    // Bytes to upload.
    std::uint64_t filesize() const { return filesize_.load(); }
    void setFilesize(std::uint64_t v) { filesize_.store(v); }
    // Stored progress, 0.0 to 0.95.
    float progress() const { return progress_.load(); }
    // Stores progress * 0.95 (computed in double precision).
    void setProgress(float progress) override;
    // Held back: the local file is no longer the one that was queued (its size differs), so the
    // worker passes the entry by until the person retries or deletes it.
    bool held() const { return held_.load(); }
    void setHeld(bool v) { held_.store(v); }
    // The account that queued the upload: only that account's session sends it.
    std::optional<QueueAccount> queuedBy() const;
    void setQueuedBy(std::optional<QueueAccount> v);
    // What the queue file said of that account when the entry was read: none, one, or a value
    // that could not be read (damaged). setQueuedBy makes it what was set.
    RecordedAccount recordedQueuedBy() const;

    // fileName moved into the current temporary store (PathLocalStore::reRootedTempPath); "" when
    // fileName is unset, or does not name a command file of the upload queue's folder
    // (PathLocalStore::reRootedQueueCommandFile), so that no other file is read, rewritten or
    // deleted for the entry. Every use of the entry's command file goes through it.
    std::string realFileName() const;

    // A new entry with the same fields (progress as stored).
    std::shared_ptr<TaskInfo> copyWithZone() const;
    std::shared_ptr<TaskInfo> copy() const { return copyWithZone(); }

    // --- ns::Archivable ---
    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;

private:
    mutable std::mutex lock_;
    Text displayName_;
    Text fileName_;
    std::optional<QueueAccount> queuedBy_;
    bool queuedByDamaged_ = false;
    std::atomic<std::uint64_t> filesize_{0};
    std::atomic<float> progress_{0};
    std::atomic<bool> held_{false};
};
