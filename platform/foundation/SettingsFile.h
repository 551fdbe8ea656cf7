#pragma once
// ns::SettingsFile: the stand-in for the system's settings screen, where the user edits the
// settings an application's settings bundle declares. The values live in a text file outside
// the application, one "Key = value" a line ('#' starts a comment line), which the user edits
// with any editor:
//
//   # ServerIP_key = 127.0.0.1
//   ServerPort_key = 8443
//   UseProxy_key = NO
//
// Only the keys of the bundle's specifiers are read (a toggle's value is YES/NO, true/false or
// 1/0; any other specifier's value is the text after '=', trimmed, possibly empty). A key that
// the file leaves out (or comments out) has no value of its own, so the registered defaults
// answer for it, as for a setting the user never touched.
//
// load() takes the file into the user defaults: at the first load every key of the bundle (set
// or removed), later only the keys whose value in the file changed since the previous load, so
// a value the application wrote itself stays until the user changes that key in the file. The
// changed keys go in as one change: one change notification, posted on the calling thread.
// Loading a file that did not change posts nothing.
//
// startWatching() follows the file with inotify (its folder, so that editors that replace the
// file are seen) and loads it again on the main run loop after each change on disk; the
// notification is then posted on the main thread. The application's own writes go to the user
// defaults, never to this file, so they do not trigger it.
//
// A missing file is created from the bundle (each key commented out with its default; keys
// without a default, such as a password, get none), mode 0600. The file may hold a password:
// a file readable by others is made readable by its owner alone when it is loaded.
//
// Threads: construct, load and destroy on the main thread; the watcher thread only queues
// work on the main run loop. Ownership: held by a shared_ptr (the watcher's queued loads hold
// it weakly); the destructor stops the watcher.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"

namespace ns {

class UserDefaults;

// One entry of a settings bundle's "PreferenceSpecifiers" (Root.plist) that has a "Key".
struct SettingsSpecifier {
    std::string type;   // "PSTextFieldSpecifier", "PSToggleSwitchSpecifier", ...
    std::string key;
    std::string title;
    Value defaultValue;  // null when the specifier has no "DefaultValue"
    bool isToggle() const { return type == "PSToggleSwitchSpecifier"; }
};

class SettingsFile : public std::enable_shared_from_this<SettingsFile> {
public:
    // The specifiers with a key of the bundle's Root.plist, in its order; nullopt when the
    // file cannot be read or has no "PreferenceSpecifiers" array.
    static std::optional<std::vector<SettingsSpecifier>> readBundle(const std::string& rootPlistPath);
    // "<resourcesDirectory()>/Settings.bundle/Root.plist"
    static std::string bundleRootPlistPath();
    // The text of a new settings file for these specifiers.
    static std::string templateText(const std::vector<SettingsSpecifier>& specifiers);

    // The file must be a regular file (a symbolic link is refused, not followed) of at most
    // kMaxFileBytes. At most kMaxProblems skipped lines are reported, then one line counting the
    // rest; keys are shown with every byte that is not printable ASCII as \xNN.
    static constexpr std::size_t kMaxFileBytes = 1048576;
    static constexpr std::size_t kMaxProblems = 20;

    struct Parsed {
        Value::Dictionary values;           // key -> value, only keys the file sets
        std::vector<std::string> problems;  // "line 3: ..." for lines that were skipped
    };
    static Parsed parse(const std::string& text, const std::vector<SettingsSpecifier>& specifiers);

    static std::shared_ptr<SettingsFile> create(std::string path, std::vector<SettingsSpecifier> specifiers,
                                                std::shared_ptr<UserDefaults> defaults);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    const std::string& path() const { return path_; }

    // Creates the file when missing, reads it and takes it into the user defaults (see
    // above). Answers false, changing nothing, when it cannot be created or read; `error`
    // then says why. Skipped lines are reported through problems().
    bool load(std::string* error = nullptr);
    const std::vector<std::string>& problems() const { return problems_; }
    // How many loads changed the user defaults (each posted one notification).
    int appliedChangeCount() const { return appliedChanges_; }

    // Follows the file (see above). Answers false when inotify is not available.
    bool startWatching();
    void stopWatching();

private:
    SettingsFile(std::string path, std::vector<SettingsSpecifier> specifiers,
                 std::shared_ptr<UserDefaults> defaults);
    void watch(int inotifyFd, int stopFd, std::weak_ptr<SettingsFile> self);

    const std::string path_;
    const std::vector<SettingsSpecifier> specifiers_;
    const std::shared_ptr<UserDefaults> defaults_;
    std::optional<Value::Dictionary> lastLoaded_;  // the file's values at the previous load
    std::vector<std::string> problems_;
    int appliedChanges_ = 0;
    std::thread watcher_;
    int stopPipe_[2] = {-1, -1};
};

}  // namespace ns
