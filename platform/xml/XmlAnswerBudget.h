#pragma once
// ns::XmlAnswerBudget: the one budget of what an XML answer of a server may make its reader hold
// or do, and ns::XmlMarkupScan, the look at an answer's raw bytes that holds it to the budget's
// markup bounds before any parser sees them.
//
// libxml2 bounds each text and name of a document (10,000,000 bytes) but not what they add up to:
// the elements and their nesting, the records a reader makes of them, and the attributes of one
// start tag, which the installed libxml2 checks for duplicates pairwise (a tag of 200,000
// attributes costs it minutes of CPU before any callback runs). Every reader of server answers
// (the folder listings, the trees of XmlDocument::parse behind the sign-in answers and the
// groupware lists, the record streams of the groupware lists, the chat and memo lists) feeds the
// answer's bytes through an XmlMarkupScan before its parser gets them, and refuses the answer,
// keeping nothing of it, once the scan is past a bound.
//
// The scan reads markup as the parser does: quoted attribute values, comments, CDATA sections,
// processing instructions and a document type with its internal subset hide what looks like
// markup inside them. It does not check well-formedness (the parser does); on a document that is
// not well-formed its counts may be off, which the parser's own refusal makes moot.
//
// Threading: an XmlMarkupScan belongs to the reader that feeds it; the budget is constants.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

struct XmlAnswerBudget {
    // Nesting of elements (a listing nests 3 deep, the groupware lists a few more).
    static constexpr int kMaxDepth = 48;
    // Attributes of one start tag (namespace declarations count); the protocol's answers carry a
    // handful at most.
    static constexpr std::size_t kMaxTagAttributes = 256;
    // Bytes of one tag, from its '<' to its '>' (a document type with its internal subset counts
    // as one).
    static constexpr std::size_t kMaxTagBytes = 1024 * 1024;
    // The bytes of the records a reader makes of one answer. A folder of 100,000 entries, every
    // field filled (about 1 KB of XML an entry), makes about 60 MiB of records.
    static constexpr std::uint64_t kMaxRecordBytes = 256ull * 1024 * 1024;
    // What one element costs a reader that builds a tree (its node, its text node, their names and
    // links), for the record bytes of a tree: elements * kTreeElementBytes + the answer's bytes.
    static constexpr std::uint64_t kTreeElementBytes = 256;
};

class XmlMarkupScan {
public:
    XmlMarkupScan() = default;

    // Looks at the next bytes of the answer. False once the answer is past a bound (and from then
    // on); refusal() then says which.
    bool feed(std::string_view bytes);
    bool refused() const { return refusal_ != nullptr; }
    const char* refusal() const { return refusal_; }
    // Start tags seen so far.
    std::uint64_t elements() const { return elements_; }

    // The whole answer at once: why it is refused, or nullopt. With maxElements, an answer of
    // more start tags than that is refused too.
    static std::optional<std::string> refusalOf(std::string_view text,
                                                std::optional<std::uint64_t> maxElements = std::nullopt);
    // The most start tags a tree of an answer of `bytes` bytes may have within kMaxRecordBytes.
    static std::uint64_t maxTreeElements(std::size_t bytes);

private:
    enum class State {
        Text,
        Open,        // after '<'
        StartTag,
        EndTag,
        Bang,        // after "<!", telling a comment, a CDATA section and a declaration apart
        Comment,
        Cdata,
        Pi,
        Declaration,  // "<!DOCTYPE ..." and other declarations, with an internal subset
        DeclOpen,     // after '<' inside a declaration's internal subset
        DeclBang,     // after "<!" there
        DeclBangDash  // after "<!-" there
    };

    void refuse(const char* why);
    bool countTagByte();

    State state_ = State::Text;
    State after_ = State::Text;  // where a comment or processing instruction returns to
    char quote_ = 0;
    char previous_ = 0;
    int depth_ = 0;
    int bracket_ = 0;
    std::size_t tagBytes_ = 0;
    std::size_t attributes_ = 0;
    std::size_t bangMatched_ = 0;  // of "--" or "[CDATA[" after "<!"
    bool bangMayBeComment_ = true;
    bool bangMayBeCdata_ = true;
    int closers_ = 0;  // '-' of a comment's end, ']' of a CDATA section's end seen in a row
    std::uint64_t elements_ = 0;
    const char* refusal_ = nullptr;
};

}  // namespace ns
