#include "tools/emulator/FileRoutes.h"

#include <charconv>
#include <filesystem>

#include "tools/emulator/HttpText.h"

namespace emu {

namespace {

bool parseNumber(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::optional<ByteRange> parseRange(const std::string& value, std::uint64_t total) {
    std::string text = trim(value);
    if (text.size() >= 6 && equalsIgnoreCase(std::string_view(text).substr(0, 6), "bytes=")) {
        text = trim(std::string_view(text).substr(6));
    }
    auto dash = text.find('-');
    if (dash == std::string::npos || text.find(',') != std::string::npos) return std::nullopt;
    std::string first = trim(std::string_view(text).substr(0, dash));
    std::string last = trim(std::string_view(text).substr(dash + 1));

    if (first.empty()) {  // the last n bytes
        std::uint64_t n;
        if (!parseNumber(last, n)) return std::nullopt;
        n = std::min(n, total);
        return ByteRange{total - n, n};
    }
    std::uint64_t start;
    if (!parseNumber(first, start)) return std::nullopt;
    std::uint64_t end = total == 0 ? 0 : total - 1;
    if (!last.empty()) {
        std::uint64_t asked;
        if (!parseNumber(last, asked) || asked < start) return std::nullopt;
        end = std::min(end, asked);
    }
    if (start >= total) return ByteRange{start, 0};
    return ByteRange{start, end - start + 1};
}

Response serveFileRange(const Request& request, const std::string& filePath, HeaderList extra) {
    std::error_code ec;
    auto status = std::filesystem::status(filePath, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return Response::text(404, "No such file\n");
    const std::uint64_t total = std::filesystem::file_size(filePath, ec);
    if (ec) return Response::text(404, "No such file\n");

    Response response;
    response.headers = std::move(extra);
    if (findHeader(response.headers, "Content-Type") < 0) {
        response.headers.emplace_back("Content-Type", "application/octet-stream");
    }
    std::optional<ByteRange> range;
    if (auto value = request.header("Range")) range = parseRange(*value, total);

    if (!range) {
        response.status = 200;
        response.filePath = filePath;
        response.fileOffset = 0;
        response.fileLength = total;
    } else if (range->length == 0) {
        response.status = 206;
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(total));
    } else {
        response.status = 206;
        response.filePath = filePath;
        response.fileOffset = range->offset;
        response.fileLength = range->length;
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->offset) + "-" +
                                                           std::to_string(range->offset + range->length - 1) +
                                                           "/" + std::to_string(total));
    }
    if (response.filePath.empty() || response.fileLength == 0) response.filePath.clear();
    return response;
}

}  // namespace emu
