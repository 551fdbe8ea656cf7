/*
 * Scans markup as it arrives in pieces and refuses it once a tag is too long, has too many
 * attributes or nests too deep, without building a tree. feed() drives a state machine whose
 * state, counters and last byte live in the object, so a tag, comment or CDATA section may be cut
 * anywhere between two calls. Plain tags are dealt with inside the text state, the rest in states
 * of their own. The first refusal sticks and ends the scan. Tag names are not compared and
 * unfinished markup is not refused: only the bounds count. The one-shot check runs a fresh scan
 * over a whole text and can also limit its elements.
 */
#include "platform/xml/XmlAnswerBudget.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ns {

namespace {

static_assert(XmlAnswerBudget::kMaxDepth == 48 && XmlAnswerBudget::kMaxTagAttributes == 256 &&
                  XmlAnswerBudget::kMaxTagBytes == 1048576,
              "the refusals below name the bounds");
// The refusal texts spell the numbers out, so a bound changed in the header has to be changed here
// too.
constexpr const char* kTooDeep = "the answer nests elements deeper than 48";
constexpr const char* kTooManyAttributes = "a tag of the answer has more than 256 attributes";
constexpr const char* kTagTooLong = "a tag of the answer is longer than 1048576 bytes";
constexpr const char* kTooManyElements = "the answer has more elements than its reader may hold";

// The first byte in [p, end) that is one of `Cs`, or end. Markup and texts between tags are mostly
// short, a few to a few dozen bytes: a call of memchr costs more than it saves on them, and a byte
// loop took about seven instructions a byte of a listing (the scan was a tenth of the listing's
// read). Sixteen bytes are compared at once where the processor has SSE2 (every x86-64 one), the
// rest one by one.
template <char... Cs>
const char* findScanByte(const char* p, const char* end) {
#if defined(__SSE2__)
    // A block is loaded only while 16 bytes are left, so the load never reads past end; it is the
    // unaligned load because p may stand at any address.
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)))), ...);
        // Bit i of the mask stands for byte i of the block, so the lowest set bit is the first
        // hit: a '<' at byte 5 gives mask 32 and p + 5. The count of trailing zeros is undefined
        // for 0, hence the test before it.
        if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && ((*p != Cs) && ...)) ++p;
    return p;
}

// The first byte of a start tag that changes what the scan knows (quotes, '=' and '>'), or end.
const char* findScanStartTagByte(const char* p, const char* end) {
    return findScanByte<'"', '\'', '=', '>'>(p, end);
}

constexpr const char* kCommentOpening = "--";
constexpr const char* kCdataOpening = "[CDATA[";

}  // namespace

// Keeps the first reason only. The pointer is stored, not the text, so `why` must outlive the
// scan, as the constants above do.
void XmlMarkupScan::refuse(const char* why) {
    if (!refusal_) refusal_ = why;
}

// Counts one byte of a tag or declaration that is read byte by byte. Byte 1048576 still passes,
// the next one is refused. The states that skip ahead add whole lengths to the same counter
// instead.
bool XmlMarkupScan::countTagByte() {
    if (++tagBytes_ <= XmlAnswerBudget::kMaxTagBytes) return true;
    refuse(kTagTooLong);
    return false;
}

// Returns false once a bound is broken, and on every later call. True means only that no bound is
// broken so far; the bytes may end inside a tag, and the next call goes on from there.
bool XmlMarkupScan::feed(std::string_view bytes) {
    if (refusal_) return false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        switch (state_) {
        case State::Text: {
            // The common run of an answer, texts and plain tags one after the other, stays in
            // this loop; a tag with attributes, a comment, a CDATA section, a processing
            // instruction or a tag cut by the end of the bytes goes on in the states below.
            for (;;) {
                p = findScanByte<'<'>(p, end);
                if (p == end) return true;
                const char* const tag = p++;
                // The kind of tag cannot be told here yet, or it needs its own state. Only the '<'
                // is counted, and p stays on the byte after it, which may come with the next call.
                if (p == end || *p == '!' || *p == '?') {
                    state_ = State::Open;
                    tagBytes_ = 1;
                    break;
                }
                if (*p == '/') {
                    const char* q = findScanByte<'>'>(p + 1, end);
                    if (q == end) {
                        state_ = State::EndTag;
                        // Counts the "</" already seen; the end tag's state then adds the rest
                        // from p on.
                        tagBytes_ = static_cast<std::size_t>(p + 1 - tag);
                        ++p;
                        break;
                    }
                    if (static_cast<std::size_t>(q + 1 - tag) > XmlAnswerBudget::kMaxTagBytes) {
                        refuse(kTagTooLong);
                        return false;
                    }
                    // A stray end tag leaves the depth at zero instead of taking it below.
                    if (depth_ > 0) --depth_;
                    p = q + 1;
                    continue;
                }
                const char* q = findScanStartTagByte(p, end);
                // Anything but a '>' first means an '=' or a quote, or that the tag is cut, so the
                // fast path does not apply: "<a>" and "<br/>" stay here, "<a b='1'>" does not.
                if (q == end || *q != '>') {
                    // This tag's first byte after '<' is read again by the start tag's state.
                    state_ = State::StartTag;
                    tagBytes_ = 1;
                    attributes_ = 0;
                    quote_ = 0;
                    previous_ = '<';
                    break;
                }
                if (static_cast<std::size_t>(q + 1 - tag) > XmlAnswerBudget::kMaxTagBytes) {
                    refuse(kTagTooLong);
                    return false;
                }
                ++elements_;
                // A '/' right before '>' makes an empty element, which counts as an element but
                // opens no level. Level 48 passes, 49 is refused. The start tag's state applies
                // the same rule, so the two must change together.
                if (q[-1] != '/' && ++depth_ > XmlAnswerBudget::kMaxDepth) {
                    refuse(kTooDeep);
                    return false;
                }
                p = q + 1;
            }
            break;
        }
        case State::Open: {
            const char c = *p;
            if (c == '/') {
                state_ = State::EndTag;
                ++tagBytes_;
                ++p;
            } else if (c == '?') {
                state_ = State::Pi;
                after_ = State::Text;
                // Cleared so that the '?' of the opening cannot also serve as that of the closing:
                // "<?>" is still open.
                previous_ = 0;
                ++p;
            } else if (c == '!') {
                state_ = State::Bang;
                bangMatched_ = 0;
                bangMayBeComment_ = bangMayBeCdata_ = true;
                ++tagBytes_;
                ++p;
            } else {
                // This byte is the tag's first after '<' (read again as part of the tag).
                state_ = State::StartTag;
                attributes_ = 0;
                quote_ = 0;
                previous_ = '<';
            }
            break;
        }
        case State::StartTag: {
            // The bytes between the ones that matter are passed over by a table; they are counted
            // by the tag's length, not one by one.
            const char* q = p;
            bool ended = false;
            while (q < end) {
                if (quote_) {
                    // Inside a quoted value only the same quote matters, so a '>' or '=' there
                    // neither ends the tag nor counts as an attribute.
                    const void* at = std::memchr(q, quote_, static_cast<std::size_t>(end - q));
                    if (!at) {
                        q = end;
                        break;
                    }
                    q = static_cast<const char*>(at);
                    previous_ = *q++;
                    quote_ = 0;
                    continue;
                }
                q = findScanStartTagByte(q, end);
                if (q == end) break;
                const char c = *q;
                if (c == '>') {
                    // When '>' is the first byte of this call, the byte before it came earlier:
                    // "<a/" followed by ">" is still an empty element only because previous_ was
                    // kept.
                    const char before = q > p ? q[-1] : previous_;
                    ++q;
                    ended = true;
                    ++elements_;
                    if (before != '/' && ++depth_ > XmlAnswerBudget::kMaxDepth) {
                        refuse(kTooDeep);
                        return false;
                    }
                    break;
                }
                if (c == '=') {
                    // Attributes are counted by their '=' outside quotes, so the 257th '=' is
                    // refused.
                    if (++attributes_ > XmlAnswerBudget::kMaxTagAttributes) {
                        refuse(kTooManyAttributes);
                        return false;
                    }
                } else {
                    quote_ = c;
                }
                previous_ = *q++;
            }
            // Keeps the last byte for the next call, which may begin with the '>'.
            if (q > p && !ended) previous_ = q[-1];
            tagBytes_ += static_cast<std::size_t>(q - p);
            if (tagBytes_ > XmlAnswerBudget::kMaxTagBytes) {
                refuse(kTagTooLong);
                return false;
            }
            p = q;
            if (ended) state_ = State::Text;
            break;
        }
        case State::EndTag: {
            const char* q = findScanByte<'>'>(p, end);
            const bool at = q < end;
            if (at) ++q;
            tagBytes_ += static_cast<std::size_t>(q - p);
            if (tagBytes_ > XmlAnswerBudget::kMaxTagBytes) {
                refuse(kTagTooLong);
                return false;
            }
            p = q;
            if (at) {
                if (depth_ > 0) --depth_;
                state_ = State::Text;
            }
            break;
        }
        case State::Bang: {
            const char c = *p;
            // The two openings differ in their first byte, so at most one candidate survives it.
            // Each later byte is compared only while its candidate still holds, which keeps the
            // index inside that opening.
            if (bangMatched_ == 0) {
                bangMayBeComment_ = c == kCommentOpening[0];
                bangMayBeCdata_ = c == kCdataOpening[0];
            } else {
                bangMayBeComment_ = bangMayBeComment_ && c == kCommentOpening[bangMatched_];
                bangMayBeCdata_ = bangMayBeCdata_ && c == kCdataOpening[bangMatched_];
            }
            if (!bangMayBeComment_ && !bangMayBeCdata_) {
                // A declaration: this byte is read again as part of it.
                state_ = State::Declaration;
                quote_ = 0;
                bracket_ = 0;
                break;
            }
            ++p;
            if (!countTagByte()) return false;
            ++bangMatched_;
            if (bangMayBeComment_ && bangMatched_ == std::strlen(kCommentOpening)) {
                state_ = State::Comment;
                after_ = State::Text;
                closers_ = 0;
            } else if (bangMayBeCdata_ && bangMatched_ == std::strlen(kCdataOpening)) {
                state_ = State::Cdata;
                closers_ = 0;
            }
            break;
        }
        case State::Comment:
        case State::Cdata: {
            // The closers are counted in the object, so "--" and ">" may come in separate calls.
            // More than two also close, as in "--->", while any other byte in between starts the
            // count again. These bytes are not added to the tag's length.
            const char closer = state_ == State::Comment ? '-' : ']';
            for (; p < end; ++p) {
                const char c = *p;
                if (c == closer) {
                    ++closers_;
                } else if (c == '>' && closers_ >= 2) {
                    state_ = state_ == State::Comment ? after_ : State::Text;
                    ++p;
                    break;
                } else {
                    closers_ = 0;
                }
            }
            break;
        }
        case State::Pi: {
            for (; p < end; ++p) {
                const char c = *p;
                if (c == '>' && previous_ == '?') {
                    state_ = after_;
                    ++p;
                    break;
                }
                previous_ = c;
            }
            break;
        }
        case State::Declaration: {
            for (; p < end; ++p) {
                const char c = *p;
                // Everything from "<!" on, the part in brackets included, counts towards one tag
                // length; only the contents of comments and processing instructions inside it are
                // left out.
                if (!countTagByte()) return false;
                if (quote_) {
                    if (c == quote_) quote_ = 0;
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '[') {
                    ++bracket_;
                } else if (c == ']') {
                    if (bracket_ > 0) --bracket_;
                } else if (c == '>' && bracket_ == 0) {
                    state_ = State::Text;
                    ++p;
                    break;
                } else if (c == '<' && bracket_ > 0) {
                    // Inside the brackets a '<' may open a comment or a processing instruction,
                    // whose text must not be read as quotes or brackets: the apostrophe in "<!--
                    // don't -->" would otherwise open a quote and hide the closing ']'.
                    state_ = State::DeclOpen;
                    ++p;
                    break;
                }
            }
            break;
        }
        case State::DeclOpen:
        case State::DeclBang:
        case State::DeclBangDash: {
            const char c = *p;
            // Follows "<?" and "<!--" one byte at a time. For "<!ELEMENT" the 'E' falls back to
            // the declaration without being consumed, so it is counted once, there.
            State next = State::Declaration;  // the byte is then read again as part of it
            if (state_ == State::DeclOpen && c == '?') {
                next = State::Pi;
                after_ = State::Declaration;
                previous_ = 0;
            } else if (state_ == State::DeclOpen && c == '!') {
                next = State::DeclBang;
            } else if (state_ == State::DeclBang && c == '-') {
                next = State::DeclBangDash;
            } else if (state_ == State::DeclBangDash && c == '-') {
                next = State::Comment;
                after_ = State::Declaration;
                closers_ = 0;
            }
            if (next != State::Declaration) {
                if (!countTagByte()) return false;
                ++p;
            }
            state_ = next;
            break;
        }
        }
    }
    return true;
}

// Gives the reason for refusing a whole text, or nullopt if it passes. The element limit is
// checked after the scan, so a broken bound is reported first; exactly maxElements elements still
// pass.
std::optional<std::string> XmlMarkupScan::refusalOf(std::string_view text, std::optional<std::uint64_t> maxElements) {
    XmlMarkupScan scan;
    if (!scan.feed(text)) return std::string(scan.refusal());
    if (maxElements && scan.elements() > *maxElements) return std::string(kTooManyElements);
    return std::nullopt;
}

std::uint64_t XmlMarkupScan::maxTreeElements(std::size_t bytes) {
    const std::uint64_t budget = XmlAnswerBudget::kMaxRecordBytes;
    // Without this check the unsigned subtraction below would wrap round to a huge count.
    if (bytes >= budget) return 0;
    // The text's own bytes come off the budget first, and the division rounds down, so a remainder
    // too small for a whole element adds none.
    return (budget - bytes) / XmlAnswerBudget::kTreeElementBytes;
}

}  // namespace ns
