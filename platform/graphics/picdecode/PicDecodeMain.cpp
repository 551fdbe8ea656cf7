// cloud-client-picdecode: decodes the pictures from outside for the client (cg::PictureDecoder,
// see PictureDecoder.h), so that a picture that keeps a decoding library busy for minutes and
// gigabytes, or crashes it, costs this process, not the client.
//
//   cloud-client-picdecode --serve MEMORY_BYTES PARENT_PID [--test-faults]
//
// Design. A helper is long-lived: it serves one picture after another over the socket it finds
// as descriptor 3 (AF_UNIX, SOCK_SEQPACKET), one request at a time, until the client closes its
// end. A request names what to decode and carries the picture's bytes, in its message when they
// are few, else in a sealed memfd; the answer carries the pixels the same way: a small picture's
// in the message, a larger one's in a sealed memfd of their own, which the client maps and makes
// its bitmap over without a copy (PictureDecodeProtocol.h). The decodes are the client's own code
// (PictureDecodeWork.cpp, LibraryPicture.cpp), compiled a second time without sanitizers for this
// program, with the checks in front of the libraries. A decoded picture too large for a message is
// made in a memfd from the start (cg::Bitmap::setPixelMemorySource), and that memfd goes to the
// client; a large one has its pages taken by a second thread while the decoder writes it
// (PagePopulator).
// The process's C++ allocations are zeroed (operator new below), so that no picture depends on
// what an earlier one left in the heap.
//
// Limits. The address space (soft and hard) is limited to MEMORY_BYTES before anything is read;
// an allocation past it fails inside the library (the picture is then refused) or ends this
// process. For each picture the processor-time soft limit is set to the time used so far plus the
// request's seconds (SIGXCPU ends the process), and an alarm to a few times that: backstops only,
// since the client measures each picture's processor and wall time itself and kills a helper past
// its limits. The process dies with the client: PR_SET_PDEATHSIG(SIGKILL), and a parent that is
// not PARENT_PID (the client ended before the signal was set) ends it at once.
//
// A metadata write (Operation::WriteMetadata) runs here too: exiv2 reads and rewrites the picture
// under the same limits, and the new picture goes back as an answer's payload.
//
// --test-faults lets a request plant a fault (a crash, a spin, a memory overrun, a stall, a nonsense answer)
// for the tests of the client's limits; without it the field is ignored.
//
// Exit status: 0 when the client closed its end, 2 on bad arguments or a request that does not
// read, 3 when the parent is not the one named, 4 when a decode threw.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/MetadataFields.h"
#include "platform/graphics/MetadataModule.h"
#include "platform/graphics/PictureDecodeProtocol.h"
#include "platform/graphics/PictureDecodeWork.h"
#include "platform/photos/LibraryPicture.h"

// Every C++ allocation of this process is zeroed: operator new hands out calloc's memory. The
// HEVC decoder (libde265 as Debian builds it) keeps a sequence parameter set that arrives again
// when the new one compares equal to the one it has, and the comparison reads the profile of a
// sub-layer the parser never set (one past the last it reads). On memory no one used before, as in
// a fresh process, that field is zero in both and the sets are equal; on memory an earlier picture
// used it holds what that picture left, the sets differ, the decoder drops the picture parameter
// set that named the old one, and a HEIC whose item data repeats its parameter sets (as some
// encoders write them) fails to decode. With every allocation zeroed each picture sees what a
// fresh process sees, so a helper is reused after a HEIF picture as after any other.
// calloc clears only memory it takes back from the heap: a large block fresh from the system,
// such as a decoded plane, costs nothing more.
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* memory = std::calloc(1, size)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a size that is a whole number of alignments.
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;
    for (;;) {
        if (void* memory = std::aligned_alloc(align, rounded)) return std::memset(memory, 0, rounded);
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

// The replacements of new above take their memory from calloc and aligned_alloc, so free is
// the matching release; GCC's optimiser cannot see that through a replaced operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

using cg::picdecode::AnswerStatus;
using cg::picdecode::DecodeAnswer;
using cg::picdecode::DecodeRequest;
using cg::picdecode::Operation;
using cg::picdecode::PlantedFault;

constexpr int kSocket = 3;

bool readNumber(const char* text, unsigned long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value > 0;
}

// The next request with its bytes: in `bytes` when they came in its message, else in the memfd
// `bytesFd`; false when the client closed its end or sent something that is not a request.
bool receiveRequest(DecodeRequest& request, ns::Data& bytes, int& bytesFd, bool& closed) {
    bytesFd = -1;
    // The message's length first: bytes in it are received straight into `bytes`. A message
    // longer than a request and a message's bound shows as cut.
    const long length = cg::picdecode::nextMessageLength(kSocket, 0);
    closed = length == 0;
    if (length <= 0) return false;
    const auto whole = static_cast<std::size_t>(length);
    const std::size_t following = whole > sizeof(DecodeRequest) && whole - sizeof(DecodeRequest) <=
                                                                        cg::picdecode::kMaxInlineBytes
                                      ? whole - sizeof(DecodeRequest)
                                      : 0;
    bytes.resize(following);
    alignas(DecodeRequest) char buffer[sizeof(DecodeRequest)];
    auto message = cg::picdecode::receiveMessage(kSocket, buffer, sizeof buffer, bytes.data(), bytes.size(), 0);
    const long got = message.got;
    closed = got == 0;
    std::vector<int>& received = message.descriptors;
    const auto read = got > 0 && !message.cut ? cg::picdecode::readRequest(buffer, static_cast<std::size_t>(got),
                                                                           static_cast<int>(received.size()))
                                              : std::nullopt;
    if (!read) {
        for (const int fd : received) ::close(fd);
        return false;
    }
    request = read->request;
    if (!read->inlined) bytesFd = received.front();
    return true;
}

// The picture's bytes out of their memfd, exactly byteCount of them.
bool readBytes(int fd, std::uint64_t count, ns::Data& bytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || static_cast<std::uint64_t>(status.st_size) != count) return false;
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(count), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return false;
    const auto* from = static_cast<const std::uint8_t*>(mapped);
    bytes.assign(from, from + count);
    ::munmap(mapped, static_cast<std::size_t>(count));
    return true;
}

// What goes with an answer: `inlineBytes` bytes at `inlineData` after it in the message, or the
// memfd `fd` beside it (closed by its owner), or nothing.
struct AnswerBody {
    const std::uint8_t* inlineData = nullptr;
    std::size_t inlineBytes = 0;
    int fd = -1;
};

bool sendAnswer(const DecodeAnswer& answer, const AnswerBody& body) {
    return cg::picdecode::sendMessage(kSocket, &answer, sizeof answer, body.inlineData, body.inlineBytes, body.fd);
}

// Takes the pages of a large picture's memfd from its end towards its start on a thread of its
// own while the decoder writes the picture's rows from the top. Shared memory's pages cost more to
// take than a process's own (each is added to the memfd's page cache): about 40 ms for the 48 MB of
// a 12 MP picture, more than libjpeg takes to write its rows into pages already taken (about 30 ms).
// Taken all before the decode (MAP_POPULATE) they added their whole time to the decode's; taken by
// the decoder's first write to each (a fault a page) they cost more still. From the two ends the
// two meet past the middle, and the decoder writes the rest into pages already taken. Whichever
// comes first to a page takes it, so the picture is right whatever the order; on a machine with
// no idle core the thread only takes turns with the decoder, as the one thread did before. Its
// processor time is the helper's, which the client measures and bounds as a whole.
class PagePopulator {
public:
    PagePopulator(std::uint8_t* pixels, std::size_t bytes) : pixels_(pixels), bytes_(bytes) {
        thread_ = std::thread([this] { populateFromTheEnd(); });
    }
    ~PagePopulator() { finish(); }
    // Stops the thread (within the step it is in) and waits for it; before the mapping goes.
    void finish() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    PagePopulator(const PagePopulator&) = delete;
    PagePopulator& operator=(const PagePopulator&) = delete;

private:
    void populateFromTheEnd() {
        constexpr std::size_t kStep = 1u << 20;
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t end = bytes_ / page * page;
        while (end > 0 && !stop_.load(std::memory_order_relaxed)) {
            const std::size_t start = end > kStep ? end - kStep : 0;
            // A kernel before 5.14 knows no MADV_POPULATE_WRITE: the decoder then takes every page.
            if (::madvise(pixels_ + start, end - start, MADV_POPULATE_WRITE) != 0) return;
            end = start;
        }
    }
    std::uint8_t* pixels_;
    std::size_t bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Pictures are made in memfds (cg::Bitmap::setPixelMemorySource): the memfd of a decoded
// picture goes to the client as it is, without a copy. Each mapping by its address.
struct PixelMemfd {
    int fd = -1;
    std::size_t bytes = 0;
};
std::map<const std::uint8_t*, PixelMemfd>& pixelMemfds() {
    static std::map<const std::uint8_t*, PixelMemfd> memfds;
    return memfds;
}
// Decoders' pictures too large for an answer's message are made in a memfd (smaller ones go in
// the message, or are copied into a memfd when the socket carries fewer bytes).
constexpr std::size_t kMemfdPictureBytes = cg::picdecode::kMaxInlineBytes + 1;
// Pictures of at least this many bytes have their pages taken by a PagePopulator while they are
// decoded; smaller ones all at once before (a thread's start would cost more than it saves).
constexpr std::size_t kPopulatedWhileDecodedBytes = 4u << 20;
// The free heap a helper keeps between pictures (see main).
constexpr std::size_t kHeapKeptBytes = 4u << 20;

// Set while a metadata write decodes its picture before and after the write: those pictures only
// show that the picture still decodes as it did and never go to the client, so they are made in
// the process's own memory (a memfd's pages cost more to take than the heap's, see PagePopulator).
bool picturesStayHere = false;

std::optional<cg::Bitmap::PixelMemory> memfdPixels(std::size_t bytes) {
    if (picturesStayHere) return std::nullopt;
    const int fd = ::memfd_create("cc-picture-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return std::nullopt;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const bool whileDecoded = bytes >= kPopulatedWhileDecodedBytes;
    void* mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | (whileDecoded ? 0 : MAP_POPULATE), fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return std::nullopt;
    }
    auto* pixels = static_cast<std::uint8_t*>(mapped);
    std::shared_ptr<PagePopulator> populator;
    if (whileDecoded) {
        try {
            populator = std::make_shared<PagePopulator>(pixels, bytes);
        } catch (const std::exception&) {
            // No thread to be had (the address-space limit): the decoder takes the pages itself.
        }
    }
    pixelMemfds()[pixels] = PixelMemfd{fd, bytes};
    return cg::Bitmap::PixelMemory{pixels, [pixels, bytes, populator] {
                                       // The thread ends before the mapping it works on goes.
                                       if (populator) populator->finish();
                                       ::munmap(pixels, bytes);
                                       const auto found = pixelMemfds().find(pixels);
                                       if (found != pixelMemfds().end()) {
                                           ::close(found->second.fd);
                                           pixelMemfds().erase(found);
                                       }
                                   }};
}

// Seals a memfd against shrinking and growing (the client maps it: a memfd cut short under its
// mapping would end it); false when it cannot be.
bool sealPixelMemfd(int fd) {
    return ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
}

// The memfd that holds `bitmap`'s pixels, sealed, as a descriptor of its own; -1 when the bitmap
// lies elsewhere. The bitmap (this process's mapping) is let go after the answer is sent.
int pixelMemfdOf(cg::Bitmap& bitmap) {
    const auto found = pixelMemfds().find(bitmap.data());
    if (found == pixelMemfds().end()) return -1;
    const std::size_t used = static_cast<std::size_t>(bitmap.stride()) * static_cast<std::size_t>(bitmap.height());
    if (found->second.bytes != used) return -1;
    const int fd = ::dup(found->second.fd);
    if (fd < 0) return -1;
    if (!sealPixelMemfd(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The bitmap's rows in a sealed memfd; -1 when it cannot be made.
int sealedPixels(const cg::Bitmap& bitmap) {
    const auto length = static_cast<std::size_t>(bitmap.stride()) * static_cast<std::size_t>(bitmap.height());
    return cg::picdecode::sealedMemfd("cc-picture-pixels", bitmap.data(), length);
}

double processorSecondsUsed() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The backstops for one picture: SIGXCPU past the processor time, SIGALRM past a few times it.
void limitThisPicture(std::uint32_t cpuSeconds) {
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    const auto soft = static_cast<rlim_t>(std::ceil(processorSecondsUsed())) + cpuSeconds;
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY ? soft : std::min<rlim_t>(soft, cpu.rlim_max);
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::alarm(cpuSeconds * 4 + 10);
}

volatile std::uint64_t spinCount = 0;

void plant(PlantedFault fault) {
    switch (fault) {
        case PlantedFault::Crash: std::abort();
        case PlantedFault::Spin:
            for (;;) spinCount = spinCount + 1;
        case PlantedFault::Memory:
            // As a library that takes memory without end: first one block larger than any
            // address-space limit a helper has (refused at once, whatever the machine's speed),
            // then block after block written; an allocation the limit refuses is treated as a
            // library treats it, by ending.
            if (void* whole = std::malloc(std::size_t{8} << 30); whole == nullptr) std::abort();
            for (;;) {
                void* block = std::malloc(64u << 20);
                if (block == nullptr) std::abort();
                std::memset(block, 1, 64u << 20);
            }
        case PlantedFault::Stall:
            for (;;) ::pause();
        case PlantedFault::KilledWhenTaken:
            ::raise(SIGKILL);
            for (;;) ::pause();
        case PlantedFault::Busy: {
            const double until = processorSecondsUsed() + 0.3;
            while (processorSecondsUsed() < until) spinCount = spinCount + 1;
            break;
        }
        case PlantedFault::None:
        case PlantedFault::Nonsense:
        case PlantedFault::StaleAnswer:
        case PlantedFault::UnsealedPixels:
        case PlantedFault::ShortInlinePixels:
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
    }
}

// The request's picture and changes as they came, kept for a planted lie (the answer's work reads
// them in place).
struct SentForLie {
    ns::Data picture;
    std::optional<cg::MetadataChanges> changes;
};

// Another picture of `width` x `height` of the kind of `like` (grey where the sent one is not),
// with the changes written into it when there are some; empty when it cannot be made.
ns::Data otherPictureLike(const ns::Data& like, int width, int height, const SentForLie& sent) {
    cg::Bitmap other(width, height, cg::PixelFormat::RGB24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            other.setPixel(x, y, {static_cast<std::uint8_t>(x * 7), 128, static_cast<std::uint8_t>(y * 5), 255});
    const auto encoded = cg::codec::looksLikePNG(like) ? cg::codec::encodePNG(other) : cg::codec::encodeJPEG(other, 0.9, 1);
    if (!encoded) return {};
    if (!sent.changes) return *encoded;
    auto written = cg::metafields::writeChanges(&cc_metadata_write, *encoded, *sent.changes);
    return written ? *written : ns::Data();
}

// The JPEG `bytes` without the segments for which `drop(code, body, length)` answers true (before
// the first scan); the rest as it is.
template <typename Drop>
ns::Data jpegWithout(const ns::Data& bytes, Drop drop) {
    ns::Data out(bytes.begin(), bytes.begin() + 2);
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t code = bytes[at + 1];
        if (code == 0xDA) break;
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) return {};
        if (!drop(code, bytes.data() + at + 4, length - 2))
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return out;
}

// The PNG `bytes` without the chunks whose type `drop` takes.
template <typename Drop>
ns::Data pngWithout(const ns::Data& bytes, Drop drop) {
    ns::Data out(bytes.begin(), bytes.begin() + 8);
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::size_t length = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                                   (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (at + 12 + length > bytes.size()) return {};
        const std::string type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (!drop(type))
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        at += 12 + length;
    }
    return out;
}

// An Exif segment (APP1) of a little-endian TIFF block that holds the orientation `orientation`
// and the user comment `comment` (its character code included), nothing else.
ns::Data exifSegmentWithOrientation(int orientation, const std::string& comment) {
    ns::Data tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // A byte at a time: an insert of a short list draws a false -O3 bounds warning from GCC.
    const auto u16 = [&](std::uint32_t v) {
        for (int shift = 0; shift < 16; shift += 8) tiff.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    const auto u32 = [&](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) tiff.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // IFD0 at 8: the orientation and the Exif IFD's place (38); the Exif IFD: the comment at 56.
    u16(2);
    u16(0x0112), u16(3), u32(1), u16(static_cast<std::uint32_t>(orientation)), u16(0);
    u16(0x8769), u16(4), u32(1), u32(38);
    u32(0);
    u16(1);
    u16(0x9286), u16(7), u32(static_cast<std::uint32_t>(comment.size())), u32(56);
    u32(0);
    tiff.insert(tiff.end(), comment.begin(), comment.end());
    const std::size_t length = 2 + 6 + tiff.size();
    if (length > 0xFFFF) return {};
    // Made at its whole size, then filled (an insert after a 10-byte list draws a false -O2
    // bounds warning from GCC).
    const std::uint8_t head[] = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF),
                                 'E', 'x', 'i', 'f', 0, 0};
    ns::Data segment(sizeof head + tiff.size());
    std::copy(std::begin(head), std::end(head), segment.begin());
    std::copy(tiff.begin(), tiff.end(), segment.begin() + sizeof head);
    return segment;
}

// A planted lie for the answer of a metadata write whose picture was `written` (empty when the
// fault is none of the Written... ones): every lie fits the protocol's bound of a written picture.
ns::Data writtenLie(PlantedFault fault, const ns::Data& written, const SentForLie& sent) {
    static const unsigned char gif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0, 0, 0, '!', 0xf9, 4,
        1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    switch (fault) {
        case PlantedFault::WrittenAsGif: return ns::Data(std::begin(gif), std::end(gif));
        case PlantedFault::WrittenAsText: {
            const std::string text = "not a picture at all\r\n";
            return ns::Data(text.begin(), text.end());
        }
        case PlantedFault::WrittenAsLetters: return ns::Data(1u << 20, 'A');
        case PlantedFault::WrittenCut: return ns::Data(written.begin(), written.begin() + written.size() / 2);
        case PlantedFault::WrittenOtherPicture: {
            cg::Bitmap other(7, 5, cg::PixelFormat::RGB24);
            const auto encoded =
                cg::codec::looksLikePNG(written) ? cg::codec::encodePNG(other) : cg::codec::encodeJPEG(other, 0.9, 1);
            return encoded ? *encoded : ns::Data();
        }
        case PlantedFault::WrittenOtherPictureOfTheSize:
        case PlantedFault::WrittenOtherHeight: {
            const auto size = cg::codec::pictureHeaderSize(written);
            if (!size || size->width < 1 || size->height < 1) return {};
            const int height = static_cast<int>(size->height) + (fault == PlantedFault::WrittenOtherHeight ? 8 : 0);
            return otherPictureLike(written, static_cast<int>(size->width), height, sent);
        }
        case PlantedFault::WrittenWithoutScan: {
            if (cg::codec::looksLikePNG(written)) return pngWithout(written, [](const std::string& type) { return type == "IDAT"; });
            // The headers and the scan's header, then the end: no scan data.
            std::size_t at = 2;
            while (at + 4 <= written.size() && written[at] == 0xFF && written[at + 1] != 0xDA)
                at += 2 + ((std::size_t{written[at + 2]} << 8) | written[at + 3]);
            if (at + 4 > written.size()) return {};
            const std::size_t scanHeader = 2 + ((std::size_t{written[at + 2]} << 8) | written[at + 3]);
            ns::Data out(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(std::min(written.size(), at + scanHeader)));
            out.insert(out.end(), {0xFF, 0xD9});
            return out;
        }
        case PlantedFault::WrittenMetadataDropped:
            if (cg::codec::looksLikePNG(written))
                return pngWithout(written, [](const std::string& type) {
                    return type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf";
                });
            return jpegWithout(written, [](std::uint8_t code, const std::uint8_t*, std::size_t) {
                return (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
            });
        case PlantedFault::WrittenOrientationPut: {
            if (!cg::codec::looksLikeJPEG(written) || !sent.changes || !sent.changes->userComment) return {};
            const ns::Data exif = exifSegmentWithOrientation(6, std::string("ASCII\0\0\0", 8) + *sent.changes->userComment);
            ns::Data rest = jpegWithout(written, [](std::uint8_t code, const std::uint8_t* body, std::size_t length) {
                return code == 0xE1 && length >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0;
            });
            if (exif.empty() || rest.size() < 2) return {};
            rest.insert(rest.begin() + 2, exif.begin(), exif.end());
            return rest;
        }
        case PlantedFault::WrittenAfterAnother: {
            ns::Data out = otherPictureLike(written, 7, 5, SentForLie{});
            out.insert(out.end(), written.begin(), written.end());
            return out;
        }
        case PlantedFault::WrittenChangesDropped: return sent.picture;
        case PlantedFault::WrittenSwollen: {
            // Comment segments after the start of the picture (a JPEG) or text chunks before its
            // end (a PNG), 960 KiB in all: the picture still reads as it was.
            ns::Data swollen;
            const std::size_t segment = 60000;
            if (cg::codec::looksLikeJPEG(written)) {
                swollen.assign(written.begin(), written.begin() + 2);
                for (int k = 0; k < 16; ++k) {
                    const std::size_t length = segment + 2;
                    swollen.insert(swollen.end(), {0xff, 0xfe, static_cast<std::uint8_t>(length >> 8),
                                                   static_cast<std::uint8_t>(length & 0xff)});
                    swollen.insert(swollen.end(), segment, 'c');
                }
                swollen.insert(swollen.end(), written.begin() + 2, written.end());
            } else if (written.size() > 12) {
                swollen.assign(written.begin(), written.end() - 12);
                for (int k = 0; k < 16; ++k) {
                    swollen.insert(swollen.end(), {static_cast<std::uint8_t>(segment >> 24),
                                                   static_cast<std::uint8_t>(segment >> 16),
                                                   static_cast<std::uint8_t>(segment >> 8),
                                                   static_cast<std::uint8_t>(segment & 0xff), 't', 'E', 'X', 't'});
                    swollen.insert(swollen.end(), segment, 'c');
                    swollen.insert(swollen.end(), 4, 0);  // a CRC the client does not read
                }
                swollen.insert(swollen.end(), written.end() - 12, written.end());
            }
            return swollen;
        }
        default: return {};
    }
}

// The metadata fields of the picture (MetadataFields.h) as the answer carries them; empty when the
// picture has none the library reads or they pass the answer's bound.
ns::Data metadataFieldsOf(const ns::Data& bytes) {
    const auto fields = cg::metafields::readFields(&cc_metadata_read_keys, bytes);
    if (!fields) return {};
    ns::Data encoded = cg::metafields::encodeFields(*fields);
    if (encoded.size() > cg::picdecode::kMaxMetadataAnswerBytes) return {};
    return encoded;
}

// The picture of a metadata write (the request's bytes without the changes at their end) with the
// changes written into it; empty when the changes do not read, the picture is refused or what was
// written passes the answer's bound.
ns::Data writtenPictureOf(const DecodeRequest& request, ns::Data& bytes) {
    const std::size_t pictureBytes = bytes.size() - request.changesBytes;
    const auto changes = cg::metafields::decodeChanges(bytes.data() + pictureBytes, request.changesBytes);
    if (!changes) return {};
    bytes.resize(pictureBytes);
    picturesStayHere = true;
    auto written = cg::picdecode::rewriteMetadataHere(&cc_metadata_write, bytes, *changes,
                                                      cg::codec::DecodeLimits{request.maxSide, request.maxPixels});
    picturesStayHere = false;
    if (!written || written->size() > cg::picdecode::writtenPictureBound(request)) return {};
    return std::move(*written);
}

// The answer to `request`: Decoded with the picture in `picture`, or the metadata fields or the
// written picture in `payload`, or a size; what carries the pixels or payload is chosen after
// (answerBodyFor).
DecodeAnswer decodeAnswerFor(const DecodeRequest& request, ns::Data& bytes, std::shared_ptr<cg::Bitmap>& picture,
                             ns::Data& payload) {
    DecodeAnswer answer;
    answer.requestId = request.requestId;
    const cg::codec::DecodeLimits limits{request.maxSide, request.maxPixels};
    cg::picdecode::DecodedBitmap decoded;
    switch (request.operation) {
        case Operation::Image: decoded = cg::picdecode::decodeImageHere(bytes, limits); break;
        case Operation::Thumbnail: decoded = cg::picdecode::decodeThumbnailHere(bytes, request.side, limits); break;
        case Operation::LibraryPicture: {
            const cg::Size target{request.targetWidth > 0 ? static_cast<double>(request.targetWidth) : -1.0,
                                  request.targetHeight > 0 ? static_cast<double>(request.targetHeight) : -1.0};
            auto picture = photos::decodePictureHere(bytes, target, request.fill != 0,
                                                     ui::ImageDecodeLimits{request.maxSide, request.maxPixels});
            decoded.bitmap = std::move(picture.bitmap);
            decoded.exifOrientation = picture.exifOrientation;
            break;
        }
        case Operation::LibraryPictureSize: {
            const auto size = photos::heifPictureSizeHere(bytes);
            if (size && size->width >= 1 && size->height >= 1 && size->width <= 2147483647.0 &&
                size->height <= 2147483647.0) {
                answer.status = AnswerStatus::Decoded;
                answer.width = static_cast<std::int32_t>(size->width);
                answer.height = static_cast<std::int32_t>(size->height);
            }
            return answer;
        }
        case Operation::PictureSize: {
            const auto size = cg::codec::pictureHeaderSize(bytes);
            if (size && size->width <= 2147483647u && size->height <= 2147483647u) {
                answer.status = AnswerStatus::Decoded;
                answer.width = static_cast<std::int32_t>(size->width);
                answer.height = static_cast<std::int32_t>(size->height);
            }
            return answer;
        }
        case Operation::Metadata:
        case Operation::WriteMetadata: {
            payload = request.operation == Operation::Metadata ? metadataFieldsOf(bytes) : writtenPictureOf(request, bytes);
            if (!payload.empty()) {
                answer.status = AnswerStatus::Decoded;
                answer.payloadBytes = static_cast<std::uint32_t>(payload.size());
            }
            return answer;
        }
    }
    if (!decoded.bitmap || decoded.bitmap->format() == cg::PixelFormat::Alpha8) return answer;
    // Upright here, so that the client holds the picture once; the stored one goes at once.
    if (decoded.exifOrientation != 1) {
        auto turned = cg::Bitmap::turnedUpright(*decoded.bitmap, decoded.exifOrientation);
        decoded.bitmap.reset();
        if (!turned) return answer;
        decoded.bitmap = std::move(turned);
        decoded.exifOrientation = 1;
    }
    answer.format = static_cast<std::uint32_t>(decoded.bitmap->format());
    answer.width = decoded.bitmap->width();
    answer.height = decoded.bitmap->height();
    answer.stride = decoded.bitmap->stride();
    answer.exifOrientation = 1;
    answer.status = AnswerStatus::Decoded;
    picture = std::move(decoded.bitmap);
    return answer;
}

// What carries a decoded answer's pixels or payload: the message when they fit the socket's
// `inlineBytes`, else a sealed memfd (the picture's own when it was made in one). The answer
// becomes a refusal when no memfd can be made.
AnswerBody answerBodyFor(DecodeAnswer& answer, cg::Bitmap* picture, const ns::Data& payload, std::size_t inlineBytes) {
    AnswerBody body;
    if (answer.status != AnswerStatus::Decoded || (picture == nullptr && payload.empty())) return body;
    const std::uint8_t* data = picture != nullptr ? picture->data() : payload.data();
    const std::size_t size = picture != nullptr ? static_cast<std::size_t>(picture->stride()) *
                                                      static_cast<std::size_t>(picture->height())
                                                : payload.size();
    if (size <= inlineBytes) {
        body.inlineData = data;
        body.inlineBytes = size;
        return body;
    }
    if (picture != nullptr) {
        body.fd = pixelMemfdOf(*picture);
        if (body.fd < 0) body.fd = sealedPixels(*picture);
    } else {
        body.fd = cg::picdecode::sealedMemfd("cc-picture-metadata", payload.data(), payload.size());
    }
    if (body.fd < 0) answer.status = AnswerStatus::NotDecoded;
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    unsigned long long memoryBytes = 0, parent = 0;
    const bool testFaults = argc == 5 && std::strcmp(argv[4], "--test-faults") == 0;
    if ((argc != 4 && !testFaults) || std::strcmp(argv[1], "--serve") != 0 || !readNumber(argv[2], memoryBytes) ||
        !readNumber(argv[3], parent)) {
        std::fputs("usage: cloud-client-picdecode --serve MEMORY_BYTES PARENT_PID [--test-faults]\n", stderr);
        return 2;
    }
    // The client that started this process may have ended before the signal above was set.
    if (static_cast<unsigned long long>(::getppid()) != parent) return 3;
    // The limits hold from here on, before anything is read.
    const rlimit memory{memoryBytes, memoryBytes};
    if (::setrlimit(RLIMIT_AS, &memory) != 0) return 2;
    // The limits' signals end the process whatever the starting thread blocked or ignored.
    std::signal(SIGALRM, SIG_DFL);
    std::signal(SIGXCPU, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // One heap for the libraries' threads (the HEVC decoder starts several): each further arena
    // would reserve 64 MiB of the address space the limit counts.
    ::mallopt(M_ARENA_MAX, 1);
    // Blocks below kHeapKeptBytes come from the heap and stay there between pictures: a grid's
    // thumbnails take the same few hundred kilobytes (the file's bytes, the decoder's buffers, the
    // small picture) for every picture, and given back and taken again each time they cost a page
    // fault a page, about a tenth of a small thumbnail's time. Larger blocks are mapped on their
    // own and go back to the system when freed.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapKeptBytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapKeptBytes));
    cg::Bitmap::setPixelMemorySource(kMemfdPictureBytes, memfdPixels);
    struct stat socketStatus {};
    if (::fstat(kSocket, &socketStatus) != 0 || !S_ISSOCK(socketStatus.st_mode)) return 2;
    // The client widened the socket's buffer for answers of a small picture's pixels.
    const std::size_t inlineBytes = cg::picdecode::inlineBytesOf(kSocket);

    for (;;) {
        DecodeRequest request;
        ns::Data bytes;
        int bytesFd = -1;
        bool closed = false;
        if (!receiveRequest(request, bytes, bytesFd, closed)) return closed ? 0 : 2;
        limitThisPicture(request.cpuSeconds);
        if (bytesFd >= 0) {
            const bool read = readBytes(bytesFd, request.byteCount, bytes);
            ::close(bytesFd);
            if (!read) return 2;
        }
        if (testFaults) plant(request.fault);
        SentForLie sentForLie;
        if (testFaults && request.operation == Operation::WriteMetadata && request.fault != PlantedFault::None &&
            request.changesBytes < bytes.size()) {
            const std::size_t pictureBytes = bytes.size() - request.changesBytes;
            sentForLie.picture.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pictureBytes));
            sentForLie.changes = cg::metafields::decodeChanges(bytes.data() + pictureBytes, request.changesBytes);
        }
        DecodeAnswer answer;
        std::shared_ptr<cg::Bitmap> picture;
        ns::Data payload;
        try {
            answer = decodeAnswerFor(request, bytes, picture, payload);
        } catch (...) {
            return 4;
        }
        bytes = ns::Data();
        if (testFaults && request.operation == Operation::WriteMetadata && answer.status == AnswerStatus::Decoded) {
            ns::Data lie = writtenLie(request.fault, payload, sentForLie);
            if (!lie.empty() && lie.size() <= cg::picdecode::writtenPictureBound(request)) {
                payload = std::move(lie);
                answer.payloadBytes = static_cast<std::uint32_t>(payload.size());
            }
        }
        AnswerBody body = answerBodyFor(answer, picture.get(), payload, inlineBytes);
        if (testFaults && request.fault == PlantedFault::StaleAnswer) {
            // An answer to an earlier request before this one's.
            DecodeAnswer stale = answer;
            stale.requestId = request.requestId - 1;
            stale.status = AnswerStatus::NotDecoded;
            stale.payloadBytes = 0;
            sendAnswer(stale, AnswerBody{});
        }
        if (testFaults && request.fault == PlantedFault::Nonsense) {
            answer.status = AnswerStatus::Decoded;
            answer.width = 1 << 30;
            answer.height = 7;
        }
        if (testFaults && request.fault == PlantedFault::UnsealedPixels && picture &&
            answer.status == AnswerStatus::Decoded) {
            // The same pixels in a memfd that may still shrink under the client's mapping.
            const int loose = ::memfd_create("cc-picture-pixels", MFD_CLOEXEC);
            const std::size_t size =
                static_cast<std::size_t>(picture->stride()) * static_cast<std::size_t>(picture->height());
            if (loose >= 0 && ::write(loose, picture->data(), size) == static_cast<ssize_t>(size)) {
                if (body.fd >= 0) ::close(body.fd);
                body = AnswerBody{nullptr, 0, loose};
            } else if (loose >= 0) {
                ::close(loose);
            }
        }
        if (testFaults && request.fault == PlantedFault::ShortInlinePixels && picture && body.inlineBytes > 0) {
            // The answer's size as decoded, its pixels in the message a row short.
            body.inlineBytes -= std::min(body.inlineBytes, static_cast<std::size_t>(picture->stride()));
        }
        bool sent = sendAnswer(answer, body);
        if (!sent && body.inlineBytes > 0 && cg::picdecode::resendInMemfd(errno)) {
            // No room for the message: the pixels or fields go in a memfd after all.
            body = answerBodyFor(answer, picture.get(), payload, 0);
            sent = sendAnswer(answer, body);
        }
        if (body.fd >= 0) ::close(body.fd);
        picture.reset();
        if (!sent) return 0;
        ::alarm(0);
        // What a large picture left in the heap goes back to the system before the helper waits
        // for the next; what a small one used stays for the next.
        if (::mallinfo2().fordblks > kHeapKeptBytes) ::malloc_trim(0);
    }
}
