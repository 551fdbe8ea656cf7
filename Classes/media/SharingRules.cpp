/*
 * Computes what the net-print and web-link screens show from plain values, without a view or
 * stored state. The registration functions read the server's result code, print number, dates and
 * key as strings and give back display lines or a path. The grid functions build on one another:
 * the content height comes from the frame of the last thumbnail. PickerRange converts between
 * wheel rows and values, and webLinkTexts turns the service's answer into the fields and message
 * texts of a created link.
 */
#include "Classes/media/SharingRules.h"

#include <algorithm>

#include "Classes/data/RecordPaths.h"
#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/StringFormat.h"

namespace sharing {

std::string periodString(std::uint64_t n) {
    if (n == 0) return ns::localizedString("word_today_now");
    return ns::localizedFormat("custom_how_much_days", static_cast<unsigned long>(n));
}

bool isFourDigitPassword(const std::string& text) {
    if (text.size() != 4) return false;
    // Digits only: a sign would print back as itself ("-123") without being a four-digit number.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The number printed back with leading zeros must equal the text: "0042" reads as 42 and
    // prints as "0042" again.
    return ns::format("%04ld", static_cast<long>(ns::integerValue(text))) == text;
}

std::string registrationFirstLine(const std::string& resultCode, const std::string& printID) {
    const auto code = ns::integerValue(resultCode);
    // This case is tested first because the next test would take it too and show an empty number.
    // Code "-1" with a print number still shows the number.
    if (code < 0 && printID.empty())
        return ns::localizedFormat("custom_no_print_number", netPrintResultMessage(resultCode));
    if (code < 1) return ns::localizedFormat("custom_print_number", printID);
    return ns::localizedFormat("custom_can_not_print", resultCode);
}

namespace {

std::string localDateText(const std::string& serverDate) {
    const auto date = dateFromRFC1123(serverDate);
    if (!date) return serverDate;
    using Unit = ns::CalendarUnit;
    const auto c = ns::Calendar::currentCalendar().components(
        Unit::Year | Unit::Month | Unit::Day | Unit::Hour | Unit::Minute, *date);
    return ns::format("%04ld-%02ld-%02ld %02ld:%02ld", c.year.value_or(0), c.month.value_or(0), c.day.value_or(0),
                      c.hour.value_or(0), c.minute.value_or(0));
}

}  // namespace

std::string registrationUploadLine(const std::string& serverDate) {
    return ns::localizedFormat("custom_netprint_registered", localDateText(serverDate));
}

std::string registrationEndLine(const std::string& serverDate) {
    return ns::localizedFormat("custom_netprint_printable_until", localDateText(serverDate));
}

bool opensThumbnails(const std::string& resultCode) {
    return ns::integerValue(resultCode) == 0;
}

std::vector<std::string> splitThumbnails(const std::string& thumbnail, bool* cut, std::size_t most) {
    std::vector<std::string> out;
    std::size_t start = 0;
    if (cut) *cut = false;
    while (true) {
        // With a limit above 0, getting here means a bar was just passed, so another address
        // follows. "a|b|c" with a limit of 2 gives a and b and sets cut; "a|b" leaves the loop at
        // the missing bar below and cut stays false.
        if (out.size() == most) {
            if (cut) *cut = true;
            break;
        }
        const auto bar = thumbnail.find('|', start);
        out.push_back(thumbnail.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return out;
}

std::optional<std::string> registrationDeletePath(const std::string& key) {
    // Percent-encoding leaves dots as they are, so "." or ".." would act as a path step and not as
    // the name of one registration.
    if (key.empty() || key == "." || key == "..") return std::nullopt;
    return "/NETPRINT/" + recordKeySegment(key);
}

cg::Rect thumbnailFrame(std::size_t index) {
    const double column = static_cast<double>(index % kGridColumns);
    const double row = static_cast<double>(index / kGridColumns);
    return {kGridMargin + kGridPitch * column, kGridMargin + kGridPitch * row, kGridCell, kGridCell};
}

double gridContentHeight(std::size_t count) {
    if (count == 0) return 0;
    // Nine thumbnails: index 8 is in row 1, its top at 7 + 127 = 134, so the height is 134 + 120 +
    // 7 = 261.
    return thumbnailFrame(count - 1).origin.y + kGridCell + kGridMargin;
}

cg::Rect fitImage(double w, double h, double areaW, double areaH) {
    if (w <= 0 || h <= 0) return {0, 0, areaW, areaH};
    // Compares the two aspect ratios by cross-multiplying. An image of 200 x 100 in 120 x 120 is
    // the wider one (24000 > 12000): it becomes 120 x 60 at y 30.
    if (w * areaH > h * areaW) {
        const double height = h * areaW / w;
        return {0, (areaH - height) / 2, areaW, height};
    }
    const double width = w * areaH / h;
    return {(areaW - width) / 2, 0, width, areaH};
}

int PickerRange::rows() const {
    return static_cast<int>(std::max<std::int64_t>(max - min + 1, 1));
}

int PickerRange::rowOf(std::int64_t value) const {
    const std::int64_t row = value - min;
    // Over 1 ... 30 the value 45 gives row 44, clamped to the last row, 29; a value below the
    // minimum gives row 0.
    return static_cast<int>(std::clamp<std::int64_t>(row, 0, rows() - 1));
}

std::int64_t PickerRange::valueAt(int row) const {
    return min + std::clamp(row, 0, rows() - 1);
}

WebLinkTexts webLinkTexts(const std::map<std::string, std::string>& answer, const std::string& baseAddress,
                          const std::string& timeZone, const std::string& locale, bool nonJapanRegion,
                          const std::function<std::string(const std::string&)>& brandKey) {
    auto value = [&answer](const char* key) {
        auto found = answer.find(key);
        return found == answer.end() ? std::string() : found->second;
    };
    auto text = [&brandKey](const char* key) { return ns::localizedString(brandKey ? brandKey(key) : key); };
    WebLinkTexts out;
    const std::string sent = value("validDay");
    if (auto date = dateFromRFC1123(sent)) {
        ns::DateFormatter formatter(nonJapanRegion ? "MMM dd, yyyy HH:mm" : "yyyy年MM月dd日 HH時mm分", locale, timeZone);
        out.validDay = formatter.format(*date);
    } else {
        out.validDay = sent;
    }
    // The period is in days: "7" gives 168 hours.
    out.hours = 24 * ns::integerValue(value("period"));
    out.downloadPassword = value("downloadPassword");
    out.downloadUrl = ns::format("%@%@", baseAddress, value("downloadUrl"));
    // The three texts differ in what they carry: content has address and password together,
    // content1 the address without the password, content2 the password alone. The argument order
    // must match the placeholders of the looked-up strings.
    out.content = ns::format(text("custom_download_url_password_enabled_time"), out.downloadUrl, out.downloadPassword,
                             static_cast<long>(out.hours), out.validDay);
    out.content1 = ns::format(text("custom_weblink_download_url_enabled_time"), out.downloadUrl,
                              static_cast<long>(out.hours), out.validDay);
    out.content2 = ns::format(text("custom_weblink_download_info_password"), out.downloadPassword);
    return out;
}

}  // namespace sharing
