#include "CloudServiceSDK/CloudService/TaskInfo.h"

#include <utility>

#include "CloudServiceSDK/CloudService/PathLocalStore.h"

namespace {

// Texts are absent from the archive when unset, so that an unset text reads back unset.
TaskInfo::Text taskInfoDecodeText(const ns::KeyedUnarchiver& coder, const char* key) {
    if (!coder.containsValueForKey(key)) return std::nullopt;
    return coder.decodeString(key);
}

}  // namespace

void TaskInfo::registerArchiveClass() {
    ns::KeyedUnarchiver::registerClass<TaskInfo>(kClassName);
}

TaskInfo::Text TaskInfo::displayName() const {
    std::lock_guard guard(lock_);
    return displayName_;
}

void TaskInfo::setDisplayName(Text v) {
    std::lock_guard guard(lock_);
    displayName_ = std::move(v);
}

TaskInfo::Text TaskInfo::fileName() const {
    std::lock_guard guard(lock_);
    return fileName_;
}

void TaskInfo::setFileName(Text v) {
    std::lock_guard guard(lock_);
    fileName_ = std::move(v);
}

std::optional<QueueAccount> TaskInfo::queuedBy() const {
    std::lock_guard guard(lock_);
    return queuedBy_;
}

void TaskInfo::setQueuedBy(std::optional<QueueAccount> v) {
    std::lock_guard guard(lock_);
    queuedBy_ = std::move(v);
    queuedByDamaged_ = false;
}

RecordedAccount TaskInfo::recordedQueuedBy() const {
    std::lock_guard guard(lock_);
    return RecordedAccount{queuedBy_, queuedByDamaged_};
}

void TaskInfo::setProgress(float progress) {
    progress_.store(static_cast<float>(static_cast<double>(progress) * kProgressScale));
}

std::string TaskInfo::realFileName() const {
    const Text stored = fileName();
    if (!stored || stored->empty()) return {};
    return PathLocalStore::reRootedQueueCommandFile(*stored);
}

std::shared_ptr<TaskInfo> TaskInfo::copyWithZone() const {
    auto copy = std::make_shared<TaskInfo>();
    copy->setDisplayName(displayName());
    copy->setFileName(fileName());
    copy->filesize_.store(filesize_.load());
    copy->progress_.store(progress_.load());
    copy->held_.store(held_.load());
    copy->setQueuedBy(queuedBy());
    return copy;
}

void TaskInfo::encodeWithCoder(ns::KeyedArchiver& coder) const {
    const Text name = displayName();
    const Text file = fileName();
    if (name) coder.encodeString(*name, kKeyDisplayName);
    if (file) coder.encodeString(*file, kKeyFileName);
    coder.encodeDouble(progress_.load(), kKeyProgress);
    coder.encodeInt64(static_cast<std::int64_t>(filesize_.load()), kKeyFilesize);
    if (held_.load()) coder.encodeBool(true, kKeyHeld);
    if (const auto owner = queuedBy()) coder.encodeValue(owner->toValue(), kKeyQueuedBy);
}

void TaskInfo::initWithCoder(const ns::KeyedUnarchiver& coder) {
    setDisplayName(taskInfoDecodeText(coder, kKeyDisplayName));
    setFileName(taskInfoDecodeText(coder, kKeyFileName));
    progress_.store(static_cast<float>(coder.decodeDouble(kKeyProgress)));
    filesize_.store(static_cast<std::uint64_t>(coder.decodeInt64(kKeyFilesize)));
    held_.store(coder.decodeBool(kKeyHeld));
    const bool named = coder.containsValueForKey(kKeyQueuedBy);
    auto owner = named ? QueueAccount::fromValue(coder.decodeValue(kKeyQueuedBy)) : std::nullopt;
    std::lock_guard guard(lock_);
    queuedByDamaged_ = named && !owner;
    queuedBy_ = std::move(owner);
}
