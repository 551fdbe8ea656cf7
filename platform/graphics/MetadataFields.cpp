/*
 * Turns picture metadata fields, and the changes to be written to them, into length-prefixed byte
 * messages and back, and calls the metadata module through function pointers its callers pass in.
 * On the reading path readFields gathers items from the module, encodeFields packs them and
 * decodeFields rebuilds them from the bytes. On the writing path encodeChanges and decodeChanges
 * carry the request, and writeChanges hands it to the module. Each encoder and its decoder must
 * change together, since a message has no version number. Decoders check lengths before copying
 * and refuse a malformed message whole.
 */
#include "platform/graphics/MetadataFields.h"

#include <cstring>
#include <string>

namespace cg::metafields {

namespace {

constexpr char kFieldsMagic[4] = {'C', 'C', 'M', 'F'};
constexpr char kChangesMagic[4] = {'C', 'C', 'M', 'C'};
// Bits combined in one byte: a comment with a longitude gives 1 + 4 = 5.
enum : std::uint32_t { kChangesComment = 1, kChangesLatitude = 2, kChangesLongitude = 4 };

// The position found here is what travels in the message, so reordering kMetadataFieldKeys changes
// the meaning of the bytes for a reader built with the old order.
std::optional<std::size_t> fieldKeyIndex(const std::string& key) {
    for (std::size_t k = 0; k < kMetadataFieldCount; ++k)
        if (key == kMetadataFieldKeys[k].key) return k;
    return std::nullopt;
}

bool fieldFitsItsKey(const MetadataItem& item, std::size_t index) {
    const FieldKey& bound = kMetadataFieldKeys[index];
    return item.raw.size() <= bound.maxRaw && item.text.size() <= bound.maxText &&
           item.typeName.size() <= kMaxTypeNameBytes;
}

// Lowest byte first: 0x0102 in two bytes becomes 02 01. Bits above the given width are dropped
// silently, so the caller must know that the value fits.
void putFieldNumber(ns::Data& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads the answer from the front, never past its end.
struct FieldsCursor {
    // Borrowed from the message, which must outlive the cursor; at and left move together.
    const std::uint8_t* at;
    std::size_t left;
    // Takes at most 4 bytes, the width of value. On failure neither the cursor nor value changes.
    bool number(std::uint32_t& value, int bytes) {
        if (left < static_cast<std::size_t>(bytes)) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
        at += bytes;
        left -= static_cast<std::size_t>(bytes);
        return true;
    }
    // Copies nothing: from points into the message itself. A count of 0 succeeds even at the end,
    // which lets empty texts through.
    bool take(std::size_t count, const std::uint8_t*& from) {
        if (left < count) return false;
        from = at;
        at += count;
        left -= count;
        return true;
    }
};

}  // namespace

std::optional<Fields> readFields(cc_metadata_read_keys_fn reader, const ns::Data& bytes) {
    if (!reader || bytes.empty() || bytes.size() > kMaxMetadataInput) return std::nullopt;
    // The C interface takes the key table as parallel arrays, so entry k of each must describe the
    // same key.
    const char* keys[kMetadataFieldCount];
    std::size_t rawLimits[kMetadataFieldCount];
    std::size_t textLimits[kMetadataFieldCount];
    for (std::size_t k = 0; k < kMetadataFieldCount; ++k) {
        keys[k] = kMetadataFieldKeys[k].key;
        rawLimits[k] = kMetadataFieldKeys[k].maxRaw;
        textLimits[k] = kMetadataFieldKeys[k].maxText;
    }
    Fields fields;
    int bigEndian = 0;
    // The lambda captures nothing, so that it converts to a plain C function pointer; the Fields
    // to fill travels through the user argument.
    const int container = reader(
        bytes.data(), bytes.size(), keys, rawLimits, textLimits, kMetadataFieldCount,
        [](void* user, const char* key, const char* typeName, const char* text, const std::uint8_t* raw,
           std::size_t rawSize) {
            // The strings and bytes live in the module only for the duration of this call, so they
            // are copied here. The text ends at its first NUL.
            auto& items = static_cast<Fields*>(user)->items;
            items.push_back({key, typeName, text, ns::Data(raw, raw + rawSize)});
        },
        &fields, &bigEndian);
    switch (container) {
        case CC_METADATA_JPEG: fields.container = ImageContainer::JPEG; break;
        case CC_METADATA_PNG: fields.container = ImageContainer::PNG; break;
        case CC_METADATA_HEIC: fields.container = ImageContainer::HEIC; break;
        // Items already gathered before a failure are dropped with the local fields.
        default: return std::nullopt;
    }
    fields.bigEndian = bigEndian != 0;
    return fields;
}

ns::Data encodeFields(const Fields& fields) {
    // Chosen before anything is written, because the count goes ahead of the fields. The pointers
    // refer to the caller's items, which stay unchanged here.
    std::vector<std::pair<std::size_t, const MetadataItem*>> kept;
    bool seen[kMetadataFieldCount] = {};
    for (const auto& item : fields.items) {
        const auto index = fieldKeyIndex(item.key);
        // The first fitting item of a key wins. One past its bounds is not marked as seen, so a
        // later one of that key may still be taken.
        if (!index || seen[*index] || !fieldFitsItsKey(item, *index)) continue;
        seen[*index] = true;
        kept.emplace_back(*index, &item);
    }
    ns::Data out(kFieldsMagic, kFieldsMagic + 4);
    int container = CC_METADATA_JPEG;
    if (fields.container == ImageContainer::PNG) container = CC_METADATA_PNG;
    if (fields.container == ImageContainer::HEIC) container = CC_METADATA_HEIC;
    putFieldNumber(out, static_cast<std::uint64_t>(container), 1);
    putFieldNumber(out, fields.bigEndian ? 1 : 0, 1);
    putFieldNumber(out, kept.size(), 2);
    for (const auto& [index, item] : kept) {
        // A field has 10 bytes of header: with type name "Short", text "6" and 2 raw bytes it
        // takes 10 + 5 + 1 + 2 = 18.
        putFieldNumber(out, index, 1);
        putFieldNumber(out, item->typeName.size(), 1);
        putFieldNumber(out, item->text.size(), 4);
        putFieldNumber(out, item->raw.size(), 4);
        out.insert(out.end(), item->typeName.begin(), item->typeName.end());
        out.insert(out.end(), item->text.begin(), item->text.end());
        out.insert(out.end(), item->raw.begin(), item->raw.end());
    }
    return out;
}

std::optional<Fields> decodeFields(const std::uint8_t* data, std::size_t size) {
    // The smallest answer is 8 bytes: the magic, container, byte order and a count of 0. It
    // decodes to a picture without fields.
    if (data == nullptr || size < 8 || std::memcmp(data, kFieldsMagic, 4) != 0) return std::nullopt;
    FieldsCursor cursor{data + 4, size - 4};
    std::uint32_t container = 0, bigEndian = 0, count = 0;
    if (!cursor.number(container, 1) || !cursor.number(bigEndian, 1) || !cursor.number(count, 2)) return std::nullopt;
    Fields fields;
    switch (container) {
        case CC_METADATA_JPEG: fields.container = ImageContainer::JPEG; break;
        case CC_METADATA_PNG: fields.container = ImageContainer::PNG; break;
        case CC_METADATA_HEIC: fields.container = ImageContainer::HEIC; break;
        default: return std::nullopt;
    }
    if (bigEndian > 1 || count > kMetadataFieldCount) return std::nullopt;
    fields.bigEndian = bigEndian == 1;
    bool seen[kMetadataFieldCount] = {};
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t index = 0, typeLength = 0, textLength = 0, rawLength = 0;
        if (!cursor.number(index, 1) || !cursor.number(typeLength, 1) || !cursor.number(textLength, 4) ||
            !cursor.number(rawLength, 4))
            return std::nullopt;
        // The range test must come first, as index comes from the message and is used to address
        // seen and the key table.
        if (index >= kMetadataFieldCount || seen[index]) return std::nullopt;
        seen[index] = true;
        const FieldKey& bound = kMetadataFieldKeys[index];
        // Tested before any copy, so a length in the message cannot ask for more memory than the
        // key's bounds allow.
        if (typeLength > kMaxTypeNameBytes || textLength > bound.maxText || rawLength > bound.maxRaw)
            return std::nullopt;
        const std::uint8_t *type = nullptr, *text = nullptr, *raw = nullptr;
        if (!cursor.take(typeLength, type) || !cursor.take(textLength, text) || !cursor.take(rawLength, raw))
            return std::nullopt;
        MetadataItem item;
        item.key = bound.key;
        item.typeName.assign(reinterpret_cast<const char*>(type), typeLength);
        item.text.assign(reinterpret_cast<const char*>(text), textLength);
        item.raw.assign(raw, raw + rawLength);
        fields.items.push_back(std::move(item));
    }
    if (cursor.left != 0) return std::nullopt;
    return fields;
}

namespace {

// The reference must be within kMaxGpsReferenceBytes, or takeGpsChange refuses the message. With
// "N" a position takes 1 + 1 + 24 = 26 bytes.
void putGpsChange(ns::Data& out, const GpsCoordinate& position) {
    putFieldNumber(out, position.reference.size(), 1);
    out.insert(out.end(), position.reference.begin(), position.reference.end());
    for (const URational& part : {position.degrees, position.minutes, position.seconds}) {
        putFieldNumber(out, part.numerator, 4);
        putFieldNumber(out, part.denominator, 4);
    }
}

// May leave position half filled when it returns false; decodeChanges then discards all the
// changes.
bool takeGpsChange(FieldsCursor& cursor, GpsCoordinate& position) {
    std::uint32_t length = 0;
    const std::uint8_t* text = nullptr;
    if (!cursor.number(length, 1) || length > kMaxGpsReferenceBytes || !cursor.take(length, text)) return false;
    position.reference.assign(reinterpret_cast<const char*>(text), length);
    for (URational* part : {&position.degrees, &position.minutes, &position.seconds})
        if (!cursor.number(part->numerator, 4) || !cursor.number(part->denominator, 4)) return false;
    return true;
}

// The result borrows the reference's characters, so c must outlive it and stay unmodified.
cc_metadata_gps gpsOfChange(const GpsCoordinate& c) {
    return {c.reference.c_str(),
            {c.degrees.numerator, c.degrees.denominator, c.minutes.numerator, c.minutes.denominator,
             c.seconds.numerator, c.seconds.denominator}};
}

}  // namespace

// The parts follow in the order comment, latitude, longitude, with absent ones taking no bytes. A
// lone comment "Hi" gives 4 + 1 + 4 + 2 = 11 bytes; an empty comment still sets its bit and is
// written with length 0, unlike an unset one.
ns::Data encodeChanges(const MetadataChanges& changes) {
    ns::Data out(kChangesMagic, kChangesMagic + 4);
    std::uint32_t set = 0;
    if (changes.userComment) set |= kChangesComment;
    if (changes.latitude) set |= kChangesLatitude;
    if (changes.longitude) set |= kChangesLongitude;
    putFieldNumber(out, set, 1);
    if (changes.userComment) {
        putFieldNumber(out, changes.userComment->size(), 4);
        out.insert(out.end(), changes.userComment->begin(), changes.userComment->end());
    }
    if (changes.latitude) putGpsChange(out, *changes.latitude);
    if (changes.longitude) putGpsChange(out, *changes.longitude);
    return out;
}

std::optional<MetadataChanges> decodeChanges(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size < 5 || std::memcmp(data, kChangesMagic, 4) != 0) return std::nullopt;
    FieldsCursor cursor{data + 4, size - 4};
    std::uint32_t set = 0;
    if (!cursor.number(set, 1) || (set & ~(kChangesComment | kChangesLatitude | kChangesLongitude)) != 0)
        return std::nullopt;
    MetadataChanges changes;
    if (set & kChangesComment) {
        std::uint32_t length = 0;
        const std::uint8_t* text = nullptr;
        // The comment has no bound of its own here; its length is limited only by the bytes left
        // in the message.
        if (!cursor.number(length, 4) || !cursor.take(length, text)) return std::nullopt;
        changes.userComment = std::string(reinterpret_cast<const char*>(text), length);
    }
    if (set & kChangesLatitude) {
        // emplace creates the position inside changes and returns a reference to it, so it is
        // filled in place.
        if (!takeGpsChange(cursor, changes.latitude.emplace())) return std::nullopt;
    }
    if (set & kChangesLongitude) {
        if (!takeGpsChange(cursor, changes.longitude.emplace())) return std::nullopt;
    }
    if (cursor.left != 0) return std::nullopt;
    return changes;
}

std::optional<ns::Data> writeChanges(cc_metadata_write_fn writer, const ns::Data& bytes, const MetadataChanges& changes) {
    if (!writer || bytes.empty() || bytes.size() > kMaxMetadataInput) return std::nullopt;
    // The 8-byte character code "ASCII" then the text, as an undefined value: readers strip the
    // code and give back the text byte for byte.
    std::optional<std::string> comment;
    // The explicit length 8 keeps the three NULs; without it the string would stop after "ASCII"
    // and readers would strip three characters of the text.
    if (changes.userComment) comment = std::string("ASCII\0\0\0", 8) + *changes.userComment;
    // These locals keep the structs alive for the writer call, which receives their addresses; a
    // null pointer means that position is left alone.
    std::optional<cc_metadata_gps> latitude, longitude;
    if (changes.latitude) latitude = gpsOfChange(*changes.latitude);
    if (changes.longitude) longitude = gpsOfChange(*changes.longitude);
    ns::Data written;
    // An empty comment still reaches the writer as 8 bytes of character code, so it replaces the
    // old text instead of counting as no change.
    const int done = writer(
        bytes.data(), bytes.size(), comment ? comment->data() : nullptr, comment ? comment->size() : 0,
        latitude ? &*latitude : nullptr, longitude ? &*longitude : nullptr,
        [](void* user, const std::uint8_t* data, std::size_t size) {
            // The bytes belong to the module's buffer, which is gone once the writer returns,
            // hence the copy.
            static_cast<ns::Data*>(user)->assign(data, data + size);
        },
        &written);
    if (!done || written.empty()) return std::nullopt;
    return written;
}

}  // namespace cg::metafields
