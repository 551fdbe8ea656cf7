// Comma-separated answers (chat-room lists, search answers): rows read write back as CSV that
// reads as the same rows, and row-by-row reading agrees with reading all at once.
#include <string_view>

#include "CloudServiceSDK/CloudService/CsvReader.h"
#include "fuzz/FuzzTarget.h"

namespace {

std::string written(const std::vector<CsvReader::Row>& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += "\r\n";
        for (std::size_t f = 0; f < rows[r].size(); ++f) {
            if (f) out += ',';
            out += '"';
            for (char c : rows[r][f]) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

}  // namespace

CC_FUZZ_TARGET(csv_reader) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ns::Error error;
    const auto rows = CsvReader::readAll(text, &error);

    CsvReader reader(text);
    std::vector<CsvReader::Row> streamed;
    CsvReader::Row row;
    while (reader.readRow(row)) streamed.push_back(row);
    FUZZ_CHECK(rows.has_value() == !reader.error().has_value(), "readAll and readRow disagree on an error");
    if (!rows) {
        FUZZ_CHECK(error.domain == CsvReader::kErrorDomain, "error of another domain");
        FUZZ_CHECK(error.localizedDescription().size() < 200, "error text carries the answer");
        return 0;
    }
    FUZZ_CHECK(*rows == streamed, "readAll and readRow read different rows");
    for (const auto& r : *rows) FUZZ_CHECK(!r.empty(), "a row without fields");

    const std::string again = written(*rows);
    const auto reread = CsvReader::readAll(again);
    FUZZ_CHECK(reread.has_value(), "rows written back do not read: " + fuzz::shown(again));
    // A text of one empty line is one row of one empty field; written back it is the same.
    FUZZ_CHECK(*reread == *rows, "rows written back read differently");
    return 0;
}
