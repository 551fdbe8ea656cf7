#pragma once
// ns::ProgramFiles: the files that belong to the program besides its executable (a module it
// opens, a helper program it starts), found relative to the running executable, so that a
// client that is moved or installed elsewhere keeps finding them; and how a missing one is said.
//
// locate() answers, in this order: the environment variable's value when it is set and not
// empty (used as it is, even when no file is there: the person asked for that one); else the
// first of the relative paths, resolved against the folder of /proc/self/exe, that names an
// existing regular file; else nothing. Relative paths list the places of an installed program
// first ("name" beside it, "../lib/cloud-client/name") and then those of the build folders
// ("../platform/name" from app/, "../../platform/name" from tests/<folder>/).
//
// reportMissing() says once per part, on the standard error, that a part is missing and what
// does not work without it, and hands the same text to the listener the application sets (which
// shows it to the person); a report made before a listener is set waits for it. Thread-safe: the
// listener is called on the reporting thread (or, for a waiting report, on the one that sets it).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ns {

class ProgramFiles {
public:
    // The folder of the running executable; "" when /proc/self/exe cannot be read.
    static std::string executableFolder();
    // The first of `relativePaths` below `folder` that is an existing regular file (normalised).
    static std::optional<std::string> findBelow(const std::string& folder, const std::vector<std::string>& relativePaths);
    // $envName, else the first relative path that exists beside the executable; see above.
    static std::optional<std::string> locate(const char* envName, const std::vector<std::string>& relativePaths);

    // `part` names the missing part ("the picture metadata module"); `message` is the whole text
    // for the person. Answers true the first time for that part, false afterwards.
    static bool reportMissing(const std::string& part, const std::string& message);
    using Listener = std::function<void(const std::string& part, const std::string& message)>;
    // Replaces the listener (nullptr: none); waiting reports go to it at once.
    static void setMissingListener(Listener listener);
    // Tests: forgets what was reported and any waiting report (the listener stays).
    static void resetReportsForTesting();
};

}  // namespace ns
