#pragma once
// CompactRecord: the small binary encoding of the offline listing files (CloudServiceCommand's
// listing file, fileInformation's compact record). Unsigned numbers are LEB128 varints, signed
// ones zigzag-coded first, texts a varint length and the bytes. The reader never reads past its
// end: a short or damaged record makes every later read fail (ok() false) and answer zero or empty.
//
// Plain values, used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace compactrecord {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    // Encoded apart and appended whole: a byte at a time grew the string byte by byte (a listing's
    // records write their texts' lengths by the hundred thousand).
    void unsignedNumber(std::uint64_t v) {
        char bytes[kMaxNumberBytes];
        out_.append(bytes, encode(v, bytes));
    }
    void signedNumber(std::int64_t v) {
        unsignedNumber((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    void text(std::string_view v) {
        unsignedNumber(v.size());
        out_.append(v);
    }
    void byte(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }

private:
    static constexpr std::size_t kMaxNumberBytes = 10;
    // v as a varint into `bytes`; answers its length.
    static std::size_t encode(std::uint64_t v, char* bytes) {
        std::size_t n = 0;
        while (v >= 0x80) {
            bytes[n++] = static_cast<char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        bytes[n++] = static_cast<char>(v);
        return n;
    }

    std::string& out_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return position_ >= in_.size(); }
    std::size_t position() const { return position_; }

    std::uint64_t unsignedNumber() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!ok_ || position_ >= in_.size()) return fail();
            const auto c = static_cast<std::uint8_t>(in_[position_++]);
            v |= static_cast<std::uint64_t>(c & 0x7f) << shift;
            if (!(c & 0x80)) return v;
        }
        return fail();
    }
    std::int64_t signedNumber() {
        const std::uint64_t v = unsignedNumber();
        return static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
    }
    std::string_view text() {
        const std::uint64_t size = unsignedNumber();
        if (!ok_ || size > in_.size() - position_) {
            fail();
            return {};
        }
        const std::string_view v = in_.substr(position_, static_cast<std::size_t>(size));
        position_ += static_cast<std::size_t>(size);
        return v;
    }
    std::uint8_t byte() {
        if (!ok_ || position_ >= in_.size()) return static_cast<std::uint8_t>(fail());
        return static_cast<std::uint8_t>(in_[position_++]);
    }

private:
    std::uint64_t fail() {
        ok_ = false;
        return 0;
    }

    std::string_view in_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

}  // namespace compactrecord
