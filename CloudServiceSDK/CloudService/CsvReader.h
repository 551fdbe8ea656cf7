#pragma once
// CsvReader: reads comma-separated text (RFC 4180) into rows of fields, as the storage server
// writes its chat-room lists and search answers.
//
//   - Fields are separated by commas; a row ends at CR LF, LF or a lone CR.
//   - A field that holds commas, quotes or line breaks is enclosed in double quotes; a quote inside
//     it is written twice. Line breaks inside quotes are kept as written.
//   - An empty line is a row of one empty field; a line break at the very end of the text ends
//     the last row and starts none.
//   - A UTF-8 byte order mark at the start is skipped.
//
// The reader is strict where a lenient one would have to guess: a quote inside an unquoted field,
// text between a closing quote and the next separator, and a quoted field that never closes are
// errors (domain kErrorDomain), after which no further row is read. Error texts name the line,
// never the server's data.
//
// The reader does not copy the text: it must outlive the reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"

class CsvReader {
public:
    using Row = std::vector<std::string>;

    static constexpr const char* kErrorDomain = "CSVReaderErrorDomain";
    enum ErrorCode : std::int64_t {
        kErrorUnterminatedQuote = 1,     // a quoted field runs to the end of the text
        kErrorQuoteInUnquotedField = 2,  // a quote inside a field that does not begin with one
        kErrorTextAfterQuote = 3,        // something other than a separator after a closing quote
        kErrorInvalidEncoding = 4,       // used by callers that check the text's encoding first
    };

    explicit CsvReader(std::string_view text);

    // Reads the next row into row (replacing its contents). False at the end of the text and on an
    // error; error() tells the two apart.
    bool readRow(Row& row);
    const std::optional<ns::Error>& error() const { return error_; }
    // The line (from 1) where the next row begins.
    std::size_t line() const { return line_; }

    // Every row of the text; null when the text is malformed (the error then goes to *error).
    static std::optional<std::vector<Row>> readAll(std::string_view text, ns::Error* error = nullptr);

    // An error of kErrorDomain with the code and the description.
    static ns::Error makeError(std::int64_t code, const std::string& description);

private:
    bool fail(std::int64_t code, const std::string& description);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::optional<ns::Error> error_;
};
