#pragma once
// ThumbnailDelivery: where the data manager hands a thumbnail download that finished with result
// 1: to the screen that shows it, which the receiver finds (the frame's application delegate
// installs one; a test may install its own). Nothing happens while no receiver is installed.
//
// Thread-safe; the data manager delivers on the main thread.

#include <functional>
#include <memory>

class CloudServiceCommand;

namespace ThumbnailDelivery {

using Receiver = std::function<void(const std::shared_ptr<CloudServiceCommand>&)>;
// Replaces the receiver (an empty one removes it).
void setReceiver(Receiver receiver);
void deliver(const std::shared_ptr<CloudServiceCommand>& command);

}  // namespace ThumbnailDelivery
