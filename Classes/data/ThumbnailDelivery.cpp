// The receiver of finished thumbnail downloads.
#include "Classes/data/ThumbnailDelivery.h"

#include <mutex>

namespace ThumbnailDelivery {
namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

Receiver& current() {
    static Receiver receiver;
    return receiver;
}

}  // namespace

void setReceiver(Receiver receiver) {
    std::lock_guard<std::mutex> guard(lock());
    current() = std::move(receiver);
}

void deliver(const std::shared_ptr<CloudServiceCommand>& command) {
    Receiver receiver;
    {
        // The receiver is copied under the lock but called after its release. The mutex is not
        // recursive, so a receiver that calls setReceiver itself would deadlock if the lock were
        // still held.
        std::lock_guard<std::mutex> guard(lock());
        receiver = current();
    }
    if (receiver) receiver(command);
}

}  // namespace ThumbnailDelivery
