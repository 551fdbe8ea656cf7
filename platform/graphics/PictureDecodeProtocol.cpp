#include "platform/graphics/PictureDecodeProtocol.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/graphics/ImageCodec.h"

namespace cg::picdecode {

namespace {

// How `expected` bytes came after a struct of `following` bytes more in its message and with
// `descriptors` descriptors beside it: true in the message, false in the one memfd beside a struct
// alone, nullopt when neither.
std::optional<bool> bytesCarriedInline(std::size_t following, int descriptors, std::uint64_t expected) {
    if (descriptors == 1 && following == 0) return false;
    if (descriptors == 0 && expected <= kMaxInlineBytes && following == expected) return true;
    return std::nullopt;
}

// What a message sent on a socket of this protocol may hold beyond its bytes: the kernel refuses a
// message within a few bytes of the send buffer's size; the struct and a margin stay below it.
constexpr std::size_t kMessageOverheadBytes = 8192;
static_assert(sizeof(DecodeRequest) < kMessageOverheadBytes / 2 && sizeof(DecodeAnswer) < kMessageOverheadBytes / 2);

}  // namespace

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
        case Operation::Metadata:
        case Operation::WriteMetadata:
        case Operation::PictureSize: break;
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
        case PlantedFault::Busy:
        case PlantedFault::ShortInlinePixels:
        case PlantedFault::KilledWhenTaken:
        case PlantedFault::WrittenAsGif:
        case PlantedFault::WrittenAsText:
        case PlantedFault::WrittenAsLetters:
        case PlantedFault::WrittenCut:
        case PlantedFault::WrittenOtherPicture:
        case PlantedFault::WrittenSwollen:
        case PlantedFault::WrittenOtherPictureOfTheSize:
        case PlantedFault::WrittenOtherHeight:
        case PlantedFault::WrittenWithoutScan:
        case PlantedFault::WrittenMetadataDropped:
        case PlantedFault::WrittenOrientationPut:
        case PlantedFault::WrittenAfterAnother:
        case PlantedFault::WrittenChangesDropped: break;
        default: return std::nullopt;
    }
    if (request.byteCount == 0 || request.byteCount > kMaxRequestBytes) return std::nullopt;
    if (request.maxSide == 0 || request.maxPixels == 0 || request.fill > 1 || request.cpuSeconds == 0)
        return std::nullopt;
    if (request.operation == Operation::Thumbnail && request.side == 0) return std::nullopt;
    if (request.operation == Operation::WriteMetadata) {
        // The picture and its changes, each at least a byte.
        if (request.changesBytes == 0 || request.changesBytes > kMaxChangesBytes ||
            request.changesBytes >= request.byteCount)
            return std::nullopt;
    } else if (request.changesBytes != 0) {
        return std::nullopt;
    }
    if (request.reserved != 0) return std::nullopt;
    return request;
}

std::optional<ReceivedRequest> readRequest(const void* message, std::size_t size, int descriptors) {
    if (size < sizeof(DecodeRequest) || descriptors < 0) return std::nullopt;
    const auto request = readRequest(message, sizeof(DecodeRequest));
    if (!request) return std::nullopt;
    const auto inlined = bytesCarriedInline(size - sizeof(DecodeRequest), descriptors, request->byteCount);
    if (!inlined) return std::nullopt;
    return ReceivedRequest{*request, *inlined};
}

std::optional<CheckedAnswer> readAnswer(const void* message, std::size_t size, const DecodeRequest& request,
                                        int descriptors) {
    if (message == nullptr || size < sizeof(DecodeAnswer) || descriptors < 0) return std::nullopt;
    DecodeAnswer answer;
    std::memcpy(&answer, message, sizeof answer);
    if (answer.magic != kAnswerMagic || answer.version != kProtocolVersion) return std::nullopt;
    if (answer.requestId != request.requestId) return std::nullopt;
    // The bytes after the struct in the message.
    const std::size_t following = size - sizeof(DecodeAnswer);
    CheckedAnswer checked;
    if (answer.status == AnswerStatus::NotDecoded) {
        if (descriptors != 0 || following != 0) return std::nullopt;
        return checked;
    }
    if (answer.status != AnswerStatus::Decoded) return std::nullopt;
    if (request.operation == Operation::Metadata || request.operation == Operation::WriteMetadata) {
        const std::uint64_t bound =
            request.operation == Operation::Metadata ? kMaxMetadataAnswerBytes : writtenPictureBound(request);
        if (answer.payloadBytes == 0 || answer.payloadBytes > bound) return std::nullopt;
        const auto inlined = bytesCarriedInline(following, descriptors, answer.payloadBytes);
        if (!inlined) return std::nullopt;
        checked.decoded = true;
        checked.payloadBytes = answer.payloadBytes;
        checked.inlined = *inlined;
        return checked;
    }
    if (answer.payloadBytes != 0) return std::nullopt;
    if (answer.width <= 0 || answer.height <= 0) return std::nullopt;
    const auto width = static_cast<std::uint64_t>(answer.width);
    const auto height = static_cast<std::uint64_t>(answer.height);
    checked.decoded = true;
    checked.width = answer.width;
    checked.height = answer.height;
    if (request.operation == Operation::LibraryPictureSize || request.operation == Operation::PictureSize) {
        // A size only: the header's, which the client checks against its own bounds.
        if (descriptors != 0 || following != 0) return std::nullopt;
        return checked;
    }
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
    const auto inlined = bytesCarriedInline(following, descriptors, checked.pixelBytes);
    if (!inlined) return std::nullopt;
    checked.inlined = *inlined;
    return checked;
}

std::uint64_t writtenPictureBound(const DecodeRequest& request) {
    // A payload's length is 32 bits.
    return std::min<std::uint64_t>(request.byteCount + kWrittenPictureSlackBytes, 0xffffffffu);
}

bool pixelMemoryFits(const CheckedAnswer& answer, std::uint64_t fileBytes, int seals) {
    if (!answer.decoded || answer.pixelBytes == 0 || answer.inlined) return false;
    // Writes may go on (the pixels are only pixels to the client); a memfd cut short under the
    // client's mapping would end the client.
    const int needed = F_SEAL_SHRINK | F_SEAL_GROW;
    return seals >= 0 && (seals & needed) == needed && fileBytes >= answer.pixelBytes;
}

ReceivedMessage receiveMessage(int socket, void* buffer, std::size_t size, void* following, std::size_t followingSize,
                               int flags) {
    ReceivedMessage received;
    iovec parts[2] = {{buffer, size}, {following, followingSize}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = following != nullptr && followingSize > 0 ? 2 : 1;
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

ReceivedMessage receiveMessage(int socket, void* buffer, std::size_t size, int flags) {
    return receiveMessage(socket, buffer, size, nullptr, 0, flags);
}

long nextMessageLength(int socket, int flags) {
    // A peek with no room for the descriptors leaves them with the message.
    ssize_t length = -1;
    do {
        length = ::recv(socket, nullptr, 0, MSG_PEEK | MSG_TRUNC | flags);
    } while (length < 0 && errno == EINTR);
    return static_cast<long>(length);
}

bool sendMessage(int socket, const void* data, std::size_t size, const void* following, std::size_t followingSize,
                 int fd) {
    iovec parts[2] = {{const_cast<void*>(data), size}, {const_cast<void*>(following), followingSize}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = following != nullptr && followingSize > 0 ? 2 : 1;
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
    const std::size_t whole = size + (message.msg_iovlen == 2 ? followingSize : 0);
    return sent >= 0 && static_cast<std::size_t>(sent) == whole;
}

bool sendMessage(int socket, const void* data, std::size_t size, int fd) {
    return sendMessage(socket, data, size, nullptr, 0, fd);
}

bool widenSendBuffer(int socket) {
    // The kernel doubles what it is asked (for its own bookkeeping) and bounds it by the system's
    // largest send buffer, which is more than twice this on an ordinary system.
    const int asked = static_cast<int>(kMaxInlineBytes + kMessageOverheadBytes);
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked) == 0;
}

bool resendInMemfd(int error) { return error == EMSGSIZE || error == ENOBUFS || error == ENOMEM; }

std::size_t inlineBytesOf(int socket) {
    int buffer = 0;
    socklen_t length = sizeof buffer;
    if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, &length) != 0 || buffer <= 0) return 0;
    const auto room = static_cast<std::size_t>(buffer);
    return room <= kMessageOverheadBytes ? 0 : std::min(kMaxInlineBytes, room - kMessageOverheadBytes);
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
