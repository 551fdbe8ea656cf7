#include "platform/graphics/PictureDecodeProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/graphics/ImageCodec.h"

namespace cg::picdecode {

std::optional<DecodeRequest> readRequest(const void* message, std::size_t size) {
    if (message == nullptr || size != sizeof(DecodeRequest)) return std::nullopt;
    DecodeRequest request;
    std::memcpy(&request, message, sizeof request);
    if (request.magic != kRequestMagic || request.version != kProtocolVersion) return std::nullopt;
    switch (request.operation) {
        case Operation::Image:
        case Operation::Thumbnail:
        case Operation::LibraryPicture:
        case Operation::LibraryPictureSize:
        case Operation::Metadata: break;
        default: return std::nullopt;
    }
    switch (request.fault) {
        case PlantedFault::None:
        case PlantedFault::Crash:
        case PlantedFault::Spin:
        case PlantedFault::Memory:
        case PlantedFault::Nonsense:
        case PlantedFault::Stall:
        case PlantedFault::StaleAnswer:
        case PlantedFault::UnsealedPixels:
        case PlantedFault::Busy: break;
        default: return std::nullopt;
    }
    if (request.byteCount == 0 || request.byteCount > kMaxRequestBytes) return std::nullopt;
    if (request.maxSide == 0 || request.maxPixels == 0 || request.fill > 1 || request.cpuSeconds == 0)
        return std::nullopt;
    if (request.operation == Operation::Thumbnail && request.side == 0) return std::nullopt;
    return request;
}

std::optional<CheckedAnswer> readAnswer(const void* message, std::size_t size, const DecodeRequest& request,
                                        int descriptors) {
    if (message == nullptr || size != sizeof(DecodeAnswer) || descriptors < 0) return std::nullopt;
    DecodeAnswer answer;
    std::memcpy(&answer, message, sizeof answer);
    if (answer.magic != kAnswerMagic || answer.version != kProtocolVersion) return std::nullopt;
    if (answer.requestId != request.requestId) return std::nullopt;
    CheckedAnswer checked;
    if (answer.status == AnswerStatus::NotDecoded) {
        if (descriptors != 0) return std::nullopt;
        return checked;
    }
    if (answer.status != AnswerStatus::Decoded) return std::nullopt;
    if (request.operation == Operation::Metadata) {
        if (descriptors != 1 || answer.payloadBytes == 0 || answer.payloadBytes > kMaxMetadataAnswerBytes)
            return std::nullopt;
        checked.decoded = true;
        checked.payloadBytes = answer.payloadBytes;
        return checked;
    }
    if (answer.payloadBytes != 0) return std::nullopt;
    if (answer.width <= 0 || answer.height <= 0) return std::nullopt;
    const auto width = static_cast<std::uint64_t>(answer.width);
    const auto height = static_cast<std::uint64_t>(answer.height);
    checked.decoded = true;
    checked.width = answer.width;
    checked.height = answer.height;
    if (request.operation == Operation::LibraryPictureSize) {
        // A size only: the header's, which the client checks against its own bounds.
        if (descriptors != 0) return std::nullopt;
        return checked;
    }
    if (descriptors != 1) return std::nullopt;
    const codec::DecodeLimits limits{request.maxSide, request.maxPixels};
    if (!limits.allows(width, height)) return std::nullopt;
    switch (answer.format) {
        case static_cast<std::uint32_t>(PixelFormat::ARGB32): checked.format = PixelFormat::ARGB32; break;
        case static_cast<std::uint32_t>(PixelFormat::RGB24): checked.format = PixelFormat::RGB24; break;
        case static_cast<std::uint32_t>(PixelFormat::Gray8): checked.format = PixelFormat::Gray8; break;
        default: return std::nullopt;
    }
    // Upright pixels only: the client never turns (and so never holds twice) a helper's picture.
    if (answer.exifOrientation != 1) return std::nullopt;
    if (!Bitmap::adoptable(answer.width, answer.height, checked.format, answer.stride)) return std::nullopt;
    // A stride of more than a few bytes beyond the row's would be memory the client maps for nothing.
    const std::uint64_t bytesPerPixel = checked.format == PixelFormat::Gray8 ? 1 : 4;
    if (static_cast<std::uint64_t>(answer.stride) > width * bytesPerPixel + 64) return std::nullopt;
    checked.stride = answer.stride;
    checked.exifOrientation = answer.exifOrientation;
    checked.pixelBytes = static_cast<std::uint64_t>(answer.stride) * height;
    return checked;
}

bool pixelMemoryFits(const CheckedAnswer& answer, std::uint64_t fileBytes, int seals) {
    if (!answer.decoded || answer.pixelBytes == 0) return false;
    // Writes may go on (the pixels are only pixels to the client); a memfd cut short under the
    // client's mapping would end the client.
    const int needed = F_SEAL_SHRINK | F_SEAL_GROW;
    return seals >= 0 && (seals & needed) == needed && fileBytes >= answer.pixelBytes;
}

ReceivedMessage receiveMessage(int socket, void* buffer, std::size_t size, int flags) {
    ReceivedMessage received;
    iovec part{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | flags);
    } while (got < 0 && errno == EINTR);
    received.got = static_cast<long>(got);
    for (cmsghdr* header = got >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t k = 0; k < count; ++k) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + k * sizeof(int), sizeof(int));
            received.descriptors.push_back(fd);
        }
    }
    received.cut = got >= 0 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0;
    return received;
}

bool sendMessage(int socket, const void* data, std::size_t size, int fd) {
    iovec part{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    ssize_t sent = -1;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

int sealedMemfd(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t put = ::write(fd, data + written, size - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ::close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(put);
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace cg::picdecode
