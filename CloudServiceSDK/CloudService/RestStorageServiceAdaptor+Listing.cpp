// Folder listings, access-control listings, chat-room lists and searches of the REST adaptor, and
// the two maps of special shared folders in the user defaults.

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CsvReader.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/ListingBlocks.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/SharedFolderIdMaps.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/xml/XmlAnswerBudget.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlLibrary.h"

namespace {

namespace R = CloudServiceResult;
using Text = std::optional<std::string>;

constexpr std::string_view kShareFolderRoot = "/SHAREFOLDER";
constexpr std::string_view kShareFileRoot = "/SHAREFILE";
constexpr const char* kFolderTypeText = "folder";
constexpr const char* kChatFolderName = ".CHAT.";
constexpr const char* kIsConfidentialKey = "isConfidential";
constexpr const char* kFlgKey = "flg";

bool networkReachable() {
    return CurrentNetworkStatus::reachable();
}

// The pause before another fetch of an offline listing off the main thread: three pauses, each
// after a reachability test, and a last test. False as soon as a test finds no network.
bool pauseBeforeRetry() {
    for (int i = 0; i < RestStorageServiceAdaptor::kOfflineRetryPauses; ++i) {
        if (!networkReachable()) return false;
        ns::sleepFor(RestStorageServiceAdaptor::kOfflineRetryPauseSeconds);
    }
    return networkReachable();
}

ns::Error listingError(std::int64_t code, const std::string& description) {
    return ns::Error{RestStorageServiceAdaptor::kXmlErrorDomain, code,
                     ns::Value::dictionary({{ns::kLocalizedDescriptionKey, description}})};
}

// A size read from the server: a negative number is no size.
std::uint64_t sizeValue(std::int64_t v) {
    return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

std::uint64_t fileTypeOf(std::string_view text) {
    return text == kFolderTypeText ? fileInformation::kFileTypeFolder : fileInformation::kFileTypeFile;
}

// The key of a server path in each id map (SharedFolderIdMaps).
// Below "/SHAREFOLDER": the rest, percent-decoded.
std::optional<std::string> aclMapKeyOf(const Text& path) {
    if (!path || !ns::hasPrefix(*path, kShareFolderRoot)) return std::nullopt;
    return ns::percentDecode(std::string_view(*path).substr(kShareFolderRoot.size()));
}

// Below "/SHAREFOLDER" the folder itself, below "/SHAREFILE" the folder holding the file.
std::optional<std::string> virtualMapKeyOf(const Text& path) {
    if (!path) return std::nullopt;
    std::string rest;
    if (ns::hasPrefix(*path, kShareFolderRoot)) {
        rest = path->substr(kShareFolderRoot.size());
    } else if (ns::hasPrefix(*path, kShareFileRoot)) {
        rest = ns::deletingLastPathComponent(std::string_view(*path).substr(kShareFileRoot.size()));
    } else {
        return std::nullopt;
    }
    return ns::percentDecode(rest);
}

// ------------------------------------------------------------------------------------------------
// The file an offline listing's answer comes into: a new file of the temporary folder, readable by
// the user alone, removed when this goes.

constexpr std::string_view kListingFilePrefix = "listing-";
constexpr std::size_t kListingFileRandomLength = 6;  // mkstemp's XXXXXX

class ListingBodyFile {
public:
    static std::optional<ListingBodyFile> make() {
        const std::string folder = ns::FileManager::temporaryDirectory();
        if (!ns::FileManager::fileExists(folder) && !ns::FileManager::createDirectory(folder, true, 0700))
            return std::nullopt;
        std::string path = folder + "/" + std::string(kListingFilePrefix) + "XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) return std::nullopt;
        ::close(fd);
        return ListingBodyFile(std::move(path));
    }
    ListingBodyFile(ListingBodyFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    ListingBodyFile& operator=(ListingBodyFile&&) = delete;
    ListingBodyFile(const ListingBodyFile&) = delete;
    ~ListingBodyFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    const std::string& path() const { return path_; }
    // Empties the file (the answer is appended to it).
    void clear() const {
        [[maybe_unused]] const int emptied = ::truncate(path_.c_str(), 0);
    }

private:
    explicit ListingBodyFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// ------------------------------------------------------------------------------------------------
// The children of a listing entry and the field each fills.

using FieldSetter = void (*)(fileInformation&, std::string_view);
using FieldText = std::optional<std::string> (*)(const fileInformation&);

struct EntryField {
    const char* name;
    FieldSetter apply;
    // For a text field: the record's text of it (apply replaces it); nullptr for the others.
    FieldText text = nullptr;
    // For a text field: its slot in the record's packed texts; kNoTextSlot for the others.
    std::uint8_t slot = kNoTextSlot;
    static constexpr std::uint8_t kNoTextSlot = 0xff;
};

using EntryFields = std::array<EntryField, 34>;

}  // namespace

// A child's text goes into the record's packed texts as its pieces come where it is the last text
// yet (the children of an entry come mostly in the order of the texts' slots), else once, at the
// child's end. The record is the reader's alone while it is filled (it is listed only once its
// entry is read), so its texts are written without their lock.
struct fileInformationListedTexts {
    template <fileInformation::TextSlot slot>
    static void set(fileInformation& record, std::string_view value) {
        record.texts_.setPresent(slot, value);
    }
    template <fileInformation::TextSlot slot>
    static std::optional<std::string> get(const fileInformation& record) {
        return record.texts_.get(slot);
    }
    template <fileInformation::TextSlot slot>
    static constexpr EntryField text(const char* name) {
        return {name, &set<slot>, &get<slot>, slot};
    }
    // The text of `slot` written piece by piece (PackedTexts::open): where no text after it is
    // present, opens it and answers its offset; else nullopt, and the text is set whole at its end.
    static std::optional<std::size_t> open(fileInformation& record, std::uint8_t slot) {
        const auto s = static_cast<fileInformation::TextSlot>(slot);
        if (!record.texts_.appendsAt(s)) return std::nullopt;
        return record.texts_.open(s);
    }
    static void appendPiece(fileInformation& record, std::string_view piece) { record.texts_.appendPiece(piece); }
    static void close(fileInformation& record, std::size_t at) { record.texts_.close(at); }
    // The numbers and flags likewise: no other thread reads the record yet, so they are stored
    // without ordering (the list that hands the records over orders them).
    template <auto member, typename T>
    static void store(fileInformation& record, T value) {
        (record.*member).store(value, std::memory_order_relaxed);
    }
    // The entries of a listing are much alike: room for as many bytes of texts as the record before
    // took, and a little more, saves the packed texts growing step by step. A record that ends with
    // much more room than its texts (it took far less than the one before, or grew past its room)
    // gives the rest back.
    static void reserveTexts(fileInformation& record, std::size_t bytes) {
        if (bytes) record.texts_.reserve(bytes + spareFor(bytes));
    }
    // Answers the bytes of the record's texts.
    static std::size_t finishTexts(fileInformation& record) {
        const std::size_t bytes = record.texts_.byteSize();
        record.texts_.trim(spareFor(bytes) * 2);
        return bytes;
    }
    static EntryFields fields();

private:
    static std::size_t spareFor(std::size_t bytes) { return bytes / 8 + 32; }
};

namespace {

// In the order in which a record reads them; "isConfidential" is last and read by the caller.
const EntryFields kEntryFields = fileInformationListedTexts::fields();

}  // namespace

EntryFields fileInformationListedTexts::fields() {
    using F = fileInformation;
    return {{
        text<F::kTextDisplayName>("Name"),
        text<F::kTextUk>("resourcename"),
        text<F::kTextFolderid>("folderid"),
        text<F::kTextFatherid>("fatherid"),
        text<F::kTextAuthor>("author"),
        text<F::kTextDeviceid>("deviceid"),
        {"Type", [](F& r, std::string_view v) { store<&F::fileType_>(r, fileTypeOf(v)); }},
        {"Size", [](F& r, std::string_view v) { store<&F::fileSize_>(r, sizeValue(ns::integerValue(v))); }},
        text<F::kTextLastModifiedTime>("LastModified"),
        {"isEmpty", [](F& r, std::string_view v) { store<&F::isEmpty_>(r, ns::boolValue(v)); }},
        {"isowner", [](F& r, std::string_view v) { store<&F::canEdit_>(r, std::int64_t{ns::intValue(v)}); }},
        {"editpermission",
         [](F& r, std::string_view v) { store<&F::editpermission_>(r, std::int64_t{ns::intValue(v)}); }},
        text<F::kTextTimestamp>("timestamp"),
        text<F::kTextFullPath>("fullpath"),
        text<F::kTextOwnername>("ownername"),
        text<F::kTextCreationdate>("creationdate"),
        text<F::kTextOwner>("owner"),
        text<F::kTextAuthorname>("authorname"),
        {"offlineflg", [](F& r, std::string_view v) { store<&F::offlineflg_>(r, std::int64_t{ns::intValue(v)}); }},
        {"expiretime", [](F& r, std::string_view v) { store<&F::expiretime_>(r, std::int64_t{ns::intValue(v)}); }},
        {"isReadOnly", [](F& r, std::string_view v) { store<&F::isReadOnly_>(r, ns::boolValue(v)); }},
        text<F::kTextLockUserId>("lockUserId"),
        text<F::kTextLockUserName>("lockUserName"),
        text<F::kTextLockStartTime>("lockStartTime"),
        text<F::kTextActionType>("actionType"),
        text<F::kTextActionFileType>("actionFileType"),
        text<F::kTextActionProgress>("actionProgress"),
        text<F::kTextActionSrc>("actionSrc"),
        text<F::kTextActionDest>("actionDest"),
        text<F::kTextOriginalPath>("OriginalPath"),
        text<F::kTextPreAuthorname>("PreAuthorname"),
        text<F::kTextPreAuthor>("PreAuthor"),
        text<F::kTextPreModified>("PreModified"),
        {kIsConfidentialKey, nullptr},
    }};
}

namespace {

constexpr std::size_t kIsConfidentialIndex = kEntryFields.size() - 1;

const std::unordered_map<std::string_view, std::size_t>& entryFieldIndex() {
    static const auto* index = [] {
        auto* map = new std::unordered_map<std::string_view, std::size_t>();
        for (std::size_t i = 0; i < kEntryFields.size(); ++i) map->emplace(kEntryFields[i].name, i);
        return map;
    }();
    return *index;
}

// ------------------------------------------------------------------------------------------------
// The records of one listing come from slabs of kSlabBytes: a record (of some
// 1.4 KB with its count block) is then a step of a pointer, not a search of the heap's free lists,
// and a listing's records go back to the heap as whole slabs. Each record is preceded by the
// address of its slab; a slab is freed when its last record and the reader are done with it, on
// whatever thread that happens. A record kept alone keeps its slab (64 KiB) alive: so the first
// kPlainRecords records of a listing come from the heap one by one (a small folder, the one a person
// browses, then takes no slab at all, and a record of it kept for long keeps only itself), and a
// holder that keeps a few records of many large listings copies them out (the chat rows do).

class RecordSlabs {
public:
    static constexpr std::size_t kSlabBytes = 64 * 1024;
    static constexpr std::size_t kPlainRecords = 64;
    static constexpr std::size_t kPageBytes = 4096;

    RecordSlabs() = default;
    RecordSlabs(const RecordSlabs&) = delete;
    RecordSlabs& operator=(const RecordSlabs&) = delete;
    ~RecordSlabs() { release(current_); }

    void* allocate(std::size_t bytes) {
        bytes = kPrefixBytes + (bytes + kAlign - 1) / kAlign * kAlign;
        if (!current_ || used_ + bytes > kSlabBytes) {
            release(current_);
            current_ = nullptr;
            // Page-aligned. Measured on listings of 20,000 and 100,000 entries (storage_offline_bench):
            // plain 64 KiB blocks of the heap made the whole read about 1.5 times slower, slabs
            // aligned to their own size took a quarter more memory at the peak, and slabs mapped
            // each apart were slower still (the mapping and unmapping).
            void* block = std::aligned_alloc(kPageBytes, kSlabBytes);
            if (!block) throw std::bad_alloc();
            current_ = new (block) Slab;
            liveSlabs_.fetch_add(1, std::memory_order_relaxed);
            used_ = kPrefixBytes;  // the slab's own header takes the place of a prefix
        }
        current_->references.fetch_add(1, std::memory_order_relaxed);
        char* at = reinterpret_cast<char*>(current_) + used_;
        used_ += bytes;
        *reinterpret_cast<Slab**>(at) = current_;
        return at + kPrefixBytes;
    }
    // Any thread.
    static void deallocate(void* p) { release(*reinterpret_cast<Slab**>(static_cast<char*>(p) - kPrefixBytes)); }
    static std::size_t liveSlabs() { return liveSlabs_.load(std::memory_order_relaxed); }

private:
    struct Slab {
        std::atomic<std::size_t> references{1};  // the reader's while it fills the slab, one per record
    };
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kPrefixBytes = kAlign;
    static_assert(sizeof(Slab) <= kPrefixBytes && sizeof(Slab*) <= kPrefixBytes);

    static void release(Slab* slab) {
        if (slab && slab->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            slab->~Slab();
            std::free(slab);
            liveSlabs_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    static inline std::atomic<std::size_t> liveSlabs_{0};
    Slab* current_ = nullptr;
    std::size_t used_ = 0;
};

template <typename T>
class SlabAllocator {
public:
    using value_type = T;
    // Records are small beside a slab (the allocation below always fits).
    static_assert(sizeof(T) <= RecordSlabs::kSlabBytes / 16);

    explicit SlabAllocator(RecordSlabs& slabs) : slabs_(&slabs) {}
    template <typename U>
    SlabAllocator(const SlabAllocator<U>& other) : slabs_(other.slabs_) {}

    T* allocate(std::size_t n) {
        if (n != 1) throw std::bad_alloc();
        return static_cast<T*>(slabs_->allocate(sizeof(T)));
    }
    void deallocate(T* p, std::size_t) { RecordSlabs::deallocate(p); }
    template <typename U>
    bool operator==(const SlabAllocator<U>&) const {
        return true;  // any of them frees what any other gave
    }

private:
    template <typename U>
    friend class SlabAllocator;
    RecordSlabs* slabs_;  // used to allocate only, while the listing is read
};

// ------------------------------------------------------------------------------------------------
// The field of a child element's name. The parser hands out the names of a document from its
// dictionary, where a text has one address for the whole read, and the entries of one listing
// carry their children in the same order: a name at the dictionary address the n-th child of the
// entry before had is that child's field without a look at its bytes. A name the dictionary does
// not own (an address that could be reused for another text) is always looked up by its text.

class EntryFieldLookup {
public:
    static constexpr std::size_t kNone = kEntryFields.size();
    // Called at the start of each entry.
    void startEntry() { position_ = 0; }
    // The field of the next child (kNone for a child of no field's name, and for a name of null).
    std::size_t find(const xmlChar* name, xmlDictPtr dict) {
        const std::size_t at = position_++;
        if (!name) return kNone;
        if (at < kRemembered && names_[at] == name) return fields_[at];
        const auto& index = entryFieldIndex();
        const auto it = index.find(reinterpret_cast<const char*>(name));
        const std::size_t field = it == index.end() ? kNone : it->second;
        if (at < kRemembered) {
            names_[at] = dict && xmlDictOwns(dict, name) == 1 ? name : nullptr;
            fields_[at] = field;
        }
        return field;
    }

private:
    static constexpr std::size_t kRemembered = 64;
    std::size_t position_ = 0;
    std::array<const xmlChar*, kRemembered> names_{};  // addresses in the parser's dictionary only
    std::array<std::size_t, kRemembered> fields_{};
};

// ------------------------------------------------------------------------------------------------
// The listing read as a stream: libxml2's SAX2 push parser walks the answer once, fed 64 KiB at a
// time, and hands over its elements and texts to the callbacks below, which fill the records as
// they go. No tree is built and no node is made per element or text, so a listing of 100,000
// entries costs its records and little more.
//
// What is read: every "Contents" element of the protocol's namespace, at any depth, in document
// order, is an entry (a "Contents" inside an entry is not one of its own). Of an entry's child
// elements, whatever their namespace, the first of each name counts; its value is the text of all
// its descendants (texts, CDATA sections, blank space), set once at the child's end; an empty
// child sets its field to "".
//
// Held to the answers' budget (ns::XmlAnswerBudget): every byte passes an ns::XmlMarkupScan before
// the parser gets it (the nesting, the attributes and bytes of one tag), and the records the
// listing makes are counted as they are made (each record and its texts), up to
// maxListingRecordBytes(). Past any bound the reading stops there with the listing's error and
// nothing of the answer is kept: no record, no change of the id maps, which are applied once, at
// the end of a listing read whole.

class ListingReader {
public:
    // No network, quiet; entities are neither loaded nor substituted (a document that declares
    // any is refused), no DTD is read; never XML_PARSE_HUGE, which would lift the bounds below.
    static constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    // The longest text libxml2 itself takes into one text node (XML_MAX_TEXT_LENGTH). The parser
    // hands a text over in pieces as it goes: the value of a child and a run of text are bounded
    // here, as they were by the text nodes of a tree. (A run without markup inside a tag is held
    // whole by the parser until its end: libxml2 refuses one past 10 MB.)
    static constexpr std::size_t kMaxTextBytes = 10000000;
    static_assert(kMaxTextBytes == XML_MAX_TEXT_LENGTH);

    ListingReader(const std::string& namespaceUri, const std::string& path, bool offlineGet,
                  CommandParameter::FileInfoList& list)
        : namespaceUri_(namespaceUri),
          path_(path),
          offlineGet_(offlineGet),
          list_(list),
          before_(list.size()) {
        ns::prepareXmlLibrary();
    }
    ~ListingReader() {
        if (!ctxt_) return;
        // Without the tree builder's callbacks no document is made, but libxml2 makes one of its
        // own for an entity declaration (which the parser is stopped at).
        if (ctxt_->myDoc) xmlFreeDoc(ctxt_->myDoc);
        ctxt_->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt_);
    }
    ListingReader(const ListingReader&) = delete;
    ListingReader& operator=(const ListingReader&) = delete;

    // Bytes in memory.
    std::int64_t read(std::string_view bytes, std::optional<ns::Error>& error) {
        if (!bytes.empty() && start(bytes.substr(0, 4))) {
            bytes.remove_prefix(std::min<std::size_t>(bytes.size(), 4));
            while (!bytes.empty() && feed(bytes.substr(0, kChunkBytes), false))
                bytes.remove_prefix(std::min(bytes.size(), kChunkBytes));
            if (!failed_) feed({}, true);
        }
        return finish(error);
    }
    // A file, read piece by piece as the parser goes (plain bytes: nothing is decompressed).
    std::int64_t readFile(const std::string& file, std::optional<ns::Error>& error) {
        // Closed on every way out (a callback's exception is thrown again through here).
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(std::fopen(file.c_str(), "rb"),
                                                                     &std::fclose);
        if (std::FILE* const in = opened.get()) {
            const std::unique_ptr<char[]> buffer(new char[kChunkBytes]);
            std::size_t n = std::fread(buffer.get(), 1, 4, in);
            // An empty answer is no document.
            if (!std::ferror(in) && n > 0 && start(std::string_view(buffer.get(), n))) {
                while (!failed_) {
                    n = std::fread(buffer.get(), 1, kChunkBytes, in);
                    if (std::ferror(in)) {
                        failed_ = true;  // not well-formed, as far as can be told
                        break;
                    }
                    if (n == 0) break;
                    feed(std::string_view(buffer.get(), n), false);
                }
                if (!failed_) feed({}, true);
            }
        }
        return finish(error);
    }

private:
    using Adaptor = RestStorageServiceAdaptor;
    using Listed = fileInformationListedTexts;

    // The parser over the document's first bytes (from which it tells the encoding); false when
    // there is none.
    bool start(std::string_view first) {
        // The first bytes are the scan's too (they are never past a bound).
        scan_.feed(first);
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &ListingReader::onStartElement;
        sax.endElementNs = &ListingReader::onEndElement;
        sax.characters = &ListingReader::onCharacters;
        sax.ignorableWhitespace = &ListingReader::onCharacters;
        sax.cdataBlock = &ListingReader::onCdata;
        sax.comment = &ListingReader::onComment;
        sax.processingInstruction = &ListingReader::onProcessingInstruction;
        sax.entityDecl = &ListingReader::onEntityDecl;
        sax.unparsedEntityDecl = &ListingReader::onUnparsedEntityDecl;
        sax.serror = &ListingReader::onError;
        ctxt_ = xmlCreatePushParserCtxt(&sax, this, first.data(), static_cast<int>(first.size()), nullptr);
        if (!ctxt_) return false;
        xmlCtxtUseOptions(ctxt_, kOptions);
        dict_ = ctxt_->dict;
        contentsName_ =
            dict_ ? xmlDictLookup(dict_, reinterpret_cast<const xmlChar*>("Contents"), -1) : nullptr;
        return true;
    }
    // False once the reading has failed.
    bool feed(std::string_view bytes, bool last) {
        if (!scan_.feed(bytes)) {
            fail(scan_.refusal());
            return false;
        }
        xmlParseChunk(ctxt_, bytes.data(), static_cast<int>(bytes.size()), last ? 1 : 0);
        if (thrown_) std::rethrow_exception(thrown_);
        if (!ctxt_->wellFormed) failed_ = true;
        return !failed_;
    }
    std::int64_t finish(std::optional<ns::Error>& error) {
        if (!ctxt_ || failed_ || !ctxt_->wellFormed || !sawElement_) {
            // Nothing of an unreadable answer is kept.
            list_.resize(before_);
            error = listingError(Adaptor::kXmlErrorNotWellFormed, errorMessage());
            return R::kFailure;
        }
        if (namespaceUri_.empty()) {
            // An empty folder would otherwise be reported where the brand settings are missing.
            error = listingError(Adaptor::kXmlErrorQueryFailed, "the protocol namespace is not configured");
            return R::kFailure;
        }
        // Where the record cannot be written, the changes hold in memory and go with the next write.
        [[maybe_unused]] const bool written = SharedFolderIdMaps::apply(idMapChanges_);
        return R::kSuccess;
    }
    std::string errorMessage() const {
        if (!ctxt_) return "empty document";
        if (!message_.empty()) return message_;
        if (!failed_ && ctxt_->wellFormed) return "document has no root element";
        return "document is not well-formed";
    }

    // Ends the reading with the reason (in place of any message of libxml2's before it).
    void fail(const char* message) {
        failed_ = true;
        message_ = message;
        if (ctxt_) xmlStopParser(ctxt_);
    }
    // Counts bytes the listing's records take; false (the reading failed) past their budget.
    bool countRecordBytes(std::size_t bytes) {
        recordBytes_ += bytes;
        if (recordBytes_ <= maxRecordBytes_) return true;
        fail("the listing makes more records than its reader may hold");
        return false;
    }
    // Runs a callback's work; what it throws stops the parser and is thrown again once the
    // parser has returned (never through libxml2's frames).
    template <typename Fn>
    static void guarded(void* self, Fn&& fn) {
        auto* reader = static_cast<ListingReader*>(self);
        if (reader->failed_) return;
        try {
            fn(*reader);
        } catch (...) {
            reader->thrown_ = std::current_exception();
            reader->failed_ = true;
            xmlStopParser(reader->ctxt_);
        }
    }

    static void onStartElement(void* self, const xmlChar* localName, const xmlChar* prefix,
                               const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**) {
        guarded(self, [&](ListingReader& reader) { reader.startElement(localName, prefix, uri); });
    }
    static void onEndElement(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
        guarded(self, [](ListingReader& reader) { reader.endElement(); });
    }
    static void onCharacters(void* self, const xmlChar* text, int length) {
        guarded(self, [&](ListingReader& reader) { reader.addText(text, length, false); });
    }
    static void onCdata(void* self, const xmlChar* text, int length) {
        guarded(self, [&](ListingReader& reader) { reader.addText(text, length, true); });
    }
    static void onComment(void* self, const xmlChar*) { static_cast<ListingReader*>(self)->runBytes_ = 0; }
    static void onProcessingInstruction(void* self, const xmlChar*, const xmlChar*) {
        static_cast<ListingReader*>(self)->runBytes_ = 0;
    }
    static void onEntityDecl(void* self, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
        static_cast<ListingReader*>(self)->fail("document declares entities");
    }
    static void onUnparsedEntityDecl(void* self, const xmlChar*, const xmlChar*, const xmlChar*,
                                     const xmlChar*) {
        static_cast<ListingReader*>(self)->fail("document declares entities");
    }
    // libxml2's first error (a warning is none), as it says it.
    static void onError(void* self, xmlErrorPtr error) {
        auto* reader = static_cast<ListingReader*>(self);
        if (!error || !reader->message_.empty() || error->level < XML_ERR_ERROR) return;
        std::string message = error->message ? error->message : "";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        reader->message_ = message;
    }

    void startElement(const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
        runBytes_ = 0;
        sawElement_ = true;
        ++depth_;
        // A prefix bound to no namespace is part of the element's name (p:Name is no field).
        const xmlChar* name = prefix && !uri ? nullptr : localName;
        if (!record_) {
            // Without the protocol's namespace no entry could ever match: the answer is only checked.
            if (!name || !uri || namespaceUri_.empty()) return;
            if (uri != namespaceName_) {
                if (namespaceUri_ != reinterpret_cast<const char*>(uri)) return;
                if (dict_ && xmlDictOwns(dict_, uri) == 1) namespaceName_ = uri;
            }
            if (name != contentsName_ && std::strcmp(reinterpret_cast<const char*>(name), "Contents") != 0)
                return;
            startEntry();
            return;
        }
        if (depth_ != entryDepth_ + 1) return;
        field_ = kNoField;
        openedAt_.reset();
        if (!reserved_) {
            fileInformationListedTexts::reserveTexts(*record_, previousTextBytes_);
            reserved_ = true;
        }
        const std::size_t found = fields_.find(name, dict_);
        if (found == EntryFieldLookup::kNone) return;
        const std::uint64_t bit = std::uint64_t{1} << found;
        if (seen_ & bit) return;
        seen_ |= bit;
        value_.clear();
        valueBytes_ = 0;
        field_ = found;
        const std::uint8_t slot = kEntryFields[found].slot;
        openedAt_ = slot == EntryField::kNoTextSlot ? std::nullopt : Listed::open(*record_, slot);
    }
    void endElement() {
        runBytes_ = 0;
        const int depth = depth_--;
        if (!record_) return;
        if (depth == entryDepth_ + 1) {
            if (field_ == kNoField) return;
            if (!countRecordBytes(valueBytes_)) return;
            if (openedAt_) {
                Listed::close(*record_, *openedAt_);
                openedAt_.reset();
            } else if (field_ == kIsConfidentialIndex) {
                confidential_ = value_;
            } else {
                kEntryFields[field_].apply(*record_, value_);
            }
            field_ = kNoField;
        } else if (depth == entryDepth_) {
            endEntry();
        }
    }
    void addText(const xmlChar* text, int length, bool cdata) {
        if (length <= 0) return;
        const auto n = static_cast<std::size_t>(length);
        // A run of text is one text of a tree: the pieces of a text, or of a CDATA section.
        if (cdata != runIsCdata_) runBytes_ = 0;
        runIsCdata_ = cdata;
        runBytes_ += n;
        if (runBytes_ > kMaxTextBytes || (field_ != kNoField && valueBytes_ + n > kMaxTextBytes)) {
            fail("a text is longer than 10000000 bytes");
            return;
        }
        if (field_ == kNoField) return;
        valueBytes_ += n;
        const std::string_view piece(reinterpret_cast<const char*>(text), n);
        if (openedAt_) {
            Listed::appendPiece(*record_, piece);
        } else {
            value_.append(piece);
        }
    }

    void startEntry() {
        if (!countRecordBytes(kRecordBytes)) return;
        constexpr fileInformation::Listed listed;
        record_ = list_.size() - before_ < RecordSlabs::kPlainRecords
                      ? std::make_shared<fileInformation>(listed)
                      : std::allocate_shared<fileInformation>(SlabAllocator<fileInformation>(slabs_), listed);
        entryDepth_ = depth_;
        field_ = kNoField;
        openedAt_.reset();
        seen_ = 0;
        reserved_ = false;
        confidential_.reset();
        fields_.startEntry();
    }
    void endEntry() {
        const std::shared_ptr<fileInformation> record = std::move(record_);
        record_.reset();
        if (reserved_) previousTextBytes_ = fileInformationListedTexts::finishTexts(*record);
        const bool folder = record->isFolder();
        if (offlineGet_ && folder && record->displayName() == kChatFolderName) return;
        list_.push_back(record);
        if (confidential_) record->addOptionValue(ns::Value("1"), kIsConfidentialKey);
        if (!folder) return;

        if (listedIsSpecial_ < 0) listedIsSpecial_ = listedFolderIsSpecial() ? 1 : 0;
        if (listedIsSpecial_ == 1) {
            const auto decoded = ns::percentDecode(path_);
            const Text name = record->displayName();
            if (decoded && name) record->setUk(*decoded + "/" + *name);
        }
        const Text folderId = record->folderid();
        const Text fullPath = record->fullPath();
        const bool confidentialFolder = confidential_ && ns::intValue(*confidential_) == 1;
        if (folderId && fullPath &&
            (confidentialFolder || ns::hasSuffix(*folderId, fileInformation::kConfidentialDistributionSuffix))) {
            idMapChanges_.set(Adaptor::kACLFolderKey, *fullPath, ns::Value(*folderId));
            listedIsSpecial_ = -1;
        }
        if (fullPath && (!folderId || folderId->empty())) {
            ns::Value::Dictionary owner;
            if (const Text id = record->owner()) owner[Adaptor::kOwnerKey] = *id;
            if (const Text name = record->ownername()) owner[Adaptor::kOwnerNameKey] = *name;
            idMapChanges_.set(Adaptor::kVirtualFolderKey, *fullPath, ns::Value(std::move(owner)));
            listedIsSpecial_ = -1;
        }
    }
    // Whether an id map holds the listed folder: the changes of this listing first, then the maps.
    bool listedFolderIsSpecial() const {
        if (const auto key = aclMapKeyOf(path_)) {
            const ns::Value* staged = idMapChanges_.find(Adaptor::kACLFolderKey, *key);
            if (staged ? staged->isString() : Adaptor::idWithACLPath(path_).has_value()) return true;
        }
        if (const auto key = virtualMapKeyOf(path_)) {
            const ns::Value* staged = idMapChanges_.find(Adaptor::kVirtualFolderKey, *key);
            if (staged ? staged->isDictionary() : Adaptor::userIDWithVirtualPath(path_).has_value()) return true;
        }
        return false;
    }

    static constexpr std::size_t kNoField = EntryFieldLookup::kNone;

    const std::string& namespaceUri_;
    const std::string& path_;
    const bool offlineGet_;
    CommandParameter::FileInfoList& list_;
    const std::size_t before_;

    xmlParserCtxtPtr ctxt_ = nullptr;
    xmlDictPtr dict_ = nullptr;
    const xmlChar* contentsName_ = nullptr;   // "Contents" in the parser's dictionary
    const xmlChar* namespaceName_ = nullptr;  // the protocol's namespace there, once met
    bool failed_ = false;
    bool sawElement_ = false;
    std::string message_;
    std::exception_ptr thrown_;

    int depth_ = 0;  // of the element the parser is in (the root's is 1)
    std::size_t runBytes_ = 0;
    bool runIsCdata_ = false;

    // The entry being read (none outside an entry).
    std::shared_ptr<fileInformation> record_;
    int entryDepth_ = 0;
    std::size_t field_ = kNoField;  // the child being read, when it counts
    std::uint64_t seen_ = 0;        // the fields whose first child was met
    bool reserved_ = false;         // room for the record's texts taken
    std::size_t valueBytes_ = 0;    // of that child's value so far
    // Where the value goes straight into the record's texts: the offset of its entry there; else
    // it is gathered in value_ and set at the child's end.
    std::optional<std::size_t> openedAt_;
    std::string value_;
    Text confidential_;             // the value of "isConfidential", if any
    EntryFieldLookup fields_;

    RecordSlabs slabs_;
    std::size_t previousTextBytes_ = 0;

    // What a record takes beside its texts: the record, its count block and its place in the list.
    static constexpr std::size_t kRecordBytes = sizeof(fileInformation) + 64;
    ns::XmlMarkupScan scan_;
    std::uint64_t recordBytes_ = 0;
    const std::uint64_t maxRecordBytes_ = static_cast<std::uint64_t>(Adaptor::maxListingRecordBytes());
    // The changes of the id maps, applied once the listing is read whole.
    SharedFolderIdMaps::Changes idMapChanges_;
    // Whether the listed folder is a special one (an id map holds it): 1 yes, 0 no, -1 not known;
    // asked again only after this listing has written a map.
    int listedIsSpecial_ = -1;
};

// ------------------------------------------------------------------------------------------------
// The id maps.

// A change made alone (setID, setUserID): applied and written at once.
void storeInMap(const char* mapKey, const std::string& path, ns::Value value) {
    SharedFolderIdMaps::Changes changes;
    changes.set(mapKey, path, std::move(value));
    // Where the record cannot be written, the change holds in memory and goes with the next write.
    [[maybe_unused]] const bool written = SharedFolderIdMaps::apply(changes);
}

// ------------------------------------------------------------------------------------------------
// CSV rows.

std::shared_ptr<fileInformation> recordFromCsvRow(const CsvReader::Row& row) {
    auto record = std::make_shared<fileInformation>();
    record->setEditpermission(ns::intValue(row[0]));
    record->setLastModifiedTime(row[1]);
    record->setDisplayName(row[2]);
    record->setFileSize(sizeValue(ns::intValue(row[3])));
    record->setFileType(fileTypeOf(row[4]));
    record->setAuthor(row[5]);
    record->setAuthorname(row[6]);
    record->setCreationdate(row[7]);
    record->setFullPath(row[8]);
    record->setOwner(row[9]);
    record->setOwnername(row[10]);
    record->setTimestamp(row[11]);
    record->setUk(row[12]);
    record->setIsEmpty(row[13] == "1");
    // Column 14 is not read.
    const bool hasLock = row.size() >= 18;
    record->setLockUserId(hasLock ? Text(row[15]) : std::nullopt);
    record->setLockUserName(hasLock ? Text(row[16]) : std::nullopt);
    record->setLockStartTime(hasLock ? Text(row[17]) : std::nullopt);
    const bool hasAction = row.size() >= 23;
    record->setActionType(hasAction ? Text(row[18]) : std::nullopt);
    record->setActionProgress(hasAction ? Text(row[19]) : std::nullopt);
    record->setActionFileType(hasAction ? Text(row[20]) : std::nullopt);
    record->setActionSrc(hasAction ? Text(row[21]) : std::nullopt);
    record->setActionDest(hasAction ? Text(row[22]) : std::nullopt);
    return record;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Operations

void RestStorageServiceAdaptor::removeLeftListingFiles() {
    const std::string folder = ns::FileManager::temporaryDirectory();
    const auto names = ns::FileManager::contentsOfDirectory(folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (name.size() != kListingFilePrefix.size() + kListingFileRandomLength ||
            !ns::hasPrefix(name, kListingFilePrefix))
            continue;
        const std::string path = folder + "/" + name;
        bool isDirectory = false;
        if (ns::FileManager::fileExists(path, &isDirectory) && !isDirectory) ::unlink(path.c_str());
    }
}

namespace {
std::atomic<std::int64_t>& listingBodyBound() {
    static std::atomic<std::int64_t> bytes{RestStorageServiceAdaptor::kDefaultMaxListingBodyBytes};
    return bytes;
}
}  // namespace

namespace {
std::atomic<std::int64_t>& listingRecordBound() {
    static std::atomic<std::int64_t> bytes{RestStorageServiceAdaptor::kDefaultMaxListingRecordBytes};
    return bytes;
}
}  // namespace

std::int64_t RestStorageServiceAdaptor::maxListingRecordBytes() {
    return listingRecordBound().load();
}

void RestStorageServiceAdaptor::setMaxListingRecordBytes(std::int64_t bytes) {
    listingRecordBound().store(bytes > 0 ? bytes : kDefaultMaxListingRecordBytes);
}

std::int64_t RestStorageServiceAdaptor::maxListingBodyBytes() {
    return listingBodyBound().load();
}

void RestStorageServiceAdaptor::setMaxListingBodyBytes(std::int64_t bytes) {
    listingBodyBound().store(bytes > 0 ? bytes : kDefaultMaxListingBodyBytes);
}

std::int64_t RestStorageServiceAdaptor::ls(const Text& path, const FileInfoListPtr& fileInfo,
                                           const OptionsPtr& option) {
    const bool offlineGet = option && [&] {
        const auto it = option->find(kIsOfflineGet);
        return it != option->end() && it->second == "1";
    }();
    const auto cfg = config();
    const std::uint64_t length = cfg ? cfg->maxDownloadSize() : 0;
    auto buffer = std::make_shared<ns::Data>();
    const std::string listed = path.value_or(std::string());
    const bool csv = ns::hasSuffix(listed, kChatRoomListSuffix);

    // Folder listings (the browser's and the offline engine's; folders of any size: 100,000
    // entries answer about 100 MB) come into a file of the temporary folder and are read from it
    // as a stream, never held whole; the file goes when the listing is read. The access lists,
    // the chat rooms' CSV and the rooms' message listings (whose answer carries the access time
    // read from the body held in memory) stay in memory.
    const bool accessList = ns::hasPrefix(listed, kACLListingPrefix);
    const bool chatRoom = ns::hasPrefix(listed, "/CHATROOM/");
    auto bodyFile =
        !csv && !accessList && !chatRoom ? ListingBodyFile::make() : std::optional<ListingBodyFile>();
    OptionsPtr getOption = option;
    if (bodyFile) {
        getOption = std::make_shared<Options>(option ? *option : Options());
        (*getOption)[kListingBodyFileOption] = bodyFile->path();
    }

    int attemptsLeft = offlineGet ? kOfflineListingAttempts : 1;
    std::optional<std::int64_t> notWritten;
    // The answer's time is bounded over all its attempts as each request's is (maxAnswerSeconds):
    // a server that trickles every answer is not asked again once the bound has passed.
    const double startedAt = ns::clock().monotonicNow();
    while (true) {
        // The ranged GET appends only a successful answer; start each attempt from nothing all the
        // same, so that a partial answer of a failed attempt can never precede the good one.
        buffer->clear();
        if (bodyFile) bodyFile->clear();
        const std::int64_t r = get(path, buffer, Text(kFolderTypeText), 0, length, ProgressReceiver(), 0, 0,
                                   getOption, std::nullopt);
        if (r == R::kSuccess) break;
        // The answer came and the device could not write it down (a full or read-only disk): the
        // listing itself needs no disk, so it is fetched once more, at once, into memory (bounded:
        // a listing too large for it keeps the storage result). Never after a pause, never again.
        if (R::isLocalWriteResult(r) && bodyFile) {
            notWritten = r;
            bodyFile.reset();
            getOption = option;
            continue;
        }
        if (notWritten) return R::isFinalRequestResult(r) ? r : *notWritten;
        // An answer past the listing's bound (its file stopped there and goes with bodyFile) is
        // never asked for again.
        if (R::isFinalRequestResult(r) || r == R::kTooLarge || attemptsLeft < 2) return r;
        if (ns::clock().monotonicNow() - startedAt >= maxAnswerSeconds()) return r;
        --attemptsLeft;
        if (ns::RunLoop::isMainThread()) continue;
        if (!pauseBeforeRetry()) return r;
    }

    CommandParameter::FileInfoList scratch;
    CommandParameter::FileInfoList& list = fileInfo ? *fileInfo : scratch;
    std::optional<ns::Error> error;
    std::int64_t result;
    const std::string namespaceUri = BrandSettings::shared()->protocolNamespace();
    if (csv) {
        result = readCsvListing(*buffer, list, error);
    } else if (bodyFile && buffer->empty()) {
        // (A get() of a subclass may still answer in memory: then the buffer is read.)
        result = readFolderListingFile(bodyFile->path(), namespaceUri, listed, offlineGet, list, error);
    } else {
        result = readFolderListing(*buffer, namespaceUri, listed, offlineGet, list, error);
    }
    if (error) setStorageDetailErr(std::move(error));
    return result;
}

std::int64_t RestStorageServiceAdaptor::search(const Text& path, const FileInfoListPtr& fileInfo,
                                               const OptionsPtr& option) {
    const auto cfg = config();
    const std::uint64_t length = cfg ? cfg->maxDownloadSize() : 0;
    auto buffer = std::make_shared<ns::Data>();
    const std::int64_t r =
        get(path, buffer, Text(kFolderTypeText), 0, length, ProgressReceiver(), 0, 0, option, std::nullopt);
    if (r != R::kSuccess) return r;

    CommandParameter::FileInfoList scratch;
    std::optional<ns::Error> error;
    const std::int64_t result = readCsvListing(*buffer, fileInfo ? *fileInfo : scratch, error);
    if (error) setStorageDetailErr(std::move(error));
    return result;
}

std::size_t liveListingBlocks() {
    return RecordSlabs::liveSlabs();
}

// ------------------------------------------------------------------------------------------------
// Answer readers

void RestStorageServiceAdaptor::processXmlNode(const ns::XmlNode& element, std::string_view nodeName,
                                               const std::function<void(const std::string&)>& process) {
    const ns::XmlNode child = element.firstChildElement(nodeName);
    if (child && process) process(child.text());
}

std::int64_t RestStorageServiceAdaptor::readFolderListing(const ns::Data& body,
                                                          const std::string& namespaceUri,
                                                          const std::string& path, bool offlineGet,
                                                          CommandParameter::FileInfoList& list,
                                                          std::optional<ns::Error>& error) {
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    if (ns::hasPrefix(path, kACLListingPrefix)) return readUserListing(bytes, namespaceUri, list, error);
    return ListingReader(namespaceUri, path, offlineGet, list).read(bytes, error);
}

std::int64_t RestStorageServiceAdaptor::readFolderListingFile(const std::string& file,
                                                              const std::string& namespaceUri,
                                                              const std::string& path, bool offlineGet,
                                                              CommandParameter::FileInfoList& list,
                                                              std::optional<ns::Error>& error) {
    if (ns::hasPrefix(path, kACLListingPrefix)) {
        const auto bytes = ns::FileManager::readFile(file);
        return readFolderListing(bytes.value_or(ns::Data()), namespaceUri, path, offlineGet, list, error);
    }
    return ListingReader(namespaceUri, path, offlineGet, list).readFile(file, error);
}

std::int64_t RestStorageServiceAdaptor::readUserListing(std::string_view bytes, const std::string& namespaceUri,
                                                        CommandParameter::FileInfoList& list,
                                                        std::optional<ns::Error>& error) {
    std::string parseError;
    const auto doc = ns::XmlDocument::parse(bytes, nullptr, &parseError);
    if (!doc) {
        error = listingError(kXmlErrorNotWellFormed, parseError);
        return R::kFailure;
    }
    if (namespaceUri.empty()) {
        error = listingError(kXmlErrorQueryFailed, "the protocol namespace is not configured");
        return R::kFailure;
    }
    const std::map<std::string, std::string> namespaces{{kListingNamespacePrefix, namespaceUri}};
    const std::string prefix = std::string(kListingNamespacePrefix) + ":";
    const auto users = doc->xpath("//" + prefix + "user", namespaces);
    if (!users) {
        error = listingError(kXmlErrorQueryFailed, "the user list query failed");
        return R::kFailure;
    }
    for (const ns::XmlNode& user : users->nodes) {
        auto record = std::make_shared<fileInformation>();
        processXmlNode(user, "id", [&](const std::string& v) { record->setDisplayName(v); });
        processXmlNode(user, "name", [&](const std::string& v) { record->setOwnername(v); });
        processXmlNode(user, kFlgKey, [&](const std::string& v) {
            if (!record->option())
                record->setOption(std::make_shared<fileInformation::OptionDictionary>());
            if (!v.empty()) record->addOptionValue(ns::Value(v), kFlgKey);
        });
        list.push_back(std::move(record));
    }
    return R::kSuccess;
}

std::int64_t RestStorageServiceAdaptor::readCsvListing(const ns::Data& body,
                                                       CommandParameter::FileInfoList& list,
                                                       std::optional<ns::Error>& error) {
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!ns::isValidUTF8(text)) {
        error = CsvReader::makeError(CsvReader::kErrorInvalidEncoding, "CSV: the answer is not UTF-8 text");
        return R::kFailure;
    }
    ns::Error readError;
    const auto rows = CsvReader::readAll(text, &readError);
    if (!rows) {
        error = std::move(readError);
        return R::kFailure;
    }
    for (const CsvReader::Row& row : *rows) {
        if (row.size() <= 1) continue;
        if (row.size() < kCsvMinimumFields) return R::kFailure;
        list.push_back(recordFromCsvRow(row));
    }
    return R::kSuccess;
}

// ------------------------------------------------------------------------------------------------
// The id maps

std::optional<std::string> RestStorageServiceAdaptor::idWithACLPath(const Text& path) {
    const auto key = aclMapKeyOf(path);
    if (!key) return std::nullopt;
    const auto value = SharedFolderIdMaps::lookUp(kACLFolderKey, *key);
    if (!value) return std::nullopt;
    if (const std::string* id = value->asString()) return *id;
    return std::nullopt;
}

void RestStorageServiceAdaptor::setID(const Text& folderId, const Text& path) {
    if (!folderId || !path) return;
    storeInMap(kACLFolderKey, *path, ns::Value(*folderId));
}

std::optional<ns::Value::Dictionary> RestStorageServiceAdaptor::userIDWithVirtualPath(const Text& path) {
    const auto key = virtualMapKeyOf(path);
    if (!key) return std::nullopt;
    const auto value = SharedFolderIdMaps::lookUp(kVirtualFolderKey, *key);
    if (!value) return std::nullopt;
    if (const ns::Value::Dictionary* owner = value->asDictionary()) return *owner;
    return std::nullopt;
}

void RestStorageServiceAdaptor::setUserID(const ns::Value::Dictionary& owner, const Text& path) {
    if (!path) return;
    storeInMap(kVirtualFolderKey, *path, ns::Value(owner));
}

void RestStorageServiceAdaptor::clearACLInfo() {
    // Where the record cannot be written, the maps are gone from memory all the same and the
    // removal goes with the next write.
    [[maybe_unused]] const bool written = SharedFolderIdMaps::clear();
}
