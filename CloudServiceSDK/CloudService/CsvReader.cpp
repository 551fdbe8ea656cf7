#include "CloudServiceSDK/CloudService/CsvReader.h"

#include <utility>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line breaks in text: CR LF, LF and a lone CR each count once.
std::size_t countLineBreaks(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++n;
        } else if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) {
            ++n;
        }
    }
    return n;
}

}  // namespace

CsvReader::CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) pos_ = kByteOrderMark.size();
}

ns::Error CsvReader::makeError(std::int64_t code, const std::string& description) {
    return ns::Error{kErrorDomain, code,
                     ns::Value::dictionary({{ns::kLocalizedDescriptionKey, description}})};
}

bool CsvReader::fail(std::int64_t code, const std::string& description) {
    error_ = makeError(code, description);
    return false;
}

bool CsvReader::readRow(Row& row) {
    row.clear();
    if (error_ || pos_ >= text_.size()) return false;
    const std::size_t size = text_.size();
    while (true) {
        std::string field;
        if (pos_ < size && text_[pos_] == '"') {
            const std::size_t openedOnLine = line_;
            ++pos_;
            while (true) {
                const std::size_t quote = text_.find('"', pos_);
                if (quote == std::string_view::npos) {
                    line_ += countLineBreaks(text_.substr(pos_));
                    pos_ = size;
                    row.clear();
                    return fail(kErrorUnterminatedQuote, "CSV: the quoted field opened on line " +
                                                             std::to_string(openedOnLine) + " is not closed");
                }
                const std::string_view part = text_.substr(pos_, quote - pos_);
                line_ += countLineBreaks(part);
                field.append(part);
                pos_ = quote + 1;
                if (pos_ < size && text_[pos_] == '"') {  // a doubled quote stands for one
                    field += '"';
                    ++pos_;
                    continue;
                }
                break;
            }
            if (pos_ < size && text_[pos_] != ',' && text_[pos_] != '\r' && text_[pos_] != '\n') {
                row.clear();
                return fail(kErrorTextAfterQuote,
                            "CSV: text follows a closing quote on line " + std::to_string(line_));
            }
        } else {
            std::size_t end = text_.find_first_of(",\r\n\"", pos_);
            if (end == std::string_view::npos) end = size;
            if (end < size && text_[end] == '"') {
                row.clear();
                return fail(kErrorQuoteInUnquotedField,
                            "CSV: a quote inside an unquoted field on line " + std::to_string(line_));
            }
            field.assign(text_.substr(pos_, end - pos_));
            pos_ = end;
        }
        row.push_back(std::move(field));

        if (pos_ >= size) return true;
        const char c = text_[pos_++];
        if (c == ',') continue;
        if (c == '\r' && pos_ < size && text_[pos_] == '\n') ++pos_;
        ++line_;
        return true;
    }
}

std::optional<std::vector<CsvReader::Row>> CsvReader::readAll(std::string_view text, ns::Error* error) {
    CsvReader reader(text);
    std::vector<Row> rows;
    Row row;
    while (reader.readRow(row)) rows.push_back(std::move(row));
    if (reader.error()) {
        if (error) *error = *reader.error();
        return std::nullopt;
    }
    return rows;
}
