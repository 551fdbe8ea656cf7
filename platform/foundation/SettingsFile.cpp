/*
 * Turns a hand-edited "Key = value" text file into changes of the user defaults. A settings
 * bundle's property list yields the specifiers, which decide the keys that are accepted, the text
 * of a newly made file and how a value is read. Loading makes the file if it is missing, reads and
 * parses it, compares the result with the previous load and stores only the differences. A watcher
 * thread looks at the file's folder and, when the file's name turns up in an event, queues another
 * load on the main run loop. The loading state has no lock, so loads must all run on one thread,
 * the main one once watching has begun.
 */
#include "platform/foundation/SettingsFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace ns {
namespace {

// Carriage return counts as blank, so a file saved with CRLF line ends parses like one with plain
// line feeds.
std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 0x7f would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Answers nullopt for anything else, the empty text included, so that parse() can report the line
// instead of taking it as off.
std::optional<bool> readToggle(const std::string& text) {
    std::string t = lower(text);
    if (t == "yes" || t == "true" || t == "1") return true;
    if (t == "no" || t == "false" || t == "0") return false;
    return std::nullopt;
}

std::string shownDefault(const SettingsSpecifier& s) {
    if (s.defaultValue.isNull()) return {};
    if (s.isToggle()) return s.defaultValue.boolValue() ? "YES" : "NO";
    return s.defaultValue.stringValue();
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "b" gives ".", so the result can always be handed
// to inotify as a folder.
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A key as a problem shows it: printable ASCII as it is, every other byte as \xNN (a terminal
// must not receive the file's control sequences), cut after 64 characters.
std::string shownKey(const std::string& key) {
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (const char c : key) {
        if (out.size() >= 64) {
            out += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5c; otherwise a key holding the four characters \x1b
        // would look the same as one holding the escape byte.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

// Reads the settings file: a regular file (a link is not followed) of at most kMaxFileBytes. A
// file that others may read is made readable by its owner alone through the open descriptor.
std::optional<std::string> readSettingsText(const std::string& path, std::string& why) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that nobody writes to; the S_ISREG test
    // below then turns it down. With O_NOFOLLOW a link as the last path component fails with
    // ELOOP.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? path + " is a symbolic link" : "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) != 0) {
        why = "cannot read " + path + ": " + std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = path + " is not a regular file";
    } else if (st.st_size > static_cast<off_t>(SettingsFile::kMaxFileBytes)) {
        why = path + " is larger than 1 MiB";
    } else {
        // Only the owner's bits survive: 0644 & 077 is 044, not zero, so the mode becomes 0644 &
        // 0700 = 0600. A file owned by another user is left as it is.
        if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0700);
        // One byte more than the limit, so that a file that grew after the fstat() is noticed:
        // filling the extra byte means it is too large.
        std::string buffer(SettingsFile::kMaxFileBytes + 1, '\0');
        std::size_t got = 0;
        while (got < buffer.size()) {
            const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got > SettingsFile::kMaxFileBytes) {
            why = path + " is larger than 1 MiB";
        } else {
            buffer.resize(got);
            text = std::move(buffer);
        }
    }
    ::close(fd);
    return text;
}

}  // namespace

std::optional<std::vector<SettingsSpecifier>> SettingsFile::readBundle(const std::string& rootPlistPath) {
    auto root = PropertyList::readFile(rootPlistPath);
    if (!root) return std::nullopt;
    const auto* list = (*root)["PreferenceSpecifiers"].asArray();
    if (!list) return std::nullopt;
    std::vector<SettingsSpecifier> out;
    for (const auto& item : *list) {
        // An entry without a key has nothing to be stored under, so it gets no line in the file.
        const auto* key = item["Key"].asString();
        if (!key || key->empty()) continue;
        out.push_back({item["Type"].stringValue(), *key, item["Title"].stringValue(), item["DefaultValue"]});
    }
    return out;
}

std::string SettingsFile::bundleRootPlistPath() {
    return resourcesDirectory() + "/Settings.bundle/Root.plist";
}

// Every setting is written commented out, so parsing a fresh template gives no values and no
// problems.
std::string SettingsFile::templateText(const std::vector<SettingsSpecifier>& specifiers) {
    std::string text =
        "# Settings of the application, read at start and again whenever this file is saved.\n"
        "# One \"Key = value\" a line. A key left commented out takes its default (shown).\n"
        "# Switches take YES or NO. This file may hold a password: keep it readable by you alone.\n";
    for (const auto& s : specifiers) {
        text += "\n";
        if (!s.title.empty()) text += "# " + s.title + "\n";
        text += "# " + s.key + " = " + shownDefault(s) + "\n";
    }
    return text;
}

// Bad lines never stop the parse: each adds one problem and the rest is still read. When a key is
// given twice the last valid line wins; a later invalid one leaves the earlier value in place.
SettingsFile::Parsed SettingsFile::parse(const std::string& text, const std::vector<SettingsSpecifier>& specifiers) {
    Parsed out;
    std::size_t start = 0;
    int lineNumber = 0;
    std::size_t skipped = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // A # opens a comment only at the start of a line, so a value may contain one.
        if (line.empty() || line[0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        auto where = "line " + std::to_string(lineNumber) + ": ";
        // The first = splits the line, so "a = b=c" gives key "a" and value "b=c".
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            out.problems.push_back(where + "no \"=\"");
        } else {
            std::string key = trim(line.substr(0, eq));
            std::string value = trim(line.substr(eq + 1));
            auto known = std::find_if(specifiers.begin(), specifiers.end(),
                                     [&](const SettingsSpecifier& s) { return s.key == key; });
            if (known == specifiers.end()) {
                out.problems.push_back(where + "unknown setting \"" + shownKey(key) + "\"");
            } else if (known->isToggle()) {
                if (auto on = readToggle(value)) {
                    out.values[key] = Value(*on);
                } else {
                    out.problems.push_back(where + key + " takes YES or NO");
                }
            } else if (!PropertyList::isXmlSafeText(value)) {
                out.problems.push_back(where + key + " holds characters that cannot be stored");
            } else {
                // "Key =" with nothing after it stores an empty string, which differs from leaving
                // the key out.
                out.values[key] = Value(value);
            }
        }
        // A line adds at most one problem, so dropping the last entry brings the list back to
        // kMaxProblems. The closing summary comes on top of that.
        if (out.problems.size() > kMaxProblems) {
            out.problems.pop_back();
            ++skipped;
        }
        if (end == text.size()) break;
    }
    if (skipped > 0) out.problems.push_back("and " + std::to_string(skipped) + " more lines skipped");
    return out;
}

std::shared_ptr<SettingsFile> SettingsFile::create(std::string path, std::vector<SettingsSpecifier> specifiers,
                                                   std::shared_ptr<UserDefaults> defaults) {
    return std::shared_ptr<SettingsFile>(new SettingsFile(std::move(path), std::move(specifiers), std::move(defaults)));
}

SettingsFile::SettingsFile(std::string path, std::vector<SettingsSpecifier> specifiers,
                           std::shared_ptr<UserDefaults> defaults)
    : path_(std::move(path)), specifiers_(std::move(specifiers)), defaults_(std::move(defaults)) {}

SettingsFile::~SettingsFile() {
    stopWatching();
}

// Lines with problems do not make this fail; they are left in problems_ for the caller. If the
// file cannot be read, problems_ and the values of the last load stay as they were.
bool SettingsFile::load(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A missing name is made; anything that is there (a link included) is left to the read below.
    struct stat existing {};
    if (::lstat(path_.c_str(), &existing) != 0 && errno == ENOENT) {
        FileManager::createDirectory(folderOf(path_), true, 0700);
        Error e;
        if (!FileManager::writeFile(path_, templateText(specifiers_), true, mode_t(0600), &e))
            return fail("cannot create " + path_ + ": " + e.localizedDescription());
    }
    std::string why;
    const auto read = readSettingsText(path_, why);
    if (!read) return fail(why);
    const std::string& text = *read;
    Parsed parsed = parse(text, specifiers_);
    problems_ = parsed.problems;

    Value::Dictionary changes;
    // Going over the specifiers rather than the parsed values also catches removed lines: if Key
    // was "a" and its line is now gone, a null Value is passed on for it. The first load has
    // nothing to compare with and passes every key. Later loads skip keys the file did not change,
    // so a value the defaults got from elsewhere meanwhile is not overwritten.
    for (const auto& s : specifiers_) {
        auto it = parsed.values.find(s.key);
        Value now = it == parsed.values.end() ? Value() : it->second;
        if (lastLoaded_) {
            auto before = lastLoaded_->find(s.key);
            Value was = before == lastLoaded_->end() ? Value() : before->second;
            if (was == now) continue;
        }
        changes[s.key] = now;
    }
    lastLoaded_ = parsed.values;
    if (changes.empty()) return true;
    if (!defaults_->setObjects(changes)) return fail("cannot store the settings of " + path_);
    ++appliedChanges_;
    return true;
}

bool SettingsFile::startWatching() {
    if (watcher_.joinable()) return true;
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return false;
    // The folder is watched, not the file, because many editors save by renaming a new file over
    // the old one, and a watch on the file would stay with the old inode. Attribute changes are
    // not in the mask, so the fchmod() in readSettingsText() does not set off another load.
    if (inotify_add_watch(fd, folderOf(path_).c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    // The thread uses this directly, which holds because the destructor joins it. The weak pointer
    // is for the queued blocks, which may outlive the object; it is empty unless a shared_ptr owns
    // the object, as create() arranges.
    watcher_ = std::thread([this, fd, stopFd = stopPipe_[0], self = weak_from_this()] { watch(fd, stopFd, self); });
    return true;
}

void SettingsFile::stopWatching() {
    if (!watcher_.joinable()) return;
    char byte = 1;
    [[maybe_unused]] auto written = ::write(stopPipe_[1], &byte, 1);
    // Join before closing: the thread still polls the pipe's read end until it has seen the byte.
    watcher_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    stopPipe_[0] = stopPipe_[1] = -1;
}

void SettingsFile::watch(int inotifyFd, int stopFd, std::weak_ptr<SettingsFile> self) {
    const std::string name = nameOf(path_);
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Stop is looked at before the events, so a pending change is dropped once stopping was
        // asked for.
        if (fds[1].revents != 0) break;
        bool ours = false;
        // Drains the non-blocking descriptor until a read gives nothing, so a burst of events for
        // one save found together queues a single load.
        for (;;) {
            ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                if (ev->len > 0 && name == ev->name) ours = true;
                // Records vary in length: len counts the name with its padding, and is 0 when the
                // event carries no name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        if (ours) {
            // The load that recreates a deleted file causes an event itself; the load that follows
            // finds the same values and stores nothing, so this does not go round in circles.
            RunLoop::main().perform([self] {
                if (auto file = self.lock()) file->load();
            });
        }
    }
    ::close(inotifyFd);
}

}  // namespace ns
