#pragma once
// One client connection of the emulator: reads requests with Beast, applies faults, asks the
// routes, and writes answers byte for byte as framed by ServerCore. Kept alive by its own
// pending operations; the server ends every connection by stopping its io_context.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>

namespace emu {

class ServerCore;

// Upper bound of a request body (upload chunks are 1 MiB; whole-file uploads can be larger).
inline constexpr std::uint64_t kMaxRequestBody = 256ull * 1024 * 1024;

void startPlainConnection(boost::asio::ip::tcp::socket socket, ServerCore& core, std::uint16_t localPort);
void startTlsConnection(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context,
                        ServerCore& core, std::uint16_t localPort);

}  // namespace emu
