// The preferred language ("AppleLanguages" and the string tables) for a scope: the kana or letter
// tabs, the captions, the date texts of the screens under test.
#pragma once

#include <string>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

namespace testsupport {

class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& language) {
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(ns::Value::Array{ns::Value(language)}),
                                                            "AppleLanguages");
        ns::setPreferredLanguage(language);
    }
    ~ScopedLanguage() {
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey("AppleLanguages");
        ns::setPreferredLanguage("en");
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

}  // namespace testsupport
