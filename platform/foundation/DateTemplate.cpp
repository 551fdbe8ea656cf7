#include "platform/foundation/DateTemplate.h"

#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/IcuSupport.h"
#include "platform/foundation/IcuText.h"

namespace ns {

std::string dateFormatFromTemplate(std::string_view dateTemplate, std::string_view locale) {
    // Opening a generator loads much locale data: answers are kept per template and locale.
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, std::string> answers;
    const icu::Locale loc = icusupport::makeLocale(std::string(locale));
    std::pair<std::string, std::string> key(std::string(dateTemplate), loc.getName());
    std::lock_guard lock(mutex);
    if (auto it = answers.find(key); it != answers.end()) return it->second;

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    if (U_FAILURE(status) || !generator) return {};
    const icu::UnicodeString pattern = generator->getBestPattern(icutext::toIcu(dateTemplate), status);
    if (U_FAILURE(status)) return {};
    return answers[key] = icutext::fromIcu(pattern);
}

std::string relativeDayName(int days, std::string_view locale) {
    UDateDirection direction;
    switch (days) {
        case -1:
            direction = UDAT_DIRECTION_LAST;
            break;
        case 0:
            direction = UDAT_DIRECTION_THIS;
            break;
        case 1:
            direction = UDAT_DIRECTION_NEXT;
            break;
        default:
            return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icusupport::makeLocale(std::string(locale)), nullptr,
                                             UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString out;
    formatter.format(direction, UDAT_ABSOLUTE_DAY, out, status);
    if (U_FAILURE(status)) return {};
    return icutext::fromIcu(out);
}

}  // namespace ns
