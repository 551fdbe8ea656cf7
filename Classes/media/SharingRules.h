#pragma once
// SharingRules: the decisions of the net-print and web-link screens that do not need a screen:
// the keep-days titles and the password test of the registration form, the rows of the
// registration list and the delete path of a registration, the thumbnail grid and the fit of a
// page image, the pickers' ranges of the web-link form, and the texts of a created web link.
//
// Stateless; any thread (the texts are looked up in the string tables).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace sharing {

// ---------------------------------------------------------------- net print

// The keep-days title of row n: today for 0, else "n days".
std::string periodString(std::uint64_t n);
// Exactly four characters that print back as themselves with "%04ld" (four decimal digits).
bool isFourDigitPassword(const std::string& text);
// The first line of a registration's row: the print number while the result code is below 1,
// else the reason it cannot be printed. A registration without a print number whose code is
// negative says why it has none (the registration's result message for that code).
std::string registrationFirstLine(const std::string& resultCode, const std::string& printID);
// The date lines of a row: the server's date (an HTTP date) in local time as the file lists show
// dates ("yyyy-MM-dd HH:mm"), under its label; a text that is no HTTP date is shown as it came.
std::string registrationUploadLine(const std::string& serverDate);
std::string registrationEndLine(const std::string& serverDate);
// Only a registration whose result code is 0 opens its thumbnails.
bool opensThumbnails(const std::string& resultCode);
// The addresses of the thumbnail text ("|" between them; an empty text gives one empty address),
// the first kMostGridPages of them at the most: `cut` says whether there were more.
constexpr std::size_t kMostGridPages = 2000;
std::vector<std::string> splitThumbnails(const std::string& thumbnail, bool* cut = nullptr,
                                         std::size_t most = kMostGridPages);
// The delete path of a registration: its key as one percent-encoded segment; none for a key that
// is empty, "." or "..".
std::optional<std::string> registrationDeletePath(const std::string& key);

// The grid: eight columns, a pitch of 127 points, 120-point placeholders 7 points in.
constexpr int kGridColumns = 8;
constexpr double kGridPitch = 127;
constexpr double kGridCell = 120;
constexpr double kGridMargin = 7;
cg::Rect thumbnailFrame(std::size_t index);
double gridContentHeight(std::size_t count);
// An image of w x h fitted, centred, into an area of areaW x areaH; the whole area without a size.
cg::Rect fitImage(double w, double h, double areaW, double areaH);

// ---------------------------------------------------------------- web link

// A picker over min ... max: its row count (one row of the minimum when the maximum is below it)
// and the row of a value, clamped into the rows.
struct PickerRange {
    std::int64_t min = 1;
    std::int64_t max = 1;
    int rows() const;
    int rowOf(std::int64_t value) const;
    std::int64_t valueAt(int row) const;
};

// What the result screen shows and sends of a created link.
struct WebLinkTexts {
    std::string validDay;
    std::int64_t hours = 0;
    std::string downloadUrl;
    std::string downloadPassword;
    std::string content;
    std::string content1;
    std::string content2;
};
// From the facade's answer ("validDay", "period", "downloadPassword", "downloadUrl"), the base
// address of download links, and the device's time zone and region. A missing value is empty; an
// end of validity that is no RFC 1123 date is shown as sent. brandKey maps a key to the brand's.
WebLinkTexts webLinkTexts(const std::map<std::string, std::string>& answer, const std::string& baseAddress,
                          const std::string& timeZone, const std::string& locale, bool nonJapanRegion,
                          const std::function<std::string(const std::string&)>& brandKey);

}  // namespace sharing
