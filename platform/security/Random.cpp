#include "platform/security/Random.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace ns {

void fillRandomBytes(void* buffer, std::size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const int chunk = count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
        // The generator seeds itself from the system; failing here means the system has no
        // entropy source at all, which nothing can work around.
        if (RAND_bytes(p, chunk) != 1) throw std::runtime_error("random generator unavailable");
        p += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
}

std::uint32_t random32() {
    std::uint32_t v;
    fillRandomBytes(&v, sizeof v);
    return v;
}

std::uint32_t randomUniform(std::uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the values below 2^32 mod n so that every residue is equally likely.
    const std::uint32_t min = static_cast<std::uint32_t>(-upperBound) % upperBound;
    while (true) {
        const std::uint32_t r = random32();
        if (r >= min) return r % upperBound;
    }
}

Data randomBytes(std::size_t count) {
    Data d(count);
    if (count > 0) fillRandomBytes(d.data(), count);
    return d;
}

}  // namespace ns
