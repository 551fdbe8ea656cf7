#pragma once
// Random numbers from OpenSSL's cryptographic generator (RAND_bytes), safe from any thread.

#include <cstddef>
#include <cstdint>

#include "platform/foundation/Value.h"

namespace ns {

// A uniformly distributed 32-bit number (as arc4random).
std::uint32_t random32();
// Uniform in [0, upperBound), without modulo bias; 0 when upperBound < 2 (as arc4random_uniform).
std::uint32_t randomUniform(std::uint32_t upperBound);
Data randomBytes(std::size_t count);
void fillRandomBytes(void* buffer, std::size_t count);

}  // namespace ns
