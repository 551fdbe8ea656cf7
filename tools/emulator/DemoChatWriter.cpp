#include "tools/emulator/DemoChatWriter.h"

#include <algorithm>
#include <chrono>

#include "tools/emulator/DemoMemoChat.h"
#include "tools/emulator/StorageEndpoint.h"

namespace emu {

namespace {

const char* const kAliceLines[] = {
    "Crane is on site now.",
    "Concrete pour starts at 10.",
    "Can someone check the delivery note?",
    "Lunch break, back at 1.",
    "Scaffold on the east side is done.",
    "Rain expected this afternoon, covering the rebar.",
    "Inspector arrives tomorrow at 9.",
    "Photos of today's progress are in the shared folder.",
};

}  // namespace

DemoChatWriter::DemoChatWriter(StorageEndpoint& storage, std::string companyCode, std::string room)
    : storage_(storage), companyCode_(std::move(companyCode)), room_(std::move(room)) {}

DemoChatWriter::~DemoChatWriter() { stop(); }

DemoChatWriter::Step DemoChatWriter::step(std::time_t now) {
    Step result;
    ++steps_;
    if (steps_ % kDeleteEvery == 0) {
        while (!written_.empty() && !result.deleted) {
            const std::string oldest = written_.front();
            written_.erase(written_.begin());
            if (storage_.eraseChatMessage({companyCode_, "demo"}, oldest)) result.deleted = oldest;
        }
    }
    constexpr auto kLines = sizeof kAliceLines / sizeof kAliceLines[0];
    const std::string text = kAliceLines[static_cast<std::size_t>(steps_ - 1) % kLines];
    result.written = addDemoChatMessageFromAlice(storage_.tree(), companyCode_, room_, text, now,
                                                 "writer " + std::to_string(steps_));
    // To the millisecond, as an upload's time is: a refresh that listed earlier in the same second
    // still takes it.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count();
    storage_.tree().setTimestamp({companyCode_, "demo"}, result.written, std::max<std::int64_t>(ms, now * 1000LL));
    written_.push_back(result.written);
    return result;
}

void DemoChatWriter::start(double seconds) {
    stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    const auto period = std::chrono::duration<double>(seconds);
    thread_ = std::thread([this, period] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
            lock.unlock();
            step(std::time(nullptr));
            lock.lock();
        }
    });
}

void DemoChatWriter::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

}  // namespace emu
