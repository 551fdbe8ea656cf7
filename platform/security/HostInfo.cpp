#include "platform/security/HostInfo.h"

#include <sys/sysinfo.h>

namespace ns {

std::uint64_t freeMemoryBytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

}  // namespace ns
