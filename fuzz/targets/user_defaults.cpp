// The user-defaults file: whatever is in it, the defaults read it without fault, keep its values
// through a write of a change, and the file stays readable by the user alone.
#include <sys/stat.h>

#include <filesystem>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"

// The order matters: the case's bytes go into the file first, one defaults object reads and
// changes it, and that object is destroyed at the inner brace before the file is examined and a
// second object reads it again.
CC_FUZZ_TARGET(user_defaults) {
    fuzz::setUpSandbox();
    const std::string folder = fuzz::sandboxHome() + "/Preferences-fuzz";
    ns::FileManager::createDirectory(folder, true);
    const std::string file = folder + "/fuzz.plist";
    FUZZ_CHECK(ns::FileManager::writeFile(file, std::string_view(reinterpret_cast<const char*>(data), size), false, 0600),
               "a file of the case could not be written");

    ns::Value::Dictionary before;
    {
        ns::UserDefaults defaults("fuzz", folder);
        FUZZ_CHECK(defaults.filePath() == file, "unexpected defaults file " + defaults.filePath());
        before = defaults.dictionaryRepresentation();
        // The getters run on each key whatever type its value has, and their results are dropped:
        // the point is that a mismatched type causes no fault.
        for (const auto& [key, value] : before) {
            FUZZ_CHECK(fuzz::isValidUtf8(key), "key not UTF-8");
            (void)defaults.stringForKey(key);
            (void)defaults.integerForKey(key);
            (void)defaults.boolForKey(key);
            (void)defaults.doubleForKey(key);
            (void)defaults.stringArrayForKey(key);
        }
        FUZZ_CHECK(defaults.setString("changed", "fuzz.marker"), "a plain string was refused");
        FUZZ_CHECK(defaults.synchronize(), "the change could not be written");
    }
    struct stat info {};
    FUZZ_CHECK(::stat(file.c_str(), &info) == 0, "the defaults file is gone");
    // The mask keeps the nine permission bits, and the match is exact, so 0644 fails and so does
    // 0400.
    FUZZ_CHECK((info.st_mode & 0777) == 0600, "the defaults file is readable by others");

    // Assigning through the key also covers a case whose file already held fuzz.marker: the old
    // value is replaced, as setString should have done.
    ns::Value::Dictionary expected = before;
    expected["fuzz.marker"] = ns::Value("changed");
    ns::UserDefaults reread("fuzz", folder);
    FUZZ_CHECK(fuzz::sameValue(ns::Value(reread.dictionaryRepresentation()), ns::Value(expected)),
               "values changed through a write");
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
