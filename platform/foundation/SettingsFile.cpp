#include "platform/foundation/SettingsFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace ns {
namespace {

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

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

}  // namespace

std::optional<std::vector<SettingsSpecifier>> SettingsFile::readBundle(const std::string& rootPlistPath) {
    auto root = PropertyList::readFile(rootPlistPath);
    if (!root) return std::nullopt;
    const auto* list = (*root)["PreferenceSpecifiers"].asArray();
    if (!list) return std::nullopt;
    std::vector<SettingsSpecifier> out;
    for (const auto& item : *list) {
        const auto* key = item["Key"].asString();
        if (!key || key->empty()) continue;
        out.push_back({item["Type"].stringValue(), *key, item["Title"].stringValue(), item["DefaultValue"]});
    }
    return out;
}

std::string SettingsFile::bundleRootPlistPath() {
    return resourcesDirectory() + "/Settings.bundle/Root.plist";
}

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

SettingsFile::Parsed SettingsFile::parse(const std::string& text, const std::vector<SettingsSpecifier>& specifiers) {
    Parsed out;
    std::size_t start = 0;
    int lineNumber = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty() || line[0] == '#') {
            if (end == text.size()) break;
            continue;
        }
        auto where = "line " + std::to_string(lineNumber) + ": ";
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            out.problems.push_back(where + "no \"=\"");
        } else {
            std::string key = trim(line.substr(0, eq));
            std::string value = trim(line.substr(eq + 1));
            auto known = std::find_if(specifiers.begin(), specifiers.end(),
                                     [&](const SettingsSpecifier& s) { return s.key == key; });
            if (known == specifiers.end()) {
                out.problems.push_back(where + "unknown setting \"" + key + "\"");
            } else if (known->isToggle()) {
                if (auto on = readToggle(value)) {
                    out.values[key] = Value(*on);
                } else {
                    out.problems.push_back(where + key + " takes YES or NO");
                }
            } else if (!PropertyList::isXmlSafeText(value)) {
                out.problems.push_back(where + key + " holds characters that cannot be stored");
            } else {
                out.values[key] = Value(value);
            }
        }
        if (end == text.size()) break;
    }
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

bool SettingsFile::load(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!FileManager::fileExists(path_)) {
        FileManager::createDirectory(folderOf(path_), true, 0700);
        Error e;
        if (!FileManager::writeFile(path_, templateText(specifiers_), true, mode_t(0600), &e))
            return fail("cannot create " + path_ + ": " + e.localizedDescription());
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::chmod(path_.c_str(), st.st_mode & 0700);
    Error e;
    auto data = FileManager::readFile(path_, &e);
    if (!data) return fail("cannot read " + path_ + ": " + e.localizedDescription());
    std::string text(reinterpret_cast<const char*>(data->data()), data->size());
    Parsed parsed = parse(text, specifiers_);
    problems_ = parsed.problems;

    Value::Dictionary changes;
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
    if (inotify_add_watch(fd, folderOf(path_).c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    watcher_ = std::thread([this, fd, stopFd = stopPipe_[0], self = weak_from_this()] { watch(fd, stopFd, self); });
    return true;
}

void SettingsFile::stopWatching() {
    if (!watcher_.joinable()) return;
    char byte = 1;
    [[maybe_unused]] auto written = ::write(stopPipe_[1], &byte, 1);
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
        if (fds[1].revents != 0) break;
        bool ours = false;
        for (;;) {
            ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                if (ev->len > 0 && name == ev->name) ours = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        if (ours) {
            RunLoop::main().perform([self] {
                if (auto file = self.lock()) file->load();
            });
        }
    }
    ::close(inotifyFd);
}

}  // namespace ns
