#pragma once
// What the client and its picture decoder (cloud-client-picdecode, see PictureDecoder.h) say to
// each other over their socket (AF_UNIX, SOCK_SEQPACKET: one message is one request or answer).
//
// A request is one message of a DecodeRequest and the picture's bytes, exactly `byteCount` of
// them: up to the socket's inline bound (inlineBytesOf(), at most kMaxInlineBytes) they follow the
// struct in the message itself, else they lie in a sealed memfd that goes beside it (SCM_RIGHTS).
// The answer is one message of a DecodeAnswer that names the request it answers (`requestId`);
// when it carries pixels (`height` rows `stride` bytes apart), they follow it in the message up to
// the inline bound, else a sealed memfd (its size sealed against shrinking and growing) holds them,
// which the client maps and makes its bitmap over without a copy. A small picture so costs one
// copy into the kernel and one out on each side, where a memfd costs its making, writing, sealing,
// mapping and freeing, more than a grid thumbnail's decode. Pixels always come upright: the helper
// applies the EXIF orientation itself, so that the client never holds a turned picture twice. A
// metadata answer carries `payloadBytes` bytes of fields (MetadataFields.h), in the message or in
// a memfd as pixels go; so does the answer to a metadata write, the picture written. A write's
// request carries the picture followed by the changes (MetadataFields.h's encoding, the last
// `changesBytes` of its `byteCount` bytes). Both sides are the same build on the same machine: the structs go as they
// lie in memory.
//
// Each side reads the other's message through the functions below and takes nothing it did not
// check: the helper may be a process a hostile picture has taken over, so an answer that does not
// fit the request (a size beyond the limits asked for, a stride that does not fit the pixels, bytes
// in the message other than exactly the pixels' or the fields', or beside a memfd, a memfd smaller
// than the rows or not sealed) is nonsense, and the client ends that helper.
//
// Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace cg::picdecode {

inline constexpr std::uint32_t kRequestMagic = 0x50445251;  // "QRDP"
inline constexpr std::uint32_t kAnswerMagic = 0x50444e41;   // "ANDP"
inline constexpr std::uint32_t kProtocolVersion = 4;

// What is asked for.
enum class Operation : std::uint32_t {
    // The picture whole (PNG, JPEG, GIF, BMP, TIFF), its size within maxSide/maxPixels.
    Image = 1,
    // A thumbnail of at least `side` pixels a side (a JPEG at its smallest DCT scale that gives
    // it), the size decoded within maxSide/maxPixels.
    Thumbnail = 2,
    // A photo-library picture (JPEG, PNG, HEIC, HEIF) for showing at targetWidth x targetHeight
    // (0: whole), filling it or fitting in it; the pixels decoded within maxSide/maxPixels.
    LibraryPicture = 3,
    // The size of a HEIF picture as libheif reads its header: no pixels.
    LibraryPictureSize = 4,
    // The few metadata fields the client uses (MetadataFields.h), read by exiv2: no pixels.
    Metadata = 5,
    // The picture (JPEG, PNG) with the metadata changes written into it by exiv2, the rest of
    // the picture as it was; refused unless the picture decodes within maxSide/maxPixels before
    // and after, at the same size. The answer's payload is the new picture.
    WriteMetadata = 6,
    // The size a JPEG's or a PNG's header gives (libjpeg's reading of it): no pixels.
    PictureSize = 7,
};

// Faults the helper plants in itself for a request, honoured only when it was started with
// --test-faults (tests of the client's limits): it aborts, spins, takes memory without end,
// waits without end, answers a size that fits no request, sends an answer to an earlier request
// first, sends its pixels in memory that is not sealed, works 0.3 s of processor time before it
// decodes as asked, sends a small picture's pixels in its message a row short of its size, or is
// killed (SIGKILL, as from outside) as soon as it has the request. The Written... faults answer a
// metadata write with a lie that fits the protocol: a 43-byte GIF, 22 bytes of text, 1 MiB of one
// letter, the written picture cut in half, another picture of the same kind and another size, or
// the written picture swollen by most of a megabyte of comments; and lies that keep to the kind
// and the size: another picture of the sent size (or of its width and another height) with the
// comment written into it, the written headers with no scan data, the written picture with every
// metadata segment dropped, with an Exif orientation put in beside the comment (a JPEG), with
// another picture before it, or the sent picture as it was (the changes dropped).
enum class PlantedFault : std::uint32_t {
    None = 0,
    Crash = 1,
    Spin = 2,
    Memory = 3,
    Nonsense = 4,
    Stall = 5,
    StaleAnswer = 6,
    UnsealedPixels = 7,
    Busy = 8,
    ShortInlinePixels = 9,
    KilledWhenTaken = 10,
    WrittenAsGif = 11,
    WrittenAsText = 12,
    WrittenAsLetters = 13,
    WrittenCut = 14,
    WrittenOtherPicture = 15,
    WrittenSwollen = 16,
    WrittenOtherPictureOfTheSize = 17,
    WrittenOtherHeight = 18,
    WrittenWithoutScan = 19,
    WrittenMetadataDropped = 20,
    WrittenOrientationPut = 21,
    WrittenAfterAnother = 22,
    WrittenChangesDropped = 23,
};

struct DecodeRequest {
    std::uint32_t magic = kRequestMagic;
    std::uint32_t version = kProtocolVersion;
    Operation operation = Operation::Image;
    PlantedFault fault = PlantedFault::None;
    std::uint64_t byteCount = 0;
    std::uint64_t maxPixels = 0;
    std::uint32_t maxSide = 0;
    std::uint32_t side = 0;
    std::uint32_t targetWidth = 0;
    std::uint32_t targetHeight = 0;
    std::uint32_t fill = 0;
    // The processor time this picture may take, whole seconds (the helper's own backstop).
    std::uint32_t cpuSeconds = 0;
    // Named again by the answer: an answer that names another request is nonsense.
    std::uint64_t requestId = 0;
    // A metadata write: the changes' bytes at the end of the request's bytes (0 otherwise).
    std::uint32_t changesBytes = 0;
    std::uint32_t reserved = 0;
};

enum class AnswerStatus : std::uint32_t {
    Decoded = 1,      // pixels beside the answer (or, for a size, width and height)
    NotDecoded = 2,   // the picture does not decode or lies beyond the limits: refused
};

struct DecodeAnswer {
    std::uint32_t magic = kAnswerMagic;
    std::uint32_t version = kProtocolVersion;
    AnswerStatus status = AnswerStatus::NotDecoded;
    std::uint32_t format = 0;  // cg::PixelFormat
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    // Always 1: the helper turns the pixels upright before it answers.
    std::int32_t exifOrientation = 1;
    std::uint64_t requestId = 0;
    // The bytes of a metadata answer's memfd.
    std::uint32_t payloadBytes = 0;
    std::uint32_t reserved = 0;
};

// The largest metadata answer (MetadataFields.h bounds each field well below it).
inline constexpr std::uint32_t kMaxMetadataAnswerBytes = 5u << 20;

// A metadata write's changes (a photo comment document of 1 MiB as UTF-16 and the GPS position
// fit) and the room the written picture may take beyond the request's bytes.
inline constexpr std::uint32_t kMaxChangesBytes = 3u << 20;
inline constexpr std::uint64_t kWrittenPictureSlackBytes = 1u << 20;
// The largest picture a metadata write sends back for `request`.
std::uint64_t writtenPictureBound(const DecodeRequest& request);

// The largest picture a request may carry (the memfd's size is checked against byteCount).
inline constexpr std::uint64_t kMaxRequestBytes = 512ull << 20;

// The most bytes that follow a request or an answer in its message (a grid's thumbnail of a
// photo, 256 x 192 pixels, and most of the photos' files themselves fit); more go in a memfd.
inline constexpr std::size_t kMaxInlineBytes = 256u << 10;

// The request's struct at `message`, `size` bytes of it; nullopt when it is not one the helper
// serves (the client checks what it is about to send with this).
std::optional<DecodeRequest> readRequest(const void* message, std::size_t size);

// A request as received: its struct at `message`, the message `size` bytes long in all (the bytes
// after the struct wherever they were received), `descriptors` descriptors beside it. Its picture
// is exactly the `byteCount` bytes after the struct (at most kMaxInlineBytes, no descriptor:
// `inlined`) or the one memfd beside a message of the struct alone; nullopt otherwise.
struct ReceivedRequest {
    DecodeRequest request;
    bool inlined = false;
};
std::optional<ReceivedRequest> readRequest(const void* message, std::size_t size, int descriptors);

// What the client takes from an answer.
struct CheckedAnswer {
    bool decoded = false;
    PixelFormat format = PixelFormat::ARGB32;
    int width = 0;
    int height = 0;
    int stride = 0;
    int exifOrientation = 1;
    // The bytes of pixel memory the memfd must hold at least (0 for a size or a refusal).
    std::uint64_t pixelBytes = 0;
    // The bytes of a metadata answer or of a written picture (exactly), 0 otherwise.
    std::uint32_t payloadBytes = 0;
    // The pixels (pixelBytes of them) or the fields (payloadBytes) follow the struct in the
    // message; else they are in the one memfd beside it.
    bool inlined = false;
};

// The answer to `request` whose struct is at `message`, the message `size` bytes long in all (what
// follows the struct wherever it was received), with `descriptors` memfds beside it; nullopt when it
// is nonsense (the helper is then ended). A decoded picture and a metadata answer come with exactly
// their bytes after the struct (at most kMaxInlineBytes) and no memfd, or with the struct alone and
// exactly one memfd; a size or a refusal is the struct alone; every answer names the request's id.
std::optional<CheckedAnswer> readAnswer(const void* message, std::size_t size, const DecodeRequest& request,
                                        int descriptors);

// Whether a memfd of `fileBytes` bytes with the seals `seals` (F_GET_SEALS) holds the pixels of
// `answer` and can neither shrink nor grow under the client's mapping.
bool pixelMemoryFits(const CheckedAnswer& answer, std::uint64_t fileBytes, int seals);

// One message of the socket, at most `size` bytes into `buffer` and what follows them, at most
// `followingSize` bytes, into `following`, and the descriptors it carried (at most four; received
// close-on-exec), as both ends read them. `got` is recvmsg's answer, the bytes of both parts (0:
// the other end closed; below 0: failed); `cut` when the message or its descriptors did not fit.
// The caller closes the descriptors it does not keep.
struct ReceivedMessage {
    long got = -1;
    bool cut = false;
    std::vector<int> descriptors;
};
ReceivedMessage receiveMessage(int socket, void* buffer, std::size_t size, void* following, std::size_t followingSize,
                               int flags);
ReceivedMessage receiveMessage(int socket, void* buffer, std::size_t size, int flags);
// The length of the next message, which stays to be received (its descriptors too); 0 when the
// other end closed, below 0 when none could be read (`flags` as for receiving: MSG_DONTWAIT).
long nextMessageLength(int socket, int flags);
// Sends one message of `size` bytes at `data` followed by `followingSize` bytes at `following`,
// with the descriptor `fd` (none when below 0); whether it all went.
bool sendMessage(int socket, const void* data, std::size_t size, const void* following, std::size_t followingSize,
                 int fd);
bool sendMessage(int socket, const void* data, std::size_t size, int fd);

// Widens the send buffer of a socket of this protocol so that a message of a struct and
// kMaxInlineBytes fits it (as far as the system allows one to); whether the socket took it.
bool widenSendBuffer(int socket);
// The most bytes a message sent on `socket` carries after its struct: kMaxInlineBytes, or less
// when the socket's send buffer holds less (0 when it cannot be read); larger ones go in a memfd.
std::size_t inlineBytesOf(int socket);
// Whether a message whose send failed with `error` goes again with its bytes in a memfd: the
// socket or the kernel's memory for a large message had no room for it (nothing of it went).
bool resendInMemfd(int error);

// A memfd named `name` holding the `size` bytes at `data`, sealed against every change (as both
// ends hand the other bytes to read); -1 when it cannot be made.
int sealedMemfd(const char* name, const std::uint8_t* data, std::size_t size);

}  // namespace cg::picdecode
