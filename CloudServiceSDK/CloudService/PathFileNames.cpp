/*
 * Checks the names a user types for files, folders and binders, completes them with an extension,
 * and builds date texts for folder paths and file names. checkFileName() runs the single-rule
 * tests in a fixed order and shows the message of the first one broken, so a name with several
 * faults raises one alert. The extension helpers pass their input through when there is nothing to
 * add. The date members all end in dateStringWithFormat(format, date), which fixes locale,
 * calendar and time zone. The only shared state is the list of reserved names, built once and then
 * only read.
 */
#include "CloudServiceSDK/CloudService/PathFileNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"

namespace {

// Date texts must not follow the user's language or calendar: ASCII digits, Gregorian years.
constexpr const char* kNeutralLocale = "en_US_POSIX";
constexpr const char* kGregorian = "gregorian";

// The length is given because a view made from the bare literal would end at the NUL and leave it
// out; the ten characters are nine visible ones and the NUL.
constexpr std::string_view kIllegalCharacters{"\\/:|*?<>\"\0", 10};

// Built on first use and kept; C++ makes the initialisation of a local static thread-safe. Six
// fixed names and two for each of 1 to 10 make 26.
const std::vector<std::string>& reservedNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list{"AUX", "CLOCK$", "CON", "CONFIG$", "NUL", "PRN"};
        for (long n = 1; n <= 10; ++n) {
            list.push_back(ns::format("COM%ld", n));
            list.push_back(ns::format("LPT%ld", n));
        }
        return list;
    }();
    return names;
}

bool sameExtension(std::string_view a, std::string_view b) {
    return ns::caseInsensitiveCompare(a, b) == 0;
}

// Only the exact value "1" sets a flag: a key with any other value counts as absent.
bool isSet(const std::optional<PathFileNames::Options>& options, const char* key) {
    if (!options) return false;
    auto it = options->find(key);
    return it != options->end() && it->second == "1";
}

void showAlert(const char* messageKey) {
    NeighbourServices::alertWithTitleMessage(ns::localizedString(PathFileNames::kAlertTitleKey),
                                             ns::localizedString(messageKey));
}

}  // namespace

// --- names ----------------------------------------------------------------------------------

bool PathFileNames::checkFileName(const std::optional<std::string>& name, bool isFile,
                                  const std::optional<Options>& option) {
    if (!name || name->empty()) {
        // When both binder flags are set, the rename message wins.
        if (isSet(option, kOptionIsBinderRename)) {
            showAlert(kMessageBinderRenameEnterName);
        } else if (isSet(option, kOptionIsBinderNew)) {
            showAlert(kMessageBinderNewEnterName);
        } else {
            showAlert(isFile ? kMessageInputFileName : kMessageInputFolderName);
        }
        return false;
    }
    if (hasIllegalCharacter(*name)) {
        showAlert(kMessageIllegalCharacter);
        return false;
    }
    if (hasIllegalSuffix(*name)) {
        showAlert(kMessageIllegalSuffix);
        return false;
    }
    // Both tests are needed: "con" is caught by the first, "con.txt" by the second, while
    // "console" passes both.
    if (isSpecialFileName(*name) || hasSpecialPrefix(*name)) {
        showAlert(kMessageReservedName);
        return false;
    }
    return true;
}

bool PathFileNames::hasIllegalCharacter(std::string_view name) {
    return name.find_first_of(kIllegalCharacters) != std::string_view::npos;
}

bool PathFileNames::hasIllegalSuffix(std::string_view name) {
    return name.ends_with('.') || name.ends_with(' ');
}

bool PathFileNames::isSpecialFileName(std::string_view name) {
    for (const std::string& reserved : reservedNames()) {
        if (ns::caseInsensitiveCompare(name, reserved) == 0) return true;
    }
    return false;
}

bool PathFileNames::hasSpecialPrefix(std::string_view name) {
    for (const std::string& reserved : reservedNames()) {
        // The dot keeps ordinary words out: "company" is no hit for "COM1." or any other entry,
        // and "com10.txt" is matched by "COM10.", not by "COM1.".
        if (stringHasPrefix(name, reserved + ".")) return true;
    }
    return false;
}

bool PathFileNames::stringHasPrefix(std::string_view text, std::string_view prefix) {
    return ns::rangeOfString(text, prefix, ns::CompareOptions::CaseInsensitive | ns::CompareOptions::Anchored)
        .found();
}

std::optional<std::string> PathFileNames::sameTypeFileName(const std::optional<std::string>& name,
                                                           const std::optional<std::string>& other) {
    if (!name || name->empty() || !other || other->empty()) return name;
    const std::string otherExtension = ns::pathExtension(*other);
    // "a.PDF" beside "b.pdf" stays as it is; "a.txt" beside "b.pdf" becomes "a.txt.pdf", since the
    // old extension is kept, not replaced.
    if (otherExtension.empty() || sameExtension(ns::pathExtension(*name), otherExtension)) return name;
    std::optional<std::string> result = ns::appendingPathExtension(*name, otherExtension);
    return result ? result : name;
}

std::optional<std::string> PathFileNames::makeSureFileNameDisplayName(
    const std::optional<std::string>& name, const std::optional<std::string>& extension) {
    if (!name || !extension || extension->empty()) return name;
    if (sameExtension(ns::pathExtension(*name), *extension)) return name;
    std::optional<std::string> result = ns::appendingPathExtension(*name, *extension);
    return result ? result : name;
}

std::optional<std::string> PathFileNames::makeSureFileNameInfo(
    const std::shared_ptr<const fileInformation>& info, const std::optional<std::string>& name) {
    if (!info || !name || name->empty()) return name;
    const std::string displayName = info->displayName().value_or("");
    // Shortcuts come first because their own last extension is not the target's: for
    // "report.pdf.fvrt" it is cut off, and "pdf" is read from what remains. The new name "x" then
    // gives "x.pdf.fvrt".
    if (info->fileExt() == fileInformation::kFileExtShortCut) {
        // "report.pdf.fvrt" keeps pointing at a pdf under its new name. A shortcut whose target
        // has no extension gets no empty one ("name..fvrt").
        const std::string targetExtension = ns::pathExtension(ns::deletingPathExtension(displayName));
        if (targetExtension.empty()) return ns::format("%@.fvrt", *name);
        return ns::format("%@.%@.fvrt", *name, targetExtension);
    }
    // A display name without an extension adds nothing (no name ending with ".").
    return makeSureFileNameDisplayName(name, ns::pathExtension(displayName));
}

// --- dated paths and time-based names ---------------------------------------------------------

std::string PathFileNames::dateStringWithFormat(std::string_view format) {
    return dateStringWithFormat(format, ns::Date::now());
}

std::string PathFileNames::dateStringWithFormat(std::string_view format, ns::Date date) {
    // The device's time zone ("").
    ns::DateFormatter formatter(format, kNeutralLocale, "", kGregorian);
    return formatter.format(date);
}

std::string PathFileNames::partialCurrentMouthPathFromDate() {
    return dateStringWithFormat("yyyy/MM");
}

std::string PathFileNames::partialTodayPathFromDate() {
    return dateStringWithFormat("yyyy/MM/dd");
}

std::string PathFileNames::partialDateStringPathFromDate(ns::Date date) {
    return dateStringWithFormat("yyyy年MM月dd日", date);
}

// One format in one call, so the day folder and the time in the name come from the same instant,
// even around midnight.
std::string PathFileNames::partialPathFromDate() {
    return dateStringWithFormat("yyyy/MM/dd/yyyyMMddHHmmss");
}

namespace {

std::int64_t millisecondOf(double secondsSince1970) {
    // floor() rather than truncation keeps the fraction positive before 1970: -0.25 gives -0.25 -
    // (-1) = 0.75, hence 750.
    const double fraction = secondsSince1970 - std::floor(secondsSince1970);
    const auto millisecond = static_cast<std::int64_t>(fraction * 1000.0);
    // Rounding can lift the fraction of a tiny negative time to exactly 1.0, giving 1000; the
    // clamp keeps the number at three digits.
    return std::clamp<std::int64_t>(millisecond, 0, 999);
}

}  // namespace

std::int64_t PathFileNames::currentMillisecond() {
    return millisecondOf(ns::now());
}

std::string PathFileNames::fileNameFromTime() {
    // One reading of the clock for both parts, so that the name never goes back in time across
    // a second's boundary.
    return fileNameFromDate(ns::Date(ns::now()));
}

std::string PathFileNames::fileNameFromDate(ns::Date date) {
    // Zero padding fixes the width, so names sort by time as text: 7 ms is written "_007" and
    // comes before "_012".
    return ns::format("%@_%03ld", dateStringWithFormat("yyyyMMddHHmmss", date), millisecondOf(date.secondsSince1970));
}

std::optional<std::string> PathFileNames::CalendarIdentifierGregorianNSGC() {
    return std::string(kGregorian);
}
