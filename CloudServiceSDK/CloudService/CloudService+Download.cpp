// The download command (kind 8) of the engine: the GET cache around the chunk loop.
//
// get() looks the server path up in the GET cache (historyBuffer) and gives the entry's date to
// the command as its validator, runs the chunk loop into memory or into the local file, and
// afterwards stores the fresh copy in the cache (result 1) or serves the cached copy (result 6,
// "not modified"). The chunk loop fetches the resource with the adaptor's ranged GET in pieces of
// the configuration's maxDownloadSize; a file download writes each piece to the file (kept open
// for the whole download) as it comes, so it holds one piece in memory whatever the file's size.
// A download of known size asks for the next piece while it waits for the current one, and once
// the first piece is in the file, the later ones are written into it by their transfers as they
// come off the connection (each at its place), without passing through memory. Pieces that do
// come in memory land in two reused buffers. Each answer is checked against its range: another
// range ends the read keeping nothing of it; the whole resource in place of a range is the read's
// last answer (taken into memory in place of what came before, refused for a file past its first
// piece); a read into memory keeps kMaxMemoryDownloadBytes at most over all its ranges. With the option kStoreWhenWhole (the offline
// copies) the file has no name until the download is whole at its listed size.
//
// Cache files: each entry has its archived command (temporary store, category "cmd") and, for a
// file download, the body file (category "CacheFile"). Refreshing an entry deletes the files of
// the copy it replaces; a page image of a PDF has a fixed body name, which a fresh image replaces.
// An entry that can no longer serve its copy (command file unreadable, body file gone) answers 18
// and leaves the cache, so that the next download fetches the resource again.

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/FileReplace.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpRequest.h"

namespace {

namespace R = CloudServiceResult;
namespace K = CommandOptionKey;

using Command = CloudService::Command;
using Text = CloudService::Text;

// Piece size when the configuration has none.
constexpr std::uint64_t kDefaultChunkSize = 1048576;
// Requests of one download that may fail, in all.
constexpr int kAttemptBudget = 10;
// Pause before a failed piece is asked for again (not on the main thread).
constexpr double kRetryPauseSeconds = 15;

constexpr const char* kNotificationPdfPageCount = "NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT";
constexpr std::string_view kPageNumberMarker = "?pageno=";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string optionText(const std::shared_ptr<CommandParameter::OptionDictionary>& options, const char* key) {
    if (!options) return {};
    auto it = options->find(key);
    return it == options->end() ? std::string() : it->second;
}

bool optionIsOn(const std::shared_ptr<CommandParameter::OptionDictionary>& options, const char* key) {
    return options && options->count(key) != 0 && options->at(key) == K::kFlagOn;
}

// The output parameter of the command, made when missing.
std::shared_ptr<CommandParameter> outputOf(const Command& command) {
    auto output = command->outputParameter();
    if (!output) {
        output = std::make_shared<CommandParameter>();
        command->setOutputParameter(output);
    }
    return output;
}

// The output's buffer, made when missing.
std::shared_ptr<ns::Data> outputBuffer(const Command& command) {
    auto output = outputOf(command);
    auto data = output->memoryData();
    if (!data) {
        data = std::make_shared<ns::Data>();
        output->setMemoryData(data);
    }
    return data;
}

void setOutputOption(const Command& command, const char* key, const std::string& value) {
    auto output = outputOf(command);
    auto options = output->cmdOption();
    if (!options) {
        options = std::make_shared<CommandParameter::OptionDictionary>();
        output->setCmdOption(options);
    }
    (*options)[key] = value;
}

void append(ns::Data& to, const ns::Data& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Writes the buffers whole, in order, from byte `at` of the file on, with as few calls as the
// system allows.
bool writeAll(int fd, iovec* parts, int count, off_t at) {
    for (;;) {
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
        if (count == 0) return true;
        const ssize_t written = ::pwritev(fd, parts, count, at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        auto left = static_cast<std::size_t>(written);
        while (left > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (left > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
}

// The local file of a file download, open from its first piece to the end of the download. The
// first piece creates or truncates the file (and puts the filler of the offline copy format in
// front of it, in the same write, when asked), later pieces append. Writes are unbuffered: each
// piece is in the file when write() answers, as if the file had been closed after it. With
// `whenWhole` the bytes go into a file without a name (ns::PendingFile) that finish() names when
// the download is whole; the file at the path is untouched until then.
// Once the file is open, later pieces may be written into it by their transfers as they come
// (target()); each is counted here when it is whole and in turn (wroteInto()). A piece written
// ahead of one that then failed is cut off again when the file is closed: the file holds the
// whole pieces in order and nothing after them, as if each had been written by write().
class PieceWriter {
public:
    PieceWriter(std::string path, bool offLineCopy, bool whenWhole)
        : path_(std::move(path)), offLineCopy_(offLineCopy), whenWhole_(whenWhole) {}
    ~PieceWriter() { close(); }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    bool write(const ns::Data& piece) {
        ns::Data filler;
        if (fd_ < 0) {
            if (path_.empty() || opened_) return false;
            opened_ = true;
            if (whenWhole_) {
                // The folder is made when missing; looked for only then.
                ns::Error error;
                bool open = pending_.open(path_, PathLocalStore::kFileMode, &error);
                if (!open && error.code == ENOENT) {
                    ns::Error made;
                    open = ns::FileManager::createDirectory(ns::deletingLastPathComponent(path_), true,
                                                            PathLocalStore::kFolderMode, &made) &&
                           pending_.open(path_, PathLocalStore::kFileMode, &error);
                    if (!open && made.code != 0) error = made;
                }
                fd_ = open ? pending_.fd() : -1;
                if (!open) errno_ = static_cast<int>(error.code);
            } else {
                fd_ = PathLocalStore::openFileDescriptor(path_, false);
                if (fd_ < 0) errno_ = errno;
            }
            if (fd_ < 0) return false;
            if (offLineCopy_) filler = CloudServiceCommand::offLineHeaderFiller();
        }
        iovec parts[2] = {{filler.data(), filler.size()},
                          {const_cast<std::uint8_t*>(piece.data()), piece.size()}};
        if (!writeAll(fd_, parts, 2, static_cast<off_t>(written_))) {
            errno_ = errno;
            return false;
        }
        written_ += filler.size() + piece.size();
        return true;
    }
    // The errno of the local step that failed last (open, write, close, naming); 0 when none did.
    int failure() const { return errno_; }
    // Where the piece that starts at byte `at` of the download goes, once the file is open (fd
    // -1 before).
    StorageServiceAdaptor::PieceTarget target(std::uint64_t at) {
        if (fd_ < 0) return {};
        writtenInto_ = true;
        const std::uint64_t filler = offLineCopy_ ? CloudServiceCommand::kOffLineHeaderSize : 0;
        return {fd_, static_cast<std::int64_t>(filler + at)};
    }
    // The next piece in turn, `bytes` long, was written into the file by its transfer.
    void wroteInto(std::uint64_t bytes) { written_ += bytes; }
    // false when the file could not be completed. A file that waits to be whole is dropped.
    bool close() {
        if (whenWhole_) {
            pending_.discard();
            fd_ = -1;
            return true;
        }
        if (fd_ < 0) return true;
        bool ok = true;
        if (writtenInto_) {
            struct stat st {};
            ok = ::fstat(fd_, &st) == 0 &&
                 (static_cast<std::uint64_t>(st.st_size) <= written_ || ::ftruncate(fd_, static_cast<off_t>(written_)) == 0);
            if (!ok) errno_ = errno;
        }
        if (::close(fd_) != 0) {
            if (ok) errno_ = errno;
            ok = false;
        }
        fd_ = -1;
        return ok;
    }
    // A file that waits to be whole, after a download that ended well: named when `listed` bytes
    // came after the filler (kSuccess), else dropped (kServerError: not what the server listed;
    // 32 or 33: not named, CloudServiceResult::localWriteResult).
    std::int64_t finish(std::int64_t listed) {
        const std::uint64_t filler = offLineCopy_ ? CloudServiceCommand::kOffLineHeaderSize : 0;
        const bool whole = fd_ >= 0 && listed >= 0 && written_ == filler + static_cast<std::uint64_t>(listed);
        if (!whole) {
            close();
            return R::kServerError;
        }
        fd_ = -1;
        ns::Error error;
        if (pending_.commit(&error)) return R::kSuccess;
        errno_ = static_cast<int>(error.code);
        return R::localWriteResult(errno_);
    }

private:
    std::string path_;
    bool offLineCopy_;
    bool whenWhole_;
    bool opened_ = false;
    bool writtenInto_ = false;  // pieces were written by their transfers (target())
    int fd_ = -1;
    int errno_ = 0;
    std::uint64_t written_ = 0;
    ns::PendingFile pending_;
};

// The progress of a download that has the next piece under way while it waits for the current
// one: the bytes stored and the bytes come in of the two pieces under way, over the whole file.
// Each piece's request reports through a slot of its own (slot()); a piece asked for again starts
// from nothing, so only rises are passed on.
class PiecesProgress {
public:
    PiecesProgress(StorageServiceAdaptor::ProgressReceiver to, std::int64_t total)
        : shared_(std::make_shared<Shared>(std::move(to), static_cast<double>(total))),
          slots_{std::make_shared<Slot>(shared_, 0), std::make_shared<Slot>(shared_, 1)} {}

    // The receiver for the request of the piece that starts at byte `at`, in slot 0 or 1 (free).
    StorageServiceAdaptor::ProgressReceiver slot(int i, std::uint64_t at) {
        shared_->received[i].store(0);
        slots_[i]->at.store(static_cast<double>(at));
        return slots_[i];
    }
    // The piece of slot i is in the file: its bytes count as stored and the slot is free.
    void stored(int i, std::size_t bytes) {
        shared_->received[i].store(0);  // first: a report in between counts too little, never too much
        shared_->stored.store(shared_->stored.load() + static_cast<double>(bytes));
    }
    // The pieces under way were dropped.
    void dropped() {
        shared_->received[0].store(0);
        shared_->received[1].store(0);
    }

private:
    struct Shared {
        Shared(StorageServiceAdaptor::ProgressReceiver to, double total) : to(std::move(to)), total(total) {}
        void report() {
            const double value = (stored.load() + received[0].load() + received[1].load()) / total;
            const float progress = static_cast<float>(std::min(1.0, value));
            float seen = highest.load();
            do {
                if (progress <= seen) return;
            } while (!highest.compare_exchange_weak(seen, progress));
            if (auto receiver = to.lock()) receiver->setProgress(progress);
        }
        StorageServiceAdaptor::ProgressReceiver to;
        double total;
        std::atomic<double> stored{0};
        std::atomic<double> received[2] = {0.0, 0.0};
        std::atomic<float> highest{-1.0F};
    };
    // A request reports its bytes over the whole file from its piece's start.
    struct Slot final : ProgressDelegate {
        Slot(std::shared_ptr<Shared> shared, int index) : shared(std::move(shared)), index(index) {}
        void setProgress(float fraction) override {
            shared->received[index].store(std::max(0.0, fraction * shared->total - at.load()));
            shared->report();
        }
        std::shared_ptr<Shared> shared;
        int index;
        std::atomic<double> at{0};
    };

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Slot> slots_[2];
};

std::mutex& offLineCopyGuardLock() {
    static std::mutex lock;
    return lock;
}

CloudService::OffLineCopyGuard& offLineCopyGuard() {
    static CloudService::OffLineCopyGuard guard;
    return guard;
}

bool offLineCopyMayGoOn() {
    CloudService::OffLineCopyGuard guard;
    {
        std::lock_guard<std::mutex> lock(offLineCopyGuardLock());
        guard = offLineCopyGuard();
    }
    return !guard || guard();
}

bool isOffLineCopyTarget(const Text& localFileName) {
    if (!localFileName) return false;
    for (const char* marker : CloudServiceCommand::kOffLineContentMarkers) {
        if (localFileName->find(marker) != std::string::npos) return true;
    }
    return false;
}

// The fixed cache file of a page image: the document path without its "/PDF" or "/SHAREPDF"
// (or the option "SlideInfoUK"), "_p", and the page number counted from 0 (or the option
// "SlideNum"), with the extension of the local file. "" when the name would leave the cache
// folder.
std::string pageImageCacheFile(const std::string& remote, const Command& command,
                               const std::string& localFile) {
    auto options = command->inputParameter() ? command->inputParameter()->cmdOption() : nullptr;
    const std::size_t marker = remote.find(kPageNumberMarker);
    std::string base = remote.substr(0, marker);
    if (startsWith(base, "/SHAREPDF")) {
        base = base.substr(9);
    } else if (startsWith(base, "/PDF")) {
        base = base.substr(4);
    }
    if (options && options->count(K::kSlideInfoUK)) base = options->at(K::kSlideInfoUK);
    std::string page = std::to_string(ns::intValue(remote.substr(marker + kPageNumberMarker.size())) - 1);
    if (std::string slide = optionText(options, K::kSlideNum); !slide.empty()) page = slide;
    return PathLocalStore::pdf2JPGFileNameBasedOnInCacheFolder(base + "_p" + page,
                                                               ns::pathExtension(localFile));
}

std::uint64_t sizeOf(const std::string& path) {
    return ns::FileManager::fileSize(path).value_or(0);
}

// Deletes the files of a copy that an entry no longer names.
void deleteReplacedFiles(const Text& oldCommandFile, const Text& oldBodyFile, const CmdCache& entry) {
    auto stale = std::make_shared<CmdCache>();
    if (oldCommandFile && oldCommandFile != entry.fileName()) stale->setFileName(oldCommandFile);
    if (oldBodyFile && oldBodyFile != entry.attachFileName()) stale->setAttachFileName(oldBodyFile);
    stale->deleteFiles();
}

// The piece size of the adaptor's configuration.
std::uint64_t chunkSizeOf(const StorageServiceAdaptor& storage) {
    auto cfg = storage.config();
    const std::uint64_t size = cfg ? cfg->maxDownloadSize() : 0;
    return size == 0 ? kDefaultChunkSize : size;
}

// The request of the download's piece that starts at byte `at`, into buffer, under way.
// With a target (the file open), the piece is written into the file by its transfer.
std::unique_ptr<StorageServiceAdaptor::PendingGet> startPieceAt(StorageServiceAdaptor& storage, const Command& command,
                                                                std::uint64_t at,
                                                                const StorageServiceAdaptor::DataPtr& buffer,
                                                                const StorageServiceAdaptor::ProgressReceiver& receiver,
                                                                const StorageServiceAdaptor::PieceTarget& into = {}) {
    auto input = command->inputParameter();
    auto options = input ? input->cmdOption() : nullptr;
    const Text remote = input ? input->remoteFileName() : std::nullopt;
    const std::int64_t total = ns::integerValue(optionText(options, K::kTotalSize));
    if (into.fd >= 0) {
        return storage.startGetInto(into, remote, buffer, command->applicationType(), at, chunkSizeOf(storage),
                                    receiver, total, static_cast<std::int64_t>(at), options,
                                    command->lastExecuteTime());
    }
    return storage.startGet(remote, buffer, command->applicationType(), at, chunkSizeOf(storage), receiver, total,
                            static_cast<std::int64_t>(at), options, command->lastExecuteTime());
}

}  // namespace

// The first piece of a download into memory, asked for before the chunk loop runs (startGet).
struct CloudService::StartedPiece {
    std::unique_ptr<StorageServiceAdaptor::PendingGet> pending;
    std::shared_ptr<ns::Data> buffer = std::make_shared<ns::Data>();
};

namespace {

// One ranged GET after the other into memory or into the file, with the retry budget; see the top
// of the file. Runs only in the signed-in states and leaves the command untouched otherwise. A
// first piece started already (startGet, which began the server command) is the loop's first.
void runChunkLoop(CloudService& engine, const Command& command, bool toFile,
                  std::unique_ptr<CloudService::StartedPiece> first = nullptr) {
    const std::shared_ptr<StorageServiceAdaptor> storage = engine.storage();
    if (!storage || (!first && !engine.beginServerCommand())) return;

    auto input = command->inputParameter();
    const Text remote = input ? input->remoteFileName() : std::nullopt;
    const std::string remotePath = remote.value_or("");
    auto options = input ? input->cmdOption() : nullptr;
    const Text localFileName = input ? input->localFileName() : std::nullopt;
    const std::string localFile = toFile && input ? input->usableLocalFileName().value_or("") : std::string();
    const bool offLineCopy = toFile && isOffLineCopyTarget(localFileName);

    const std::uint64_t chunkSize = chunkSizeOf(*storage);
    const std::int64_t total = ns::integerValue(optionText(options, K::kTotalSize));
    const bool once = optionIsOn(options, K::kDownLoadOnce);
    const bool pdfPath = Path::isPdfPath(remote);
    const bool pageImage = pdfPath && remotePath.find(kPageNumberMarker) != std::string::npos;
    const StorageServiceAdaptor::ProgressReceiver receiver =
        std::static_pointer_cast<ProgressDelegate>(command);

    // Once a first piece has come as data, a file download of known size has the next piece's
    // request under way while it waits for and stores the current piece: the server's answer to
    // it fills the gap that each request's round trip and each write would otherwise leave on the
    // connection. The same ranges are asked for, in the same order; the pieces are written in
    // order. (The first piece goes alone: an answer such as "not modified" or an error ends most
    // downloads there.)
    bool askAhead = toFile && !once && !pageImage && total >= 1;
    bool pieceCame = false;
    std::optional<PiecesProgress> progress;
    if (askAhead) progress.emplace(receiver, total);
    const bool piecesIntoFile = askAhead;
    // Slots of the progress: `slot` for the current piece, the other one for the next.
    int slot = 0;
    const bool whenWhole = toFile && optionIsOn(options, K::kStoreWhenWhole);
    PieceWriter writer(localFile, offLineCopy, whenWhole);
    // Once the file is open (the first piece came as data and is in it), the pieces of a file of
    // known size are written into it by their transfers as they come, each at its place.
    auto startPiece = [&](std::uint64_t at, const StorageServiceAdaptor::DataPtr& buffer, int inSlot) {
        const StorageServiceAdaptor::PieceTarget into =
            piecesIntoFile ? writer.target(at) : StorageServiceAdaptor::PieceTarget{};
        // The loop waits for every piece it asks for: on a worker the pieces move on this thread
        // while it waits, with no hand-over to the network thread and back for each piece. The
        // main thread leaves them to the network thread: a thread that moves its own transfers
        // waits inside them, where the window's events and drawing are not served, so the window
        // would stand still for the whole download; waiting on its run loop, it keeps answering.
        const ns::net::CallingThreadRunsTransfers here(!ns::RunLoop::isMainThread());
        return startPieceAt(*storage, command, at, buffer, progress ? progress->slot(inSlot, at) : receiver, into);
    };

    std::uint64_t start = 0;
    // Two buffers, each reused from piece to piece: the adaptor fills them in place.
    auto piece = first ? first->buffer : std::make_shared<ns::Data>();
    auto nextPiece = std::make_shared<ns::Data>();
    std::unique_ptr<StorageServiceAdaptor::PendingGet> current = first ? std::move(first->pending) : nullptr;
    std::unique_ptr<StorageServiceAdaptor::PendingGet> next;
    bool currentAskedAhead = false;
    int attemptsLeft = kAttemptBudget;
    int piecesWritten = 0;
    std::int64_t result = R::kFailure;
    bool refusedAnswer = false;  // past the read's bounds: nothing of it is kept
    for (;;) {
        if (!current) {
            current = startPiece(start, piece, slot);
            currentAskedAhead = false;
        }
        if (!next && askAhead && pieceCame && start + chunkSize < static_cast<std::uint64_t>(total)) {
            next = startPiece(start + chunkSize, nextPiece, 1 - slot);
        }
        const bool twoUnderWay = currentAskedAhead || next;
        result = current->wait();
        const auto intoFile = static_cast<std::uint64_t>(std::max<std::int64_t>(0, current->bytesIntoFile()));
        const auto answerRange = current->answerRange();
        if (answerRange == StorageServiceAdaptor::PendingGet::AnswerRange::Other) {
            // Another range than the one asked for: the read ends here, never asked again.
            current.reset();
            result = R::kFailure;
            refusedAnswer = true;
            break;
        }
        const bool wholeAnswer = answerRange == StorageServiceAdaptor::PendingGet::AnswerRange::Whole;
        if (current->intoFileFailed()) {
            current.reset();
            // A failed write of the piece: the file's own failure as such (a full disk is not the
            // network), anything else (an answer longer than asked for) as a failed piece.
            if (!R::isLocalWriteResult(result)) result = R::kFailure;
            break;
        }
        current.reset();  // hands the piece back
        if (R::isFinalRequestResult(result)) break;
        if (result != R::kSuccess) {
            next.reset();  // asked again once this piece is in
            nextPiece->clear();
            piece->clear();
            if (progress) progress->dropped();
            if (twoUnderWay) {
                // A server may refuse a second request at a time: the piece is asked for again at
                // once and alone, and the rest of the file one piece at a time.
                askAhead = false;
                continue;
            }
            if (attemptsLeft <= 1) break;
            --attemptsLeft;
            // A wait with a cancel of its own ends its pause when cancelled, and asks no more.
            RequestCancel* cancel = RequestCancelScope::current();
            if (!ns::RunLoop::isMainThread()) {
                if (cancel) {
                    cancel->pause(kRetryPauseSeconds);
                } else {
                    ns::sleepFor(kRetryPauseSeconds);
                }
            }
            if (cancel && cancel->cancelled()) {
                result = R::kCancelled;
                break;
            }
            continue;
        }
        pieceCame = true;
        const std::uint64_t pieceSize = intoFile + piece->size();
        const bool shortPiece = pieceSize < chunkSize;
        if (!toFile) {
            // The whole resource in place of a later range replaces what the ranges before brought.
            ns::Data& output = *outputBuffer(command);
            if (wholeAnswer) output.clear();
            if (output.size() + piece->size() > CloudService::kMaxMemoryDownloadBytes) {
                result = R::kTooLarge;
                refusedAnswer = true;
                break;
            }
            append(output, *piece);
            if (pdfPath || once || shortPiece || wholeAnswer) break;
        } else {
            if (wholeAnswer && start > 0) {
                // The whole file in place of a later range: the pieces in the file are not its start.
                result = R::kFailure;
                break;
            }
            if (intoFile > 0) {
                writer.wroteInto(intoFile);
            } else if (!writer.write(*piece)) {
                result = writer.failure() != 0 ? R::localWriteResult(writer.failure()) : R::kFailure;
                break;
            }
            if (progress) progress->stored(slot, pieceSize);
            if (offLineCopy && ++piecesWritten % CloudService::kOffLineCopyGuardPieces == 0 &&
                !offLineCopyMayGoOn()) {
                result = R::kFailure;
                break;
            }
            if (shortPiece || once || pageImage || wholeAnswer) break;
        }
        start += chunkSize;
        piece->clear();
        std::swap(piece, nextPiece);
        slot = 1 - slot;
        current = std::move(next);
        currentAskedAhead = current != nullptr;
        if (toFile && total >= 1 && start >= static_cast<std::uint64_t>(total)) break;
    }
    // A piece asked for ahead of a download that ended is cancelled.
    current.reset();
    next.reset();
    // Nothing of a read into memory that was refused is kept.
    if (!toFile && refusedAnswer) outputBuffer(command)->clear();
    if (whenWhole && result == R::kSuccess) {
        result = writer.finish(total);
    } else if (!writer.close() && result == R::kSuccess) {
        result = R::localWriteResult(writer.failure());
    }

    engine.endServerCommand();
    command->setCommandErr(storage->storageDetailErr());
    command->setCommandRes(result);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// The download command

void CloudService::setOffLineCopyGuard(OffLineCopyGuard guard) {
    std::lock_guard<std::mutex> lock(offLineCopyGuardLock());
    offLineCopyGuard() = std::move(guard);
}

std::int64_t CloudService::downloadOffLineCopy(const std::string& localFile, const std::string& key,
                                               std::int64_t listedSize, const Text& timestamp, Command& stored) {
    auto command = CommandFactory::makeGetCommand(localFile, key, nullptr);
    command->setIsCanUseCache(false);
    command->setApplicationType(std::string("file"));
    auto options = std::make_shared<CommandParameter::OptionDictionary>();
    (*options)[K::kTotalSize] = std::to_string(listedSize);
    if (timestamp && !timestamp->empty()) (*options)[K::kTimestamp] = *timestamp;
    (*options)[K::kIsOfflineGet] = K::kFlagOn;
    (*options)[K::kStoreWhenWhole] = K::kFlagOn;
    command->inputParameter()->setCmdOption(options);
    doCommand(CloudServiceCommand::kExecuteModeSync, command);
    const std::int64_t result = command->commandRes();
    if (result != R::kSuccess) return result;
    // The copy is in place: its record follows (a record never names bytes that are not there),
    // the same record as before files waited for their names: the instruction is not kept. A copy
    // without its record does not count as held, so a record that cannot be written fails the
    // download as the copy's own write would have.
    options->erase(K::kStoreWhenWhole);
    ns::Error error;
    if (!command->write2FileFromOffLine(key, &error)) return R::localWriteResult(static_cast<int>(error.code));
    stored = command;
    return result;
}

void CloudService::get(const Command& command) {
    auto input = command->inputParameter();
    if (!input) {
        input = std::make_shared<CommandParameter>();
        command->setInputParameter(input);
    }
    const Text remote = input->remoteFileName();
    HistoryBuffer& cache = *historyBuffer_;

    std::shared_ptr<CmdCache> entry;
    if (cacheApplies(command)) {
        std::lock_guard<std::recursive_mutex> guard(cache.lock());
        entry = cache.searchByRemoteFileName(remote);
        if (entry) {
            command->setLastExecuteTime(entry->date());
            entry->setIsUsing(true);
        }
    }

    const bool toFile = !isEmptyString(input->localFileName());
    if (toFile) {
        getToFile(command);
    } else {
        getToMemory(command);
    }
    if (!cacheApplies(command)) return;

    const std::int64_t result = command->commandRes();
    if (result == R::kSuccess) {
        const Text oldCommandFile = entry ? entry->fileName() : std::nullopt;
        const Text oldBodyFile = entry ? entry->attachFileName() : std::nullopt;
        std::string bodyFile;
        if (toFile) {
            if (isPdfFirstPagePath(remote)) {
                if (Text count = getPDFFileCountUseCaChe(); !isEmptyString(count)) {
                    setOutputOption(command, K::kOutPageCount, *count);
                }
            }
            const std::string localFile = input->usableLocalFileName().value_or("");
            {
                std::lock_guard<std::recursive_mutex> guard(cache.lock());
                cache.clearBufferSize(sizeOf(localFile), entry);
            }
            const std::string commandFile = command->write2File(false);
            if (commandFile.empty()) {
                // No command file, no entry: the download stays at the local path, and an entry
                // that would now serve an older copy leaves the cache.
                if (entry) cache.removeCmdCacheAndAttachedFiles(entry);
                return;
            }
            bodyFile = isPdfPagePath(remote) ? pageImageCacheFile(*remote, command, localFile)
                                             : PathLocalStore::randomFileNameBasedOnInCacheFolder(localFile);
            if (!bodyFile.empty() && bodyFile != localFile) {
                // A fresh page image replaces the cached one of the same name.
                if (isPdfPagePath(remote)) PathLocalStore::deleteFile(bodyFile);
                if (!PathLocalStore::move(localFile, bodyFile)) bodyFile.clear();
            }
            if (bodyFile.empty()) {
                // The copy cannot be kept: the download stays at the local path and the entry,
                // which would now serve an older copy, leaves the cache.
                PathLocalStore::deleteFile(commandFile);
                if (entry) cache.removeCmdCacheAndAttachedFiles(entry);
                return;
            }
            setOutputOption(command, K::kOutLocalFileMoved, bodyFile);
            if (!entry) entry = std::make_shared<CmdCache>();
            entry->setSize(sizeOf(bodyFile) + sizeOf(commandFile));
            entry->setFileName(commandFile);
            entry->setAttachFileName(bodyFile);
        } else {
            auto data = outputOf(command)->memoryData();
            {
                std::lock_guard<std::recursive_mutex> guard(cache.lock());
                cache.clearBufferSize(data ? data->size() : 0, entry);
            }
            const std::string commandFile = command->write2File(false);
            if (commandFile.empty()) {
                if (entry) cache.removeCmdCacheAndAttachedFiles(entry);
                return;
            }
            if (!entry) entry = std::make_shared<CmdCache>();
            entry->setSize(sizeOf(commandFile));
            entry->setFileName(commandFile);
            entry->setAttachFileName(std::nullopt);
        }
        entry->setUrl(remote);
        entry->setDate(accessTime(command));
        {
            std::lock_guard<std::recursive_mutex> guard(cache.lock());
            cache.addCmdCache(entry);
        }
        deleteReplacedFiles(oldCommandFile, oldBodyFile, *entry);
        return;
    }

    if (result != R::kNotModified) return;

    std::shared_ptr<CloudServiceCommand> archived;
    if (entry) {
        if (Text file = entry->fileName()) archived = CloudServiceCommand::read2CmdOfCache(*file);
    }
    const Text body = entry ? entry->attachFileName() : std::nullopt;
    const bool bodyMissing = body && !PathLocalStore::fileExistsAtPath(*body);
    if (!archived || bodyMissing) {
        if (entry) cache.removeCmdCacheAndAttachedFiles(entry);
        command->setCommandRes(R::kCacheUnreadable);
        return;
    }
    auto archivedOutput = archived->outputParameter();
    auto archivedData = archivedOutput ? archivedOutput->memoryData() : nullptr;
    if (!toFile) {
        if (archivedData && !archivedData->empty()) {
            append(*outputBuffer(command), *archivedData);
        } else if (body) {
            if (auto bytes = ns::FileManager::readFile(*body)) append(*outputBuffer(command), *bytes);
        }
        command->setCommandRes(R::kSuccess);
        return;
    }
    if (archivedData && !archivedData->empty()) append(*outputBuffer(command), *archivedData);
    if (isPdfFirstPagePath(remote)) {
        if (auto options = archivedOutput ? archivedOutput->cmdOption() : nullptr) {
            ns::Value::Dictionary info;
            for (const auto& [key, value] : *options) info.emplace(key, ns::Value(value));
            ns::NotificationCenter::defaultCenter().post(kNotificationPdfPageCount, nullptr,
                                                         ns::Value(std::move(info)));
        }
    }
    if (body) {
        setOutputOption(command, K::kOutLocalFileMoved, *body);
    } else {
        const std::string localFile = input->usableLocalFileName().value_or("");
        ns::Error error;
        if (!ns::FileManager::writeFile(localFile, archivedData ? *archivedData : ns::Data(), true,
                                        PathLocalStore::kFileMode, &error)) {
            command->setCommandRes(R::localWriteResult(static_cast<int>(error.code)));
            return;
        }
    }
    entry->setIsUsing(false);
    command->setCommandRes(R::kSuccess);
}

bool CloudService::cacheApplies(const Command& command) const {
    auto cfg = storage_ ? storage_->config() : nullptr;
    return cfg && cfg->useCache() != 0 && command->isCanUseCache() && command->applicationType() == "file";
}

CloudService::StartedGet::StartedGet(std::shared_ptr<CloudService> engine, Command command)
    : engine_(std::move(engine)), command_(std::move(command)) {}

CloudService::StartedGet::~StartedGet() {
    if (finished_ || !first_) return;
    first_->pending.reset();  // cancels the request and waits for it to end
    engine_->endServerCommand();
}

void CloudService::StartedGet::finish() {
    if (finished_ || !command_) return;
    finished_ = true;
    if (!begun_) {
        engine_->doCommand(CloudServiceCommand::kExecuteModeSync, command_);
        return;
    }
    if (first_) runChunkLoop(*engine_, command_, false, std::move(first_));
    engine_->commandDidRun(command_);
}

std::unique_ptr<CloudService::StartedGet> CloudService::startGet(const Command& command) {
    std::unique_ptr<StartedGet> started(new StartedGet(shared_from_this(), command));
    if (!command) return started;
    command->setExecuteMode(CloudServiceCommand::kExecuteModeSync);
    auto input = command->inputParameter();
    // What doCommand and get() would do first, in the same order; a download they would not run
    // through the chunk loop into memory alone is run whole by finish().
    if (command->commandType() != CloudServiceCommand::kCommandGet || !input ||
        !isEmptyString(input->localFileName()) || cacheApplies(command) || !CurrentNetworkStatus::reachable())
        return started;
    startBatch();
    started->begun_ = true;
    if (!storage_ || !beginServerCommand()) return started;
    started->first_ = std::make_unique<StartedPiece>();
    started->first_->pending = startPieceAt(*storage_, command, 0, started->first_->buffer,
                                            std::static_pointer_cast<ProgressDelegate>(command));
    return started;
}

void CloudService::getToMemory(const Command& command) {
    runChunkLoop(*this, command, false);
}

void CloudService::getToFile(const Command& command) {
    runChunkLoop(*this, command, true);
}
