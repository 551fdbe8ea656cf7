#pragma once
// DemoChatWriter: alice chatting in the demo's main room, so that a person watching the chat tab
// sees the refresh bring new messages in and take deleted ones out. Each step writes one
// message from alice into the room's current month folder, named and filled as the client
// writes messages; every fourth step first deletes the oldest message that this writer wrote and
// that is still there, as a deletion from the client would (the next refresh listing carries its
// deletion marker). start() runs the steps on a thread of its own every `seconds` until stop()
// or destruction.
//
// Thread-safe: the tree and the endpoint lock for themselves; the writer's own state is the
// thread's (step() is called by one thread at a time: the writer's thread, or a test).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace emu {

class StorageEndpoint;

class DemoChatWriter {
public:
    static constexpr int kDeleteEvery = 4;

    DemoChatWriter(StorageEndpoint& storage, std::string companyCode, std::string room = "/Projects");
    ~DemoChatWriter();
    DemoChatWriter(const DemoChatWriter&) = delete;
    DemoChatWriter& operator=(const DemoChatWriter&) = delete;

    struct Step {
        std::string written;                // the new message file ("/SHAREFILE/<room>/.CHAT./yyyy/MM/<name>")
        std::optional<std::string> deleted;  // the message file deleted before it, if any
    };
    // One step at `now` (the message's time and month).
    Step step(std::time_t now);

    void start(double seconds);
    void stop();

private:
    StorageEndpoint& storage_;
    std::string companyCode_;
    std::string room_;
    std::int64_t steps_ = 0;
    std::vector<std::string> written_;  // oldest first, still there as far as the writer knows

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace emu
