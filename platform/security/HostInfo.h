#pragma once
// Facts about the host machine.

#include <cstdint>

namespace ns {

// Free physical memory in bytes (not counting caches the kernel could give back);
// 0 when the system does not say.
std::uint64_t freeMemoryBytes();

}  // namespace ns
