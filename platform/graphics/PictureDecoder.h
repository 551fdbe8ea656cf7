#pragma once
// cg::PictureDecoder: every picture from outside (server pictures and thumbnails, photo-library
// pictures, picked files, contact card images, chat and net-print pictures) is decoded by a helper
// program of ours, cloud-client-picdecode, in a process of its own under an address-space limit,
// a processor-time limit per picture and a wall-clock limit, so that a picture that gets past the
// checks in front of the decoding libraries costs a helper, not the client. The checks stay in
// the client (ImageCodec.cpp, PixbufCodec.cpp, LibraryPicture.cpp): they refuse most hostile
// files at once without a helper's time.
//
// Design. Helpers are long-lived and reused across pictures: a pool of at most kMostHelpers, one
// per decode under way (a caller takes an idle helper, starts one when none is idle, and waits
// when kMostHelpers are busy). The helpers' memory is bounded together: each helper's address
// space is limited to its class's share (kThumbnailMemoryBytes for a thumbnail, a size or
// metadata, kMemoryBytes for a whole picture or a metadata write), and the shares of the helpers
// alive never add up past kHelpersMemoryBytes: a caller whose helper does not fit ends idle
// helpers of the other class, or waits. The queue serves what fits: the first caller is served
// first, and a later caller of another class goes ahead of it only while the first waits for
// helpers of its own class to finish, when its helper fits beside those at work and leaves room
// for the first once they are done (a thumbnail beside the whole picture at work, not behind the
// whole pictures that wait for it; thumbnails that keep coming never hold back a whole picture).
// Each caller waits at most its class's wait bound (kThumbnailWaitSeconds, kPictureWaitSeconds):
// past it the picture is refused as busy, as any picture the decoder refuses. A caller on a thread
// of the global dispatch queue leaves the pool's count while it waits (ns::dispatch::
// OffPoolWait), so that waiting callers never hold back the pool's other blocks. A request whose
// asker no longer wants it (WantedWhile) is dropped before it reaches a helper. An idle helper
// found ended, stopped or with something to say when taken is replaced before the request goes
// to it; a helper killed from outside after it was taken (its end a SIGKILL it did not get from
// the client) has the request sent once more to a fresh helper before the picture is refused (one
// retry).
//
// Ready helpers. A helper the client ends after its answer for what it read (the one that wrote a
// picture's metadata, the fresh ones that read the fields back) has another of its class started
// in its place, on the launcher's thread without anyone waiting for it, when none of its class is
// ready or being started, no caller waits and a slot and its share are free without ending any
// helper: it counts in kMostHelpers and in kHelpersMemoryBytes as any helper alive, waits idle,
// and has read nothing until it is taken. A request for a fresh helper (one that has read nothing
// else) takes a ready one, else has one started for it; any other request takes a ready helper as
// it takes an idle one, and from then on it is no longer fresh. endIdleHelpers ends the ready ones
// too, and a ready one whose start was under way then. So the next comment's Save finds its writer
// and its checks' readers started, and a helper's start (the loader mapping its libraries, about
// 9 ms) is off the Save's way. For each picture the client
//   - sends the bytes in the request's message when they fit it (a small picture), else writes
//     them into a sealed memfd and hands it over the helper's socket (SCM_RIGHTS),
//   - measures the helper's processor time (utime + stime of /proc/<pid>/stat, from the request
//     on) and the wall time while it waits, and kills the helper (SIGKILL) past either limit,
//   - takes the answer's pixels from its message (a small picture: received straight into the
//     bitmap's memory) or from the sealed memfd the helper sends back, mapped privately: the
//     bitmap is made over the mapping, without a copy.
// The helper sets its address-space limit (soft and hard) before it reads anything, and a
// processor-time soft limit of its own for each picture as a backstop (SIGXCPU). A helper that
// passed a limit, crashed, or answered anything that does not fit the request (see
// PictureDecodeProtocol.h, among them an answer naming another request) is ended and the picture refused exactly as a picture its check refuses
// (no bitmap); the next picture gets a fresh helper.
//
// A helper dies with the client: PR_SET_PDEATHSIG(SIGKILL) in the helper, which also checks that
// its parent is still the process that started it. The signal follows the thread that started the
// helper, so helpers are started by one thread of the pool's that lives as long as the process.
//
// The helper is found beside the executable, or where CC_PICTURE_DECODER says (programs that do
// not live beside it). When it cannot be started no picture is decoded (said once on stderr and to
// the person, as for the PDF checker).
//
// Threads: decode() may be called from any thread and waits for its helper on the thread that
// asked, without turning that thread's run loop: no screen code runs inside a decode, so decodes
// never nest. Screens therefore ask for their pictures off the main thread (a worker, then the
// main thread again with the picture) and draw them when they come, their placeholder meanwhile;
// a decode asked on the main thread would hold the window for as long as its helper works (a
// debug build says so once on stderr).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureDecodeProtocol.h"

namespace cg {

class PictureDecoder {
public:
    // The address space a whole picture's helper may take: the largest picture the decoders take
    // (100 megapixels, 400 MB as a bitmap, twice while it is turned upright) with the libraries'
    // working room (a progressive JPEG's coefficients, the HEIF library's planes) and the
    // program's own mappings.
    static constexpr std::uint64_t kMemoryBytes = 960ull << 20;
    // A thumbnail's, a size's or a metadata read's helper: a 16-megapixel picture (64 MB as a
    // bitmap) with the libraries' working room.
    static constexpr std::uint64_t kThumbnailMemoryBytes = 320ull << 20;
    // All helpers together: one whole picture's helper and one of the others (so that the viewer's
    // picture and a grid's thumbnails do not end each other's helpers), or four of the others.
    // With the client's own share this keeps the client and its helpers within 2 GiB.
    static constexpr std::uint64_t kHelpersMemoryBytes = 1280ull << 20;
    // Processor and wall time per picture: a thumbnail (a picture decoded within 16 megapixels,
    // or a header's size) and a whole picture. An ordinary photo takes a fraction of a second.
    static constexpr double kThumbnailCpuSeconds = 5;
    static constexpr double kThumbnailWallSeconds = 20;
    static constexpr double kPictureCpuSeconds = 20;
    static constexpr double kPictureWallSeconds = 60;
    // The longest a caller waits for a helper (for the helpers at work before it): a grid's
    // thumbnail as long as its own wall limit and a half; a whole picture twice its own (several
    // screens may ask whole pictures at once).
    static constexpr double kThumbnailWaitSeconds = 30;
    static constexpr double kPictureWaitSeconds = 120;
    static constexpr std::uint64_t kThumbnailPixels = 4096ull * 4096ull;
    static constexpr int kMostHelpers = 4;

    struct Decoded {
        std::shared_ptr<Bitmap> bitmap;  // nullptr for a size
        int exifOrientation = 1;  // as stored; the bitmap is upright
        int width = 0;
        int height = 0;
        std::optional<ns::Data> payload;  // a metadata answer's bytes (MetadataFields.h), a written picture
    };
    // The picture `bytes` decoded by a helper as `request` asks (its byteCount, fault and
    // cpuSeconds are filled here); nullopt when refused: it does not decode or lies beyond the
    // limits asked for, the helper passed a limit, crashed or answered nonsense, or no helper
    // can be started.
    static std::optional<Decoded> decode(picdecode::DecodeRequest request, const ns::Data& bytes);
    // The metadata fields of the picture `bytes` (MetadataFields.h's answer, not yet read), read by
    // a helper under a thumbnail's limits; nullopt as decode() refuses.
    static std::optional<ns::Data> readMetadata(const ns::Data& bytes);
    // The picture `bytes` with the metadata changes `changes` (MetadataFields.h's encodeChanges)
    // written by a helper under a whole picture's limits, the picture decoding within maxSide /
    // maxPixels before and after (PictureDecodeWork.h's rewriteMetadataHere); nullopt as decode()
    // refuses. The helper that wrote is ended with its answer, and the answer is checked before it
    // is handed back, since a helper a hostile picture took over answers what it likes: refused
    // (said on stderr, counted as Ends::lied) unless it is of the kind of `bytes`, no larger than
    // `bytes` with the changes twice over and kWrittenMetadataRoomBytes, its picture parts
    // (PictureSegments.h: a JPEG's tables, frame and scans, a PNG's IHDR, PLTE, IDAT ...) those of
    // `bytes` byte for byte, and its metadata fields, read in a fresh helper, those of `bytes` (read
    // in another fresh helper, on a thread of its own while the write runs) with the changes made:
    // the comment as sent, no other field changed. Each of the three helpers is ended with its
    // answer, and a ready one takes its place (see the design above).
    [[nodiscard]] static std::optional<ns::Data> writeMetadata(const ns::Data& bytes, const ns::Data& changes,
                                                               std::uint32_t maxSide, std::uint64_t maxPixels);
    // The room a written picture may take past its picture and changes: the metadata block a JPEG's
    // segment holds, rewritten.
    static constexpr std::uint64_t kWrittenMetadataRoomBytes = 64u << 10;

    // While one lives, the requests its thread makes are dropped before they reach a helper (and
    // refused) once `wanted` answers false: a viewer closed, a load replaced by another. `wanted`
    // is called on the thread that asked, while it waits, so it reads only thread-safe state.
    class WantedWhile {
    public:
        explicit WantedWhile(std::function<bool()> wanted);
        ~WantedWhile();
        WantedWhile(const WantedWhile&) = delete;
        WantedWhile& operator=(const WantedWhile&) = delete;

    private:
        std::function<bool()> outer_;
    };

    // Whether pictures are decoded in this process instead (the fuzz build, which fuzzes the
    // libraries themselves; the benchmarks' reference). Callers then call the decodes of
    // PictureDecodeWork.h and LibraryPicture.h themselves.
    static bool inProcess();
    static void setInProcess(bool inProcess);

    // $CC_PICTURE_DECODER when set, else the first of kDecoderPlaces (relative to the running
    // executable's folder) that exists, else the place beside the executable.
    static std::string decoderPath();
    static inline const std::vector<std::string> kDecoderPlaces{
        "cloud-client-picdecode", "../lib/cloud-client/cloud-client-picdecode",
        "../libexec/cloud-client/cloud-client-picdecode", "../app/cloud-client-picdecode",
        "../../app/cloud-client-picdecode"};

    // The helpers alive now (idle or at work).
    static std::vector<int> helperProcessIds();
    // Ends the idle helpers (a memory warning; tests). Helpers at work finish their picture.
    static void endIdleHelpers();

    // ---- tests
    struct Limits {
        std::uint64_t memoryBytes = kMemoryBytes;
        std::uint64_t thumbnailMemoryBytes = kThumbnailMemoryBytes;  // at most memoryBytes is used
        std::uint64_t helpersMemoryBytes = kHelpersMemoryBytes;
        double thumbnailCpuSeconds = kThumbnailCpuSeconds;
        double thumbnailWallSeconds = kThumbnailWallSeconds;
        double pictureCpuSeconds = kPictureCpuSeconds;
        double pictureWallSeconds = kPictureWallSeconds;
        double thumbnailWaitSeconds = kThumbnailWaitSeconds;
        double pictureWaitSeconds = kPictureWaitSeconds;
    };
    // Other limits (nullopt: the ones above) and whether helpers honour planted faults; helpers
    // started before are ended when idle.
    static void setForTesting(std::optional<Limits> limits, bool plantedFaults);
    // The fault the next request made on this thread carries (one request).
    static void plantFaultForTesting(picdecode::PlantedFault fault);
    // The fault the next metadata write carries, asked on whichever thread (one write).
    static void plantWriteFaultForTesting(picdecode::PlantedFault fault);
    // The fault every metadata read carries while it is set (None: none), from whichever thread,
    // when it reaches its helper (a read that waited for one meanwhile carries the fault of then).
    static void plantMetadataReadFaultForTesting(picdecode::PlantedFault fault);
    // How helpers ended since the start: killed past a limit, crashed (or ended by themselves
    // while at work), answered nonsense; killed from outside after they were taken (the request
    // then went to a fresh helper); and the requests refused because no helper was free within the
    // wait bound, or dropped because their asker no longer wanted them; the metadata writes whose
    // answer was refused as a lie.
    struct Ends {
        int cpu = 0;
        int wall = 0;
        int crashed = 0;
        int nonsense = 0;
        int started = 0;
        int killed = 0;
        int busy = 0;
        int dropped = 0;
        int lied = 0;
    };
    static Ends endsForTesting();
    // The helper that answered the last metadata write (0: none yet).
    static int lastWriterProcessIdForTesting();
    // The ready helpers now (idle, sent nothing yet), and whether one is being started; how many
    // were started since the start (Ends::started counts the starts a request waited for).
    static std::vector<int> readyHelperProcessIdsForTesting();
    static bool readyHelperStartingForTesting();
    static int readyHelpersStartedForTesting();
    // How the pictures' bytes and the answers' pixels or fields went since the start: in the
    // message itself or in a memfd beside it.
    struct Carried {
        int requestsInline = 0;
        int requestsInMemfd = 0;
        int answersInline = 0;
        int answersInMemfd = 0;
    };
    static Carried carriedForTesting();
    // The callers waiting for a helper.
    static int waitingForTesting();
    // Called on a waiting caller's thread each time its wait for a helper wakes, without the pool's
    // lock, before it looks at the pool again: a test holds one waiter there while the others look.
    static void setWokenWaiterHookForTesting(std::function<void()> hook);
};

}  // namespace cg
