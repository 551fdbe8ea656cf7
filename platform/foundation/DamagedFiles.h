#pragma once
// ns::DamagedFiles: how a record of the home that cannot be read (a settings file, a store, an
// index) is kept and said. The reader sets the file aside under a name of its own beside it
// before anything can write over it (<name>.damaged-<UTC date and time>[-n]; the newest
// kCopiesKept of one record are kept, older ones go), starts afresh, and tells the person once
// what was reset and where the damaged file is kept: the text goes to the listener the
// application sets (which shows it); a text told before a listener is set waits for it.
//
// Thread-safe: the listener is called on the telling thread (or, for a waiting text, on the one
// that sets it), outside the class's lock.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class DamagedFiles {
public:
    DamagedFiles() = delete;

    static constexpr int kCopiesKept = 3;
    static constexpr const char* kInfix = ".damaged-";

    // Renames the file (whatever it is: a link is renamed, not followed) aside; answers its new
    // path, nullopt when it could not be renamed (it then stays where it is).
    static std::optional<std::string> setAside(const std::string& path);
    // setAside(), then tells localizedFormat(messageKey, where it is kept) (its own path when it
    // could not be set aside). Answers where it is kept.
    static std::string setAsideAndTell(const std::string& path, const std::string& messageKey);
    // The copies set aside for path, oldest first.
    static std::vector<std::string> copiesOf(const std::string& path);

    static void tell(const std::string& message);
    using Listener = std::function<void(const std::string& message)>;
    // Replaces the listener (nullptr: none); waiting texts go to it at once.
    static void setListener(Listener listener);
    // Tests: the texts that wait for a listener, and forgetting them.
    static std::vector<std::string> waitingForTesting();
    static void resetForTesting();
};

}  // namespace ns
