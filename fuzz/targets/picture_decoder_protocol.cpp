// The picture decoder's protocol (PictureDecodeProtocol.h): the helper's reader of requests and
// the client's reader of answers. The helper may be a process a hostile picture has taken over,
// so whatever it sends, an answer the client takes fits the request it answers: a size within the
// limits asked for, a pixel format the bitmap knows, rows that fit the stride, upright pixels,
// pixel memory the client maps only when the memfd holds every row, a metadata answer's length
// within its bound (a written picture's within the request's bytes and a slack), the protocol's own
// version and the request's own id; bytes after a request's or an answer's struct in its
// message are exactly its picture's bytes, pixels or fields, within the message's bound, with no
// descriptor beside them.
//
// Input: a request's message, then 0x1E, an answer's message, then 0x1E, as text the number of
// descriptors beside the answer, the memfd's size and seals, and the number of descriptors beside
// the request ("1 40000 15 1"; the request's count is 1 when left out).
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/PictureDecodeProtocol.h"

CC_FUZZ_TARGET(picture_decoder_protocol) {
    using namespace cg::picdecode;
    fuzz::Input in(data, size);
    const std::string requestBytes = in.field();
    const std::string answerBytes = in.field();
    const std::string sides = in.field();

    int descriptors = 0;
    unsigned long long fileBytes = 0;
    int seals = 0;
    int requestDescriptors = 1;
    if (std::sscanf(sides.c_str(), "%d %llu %d %d", &descriptors, &fileBytes, &seals, &requestDescriptors) < 1)
        descriptors = 1;

    const auto structAlone = readRequest(requestBytes.data(), requestBytes.size());
    FUZZ_CHECK(!structAlone || requestBytes.size() == sizeof(DecodeRequest), "a request's struct of another length was read");
    const auto received = readRequest(requestBytes.data(), requestBytes.size(), requestDescriptors);
    std::optional<DecodeRequest> request;
    if (received) {
        request = received->request;
        FUZZ_CHECK(requestBytes.size() >= sizeof(DecodeRequest), "a request shorter than its struct was read");
        FUZZ_CHECK(readRequest(requestBytes.data(), sizeof(DecodeRequest)).has_value(),
                   "a request whose struct alone does not read was read");
        FUZZ_CHECK(request->byteCount > 0 && request->byteCount <= kMaxRequestBytes, "a request's byte count out of range");
        FUZZ_CHECK(request->maxSide > 0 && request->maxPixels > 0 && request->cpuSeconds > 0,
                   "a request without limits was read");
        FUZZ_CHECK(request->version == kProtocolVersion, "a request of another version was read");
        if (request->operation == Operation::WriteMetadata) {
            FUZZ_CHECK(request->changesBytes > 0 && request->changesBytes <= kMaxChangesBytes &&
                           request->changesBytes < request->byteCount,
                       "a metadata write whose changes do not lie within its bytes was read");
        } else {
            FUZZ_CHECK(request->changesBytes == 0, "changes beside a request that writes nothing were read");
        }
        const std::size_t following = requestBytes.size() - sizeof(DecodeRequest);
        if (received->inlined) {
            FUZZ_CHECK(requestDescriptors == 0 && following == request->byteCount && following <= kMaxInlineBytes,
                       "a request's bytes in the message other than exactly its own were taken");
        } else {
            FUZZ_CHECK(requestDescriptors == 1 && following == 0, "a request's memfd with other bytes was taken");
        }
    }
    // The answer is read against the request when there is one, else against a thumbnail's.
    DecodeRequest asked;
    asked.operation = Operation::Image;
    asked.byteCount = 1;
    asked.maxSide = 2048;
    asked.maxPixels = 2048u * 2048u;
    asked.cpuSeconds = 5;
    if (request) asked = *request;
    const auto answer = readAnswer(answerBytes.data(), answerBytes.size(), asked, descriptors);
    if (!answer) return 0;
    FUZZ_CHECK(answerBytes.size() >= sizeof(DecodeAnswer), "an answer shorter than its struct was read");
    const std::size_t following = answerBytes.size() - sizeof(DecodeAnswer);
    DecodeAnswer raw;
    std::memcpy(&raw, answerBytes.data(), sizeof raw);
    FUZZ_CHECK(raw.requestId == asked.requestId, "an answer to another request was taken");
    FUZZ_CHECK(raw.version == kProtocolVersion, "an answer of another version was taken");
    // The bytes that carry the pixels or fields: exactly theirs in the message, or a memfd beside.
    const auto carried = [&](std::uint64_t expected) {
        if (answer->inlined)
            return descriptors == 0 && following == expected && following <= kMaxInlineBytes;
        return descriptors == 1 && following == 0;
    };
    if (!answer->decoded) {
        FUZZ_CHECK(descriptors == 0 && following == 0, "a refusal with pixels was taken");
        return 0;
    }
    if (asked.operation == Operation::Metadata || asked.operation == Operation::WriteMetadata) {
        FUZZ_CHECK(carried(answer->payloadBytes), "metadata carried other than exactly was taken");
        const std::uint64_t bound =
            asked.operation == Operation::Metadata ? kMaxMetadataAnswerBytes : writtenPictureBound(asked);
        FUZZ_CHECK(answer->payloadBytes > 0 && answer->payloadBytes <= bound,
                   "a metadata answer's or written picture's length out of range was taken");
        FUZZ_CHECK(bound <= asked.byteCount + kWrittenPictureSlackBytes || asked.operation == Operation::Metadata,
                   "a written picture's bound past the request's bytes and the slack");
        return 0;
    }
    FUZZ_CHECK(answer->payloadBytes == 0, "a metadata length beside a picture was taken");
    FUZZ_CHECK(answer->width > 0 && answer->height > 0, "an answer of no size was taken");
    if (asked.operation == Operation::LibraryPictureSize || asked.operation == Operation::PictureSize) {
        FUZZ_CHECK(descriptors == 0 && following == 0 && answer->pixelBytes == 0, "a size with pixels was taken");
        return 0;
    }
    FUZZ_CHECK(carried(answer->pixelBytes), "pixels carried other than exactly were taken");
    const cg::codec::DecodeLimits limits{asked.maxSide, asked.maxPixels};
    FUZZ_CHECK(limits.allows(static_cast<std::uint64_t>(answer->width), static_cast<std::uint64_t>(answer->height)),
               "a picture beyond the limits asked for was taken");
    FUZZ_CHECK(answer->exifOrientation == 1, "pixels not upright were taken");
    FUZZ_CHECK(cg::Bitmap::adoptable(answer->width, answer->height, answer->format, answer->stride),
               "a stride the bitmap cannot take was taken");
    FUZZ_CHECK(answer->pixelBytes == static_cast<std::uint64_t>(answer->stride) * static_cast<std::uint64_t>(answer->height),
               "the pixel memory's size does not follow from the rows");
    if (pixelMemoryFits(*answer, fileBytes, seals)) {
        FUZZ_CHECK(!answer->inlined, "pixels in the message were taken as memory to map");
        FUZZ_CHECK(fileBytes >= answer->pixelBytes, "a memfd shorter than the rows was taken");
        FUZZ_CHECK((seals & (F_SEAL_SHRINK | F_SEAL_GROW)) == (F_SEAL_SHRINK | F_SEAL_GROW),
                   "a memfd that may shrink or grow was taken");
    }
    return 0;
}
