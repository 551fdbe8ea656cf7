#pragma once
// ns::DamagedFiles: how a record of the home that cannot be read (a settings file, a store, an
// index, or a part of its folder's path that is no folder) is kept and said. The reader sets it
// aside under a name of its own beside it before anything can write over it
// (<name>.damaged-<UTC date and time>[-n]; of one record's copies the one just made and the
// newest others by change time, kCopiesKept in all, are kept, older ones go), starts afresh, and
// tells the person once what was reset and where the damaged file is kept: the text goes to the
// listener the application sets (which shows it); a text told before a listener is set waits
// for it. A text about a copy waits in a mark too (kUnsaidMark, in the copy's folder, removed
// once told), so that a run that ends before its listener leaves the text to the next start:
// its first read of a record in that folder tells it (FileManager::readRecord).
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
    static constexpr const char* kUnsaidMark = ".damaged-unsaid";

    // Renames the file (whatever it is: a link is renamed, not followed) aside in its folder,
    // opened as FileManager::openRecordFolder() does (no part of it through a link); answers its
    // new path, nullopt when it could not be renamed (it then stays where it is).
    static std::optional<std::string> setAside(const std::string& path);
    // setAside(), then tells localizedFormat(messageKey, where it is kept) (its own path when it
    // could not be set aside). Answers where it is kept.
    static std::string setAsideAndTell(const std::string& path, const std::string& messageKey);
    // The copies set aside for path, oldest first (by change time).
    static std::vector<std::string> copiesOf(const std::string& path);

    static void tell(const std::string& message);
    // tell(), for a text about the copy set aside at `copy`: until told, the mark beside the
    // copy keeps it for the next start.
    static void tellAbout(const std::string& copy, const std::string& message);
    // Tells what the mark in the opened folder holds from an earlier run (once a run; the mark
    // goes once told).
    static void tellUnsaidIn(int folder, const std::string& folderPath);
    using Listener = std::function<void(const std::string& message)>;
    // Replaces the listener (nullptr: none); waiting texts go to it at once.
    static void setListener(Listener listener);
    // Tests: the texts that wait for a listener; forgetting them with the marks that keep them
    // (a new case); and forgetting them as a run that ends does (their marks stay for the next).
    static std::vector<std::string> waitingForTesting();
    static void resetForTesting();
    static void endRunForTesting();
};

}  // namespace ns
