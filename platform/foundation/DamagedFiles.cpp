#include "platform/foundation/DamagedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"

namespace ns {

namespace {

namespace fs = std::filesystem;

// A text to tell, and the folder whose mark keeps it for the next start until it is told
// ("" when it has none).
struct DamagedFilesText {
    std::string message;
    std::string markFolder;
};

struct DamagedFilesTold {
    std::mutex lock;
    std::vector<DamagedFilesText> waiting;
    DamagedFiles::Listener listener;
    // The folders whose marks this run holds the texts of (read, or written, not yet told).
    std::set<std::string> marksHeld;
};

DamagedFilesTold& damagedFilesTold() {
    static DamagedFilesTold told;
    return told;
}

// The most a mark holds: a few texts.
constexpr std::uint64_t kMaxUnsaidMarkBytes = 64 * 1024;

// A folder as marks are known by: normal, without a closing separator.
std::string unsaidMarkKey(const std::string& folder) {
    fs::path normal = fs::path(folder).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.empty() ? std::string(".") : normal.string();
}

std::string unsaidMarkPathIn(const std::string& folder) {
    return (fs::path(folder) / DamagedFiles::kUnsaidMark).string();
}

// "20261225-095100" (UTC) for the platform clock's now.
std::string damagedFileStamp() {
    const auto seconds = static_cast<std::time_t>(ns::now());
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// A copy in a folder: its name after the record's name and the infix ("<stamp>" or
// "<stamp>-<n>", n from 2) and when it was set aside (its change time: a rename sets it).
struct DamagedCopy {
    std::string name;
    std::string stamp;
    long n = 1;
    std::int64_t changedNs = 0;
    bool folder = false;
    // Oldest first: by change time, then (copies of one tick) by the order of their names.
    bool operator<(const DamagedCopy& other) const {
        if (changedNs != other.changedNs) return changedNs < other.changedNs;
        return stamp != other.stamp ? stamp < other.stamp : n < other.n;
    }
};

// The copies of the record `name` in the opened folder, oldest first.
std::vector<DamagedCopy> damagedCopiesIn(int folder, const std::string& name) {
    std::vector<DamagedCopy> copies;
    const int listing = ::dup(folder);
    if (listing < 0) return copies;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return copies;
    }
    ::rewinddir(dir);
    const std::string prefix = name + DamagedFiles::kInfix;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        if (!found.starts_with(prefix)) continue;
        DamagedCopy copy;
        copy.name = found;
        copy.stamp = found.substr(prefix.size());
        // "20261225-095100-2": the part after the stamp's own dash is the number.
        if (const auto dash = copy.stamp.find('-', copy.stamp.find('-') + 1); dash != std::string::npos) {
            copy.n = std::strtol(copy.stamp.c_str() + dash + 1, nullptr, 10);
            copy.stamp.resize(dash);
        }
        struct stat st {};
        if (::fstatat(folder, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            copy.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
            copy.folder = S_ISDIR(st.st_mode);
        }
        copies.push_back(std::move(copy));
    }
    ::closedir(dir);
    std::sort(copies.begin(), copies.end());
    return copies;
}

bool damagedNameTakenIn(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The texts a mark's bytes hold (separated by NUL).
std::vector<DamagedFilesText> unsaidTextsIn(const std::optional<Data>& bytes, const std::string& folder) {
    std::vector<DamagedFilesText> texts;
    if (!bytes) return texts;
    const std::string all(bytes->begin(), bytes->end());
    for (std::size_t from = 0; from < all.size();) {
        const std::size_t end = std::min(all.find('\0', from), all.size());
        if (end > from) texts.push_back({all.substr(from, end - from), folder});
        from = end + 1;
    }
    return texts;
}

// Keeps the texts in the mark of the folder (beside what it holds already) so that the next
// start tells them should this run end first.
void keepInUnsaidMark(const std::string& folder, const std::vector<std::string>& messages) {
    const std::string mark = unsaidMarkPathIn(folder);
    std::string bytes;
    if (auto held = FileManager::readFileAt(AT_FDCWD, mark, kMaxUnsaidMarkBytes, false)) bytes.assign(held->begin(), held->end());
    for (const auto& message : messages) {
        if (!bytes.empty()) bytes.push_back('\0');
        bytes += message;
    }
    if (!FileManager::writeFile(mark, std::string_view(bytes), true, mode_t(0600))) {
        std::fprintf(stderr, "cloud-client: the mark of what is not yet said could not be written in %s\n",
                     folder.c_str());
    }
}

// Tells the texts to the listener and then removes the marks that kept them.
void deliverDamagedTexts(const DamagedFiles::Listener& listener, const std::vector<DamagedFilesText>& texts) {
    std::set<std::string> marks;
    for (const auto& text : texts) {
        listener(text.message);
        if (!text.markFolder.empty()) marks.insert(text.markFolder);
    }
    for (const auto& folder : marks) {
        if (!FileManager::removeItem(unsaidMarkPathIn(folder)) && FileManager::fileExists(unsaidMarkPathIn(folder))) {
            std::fprintf(stderr, "cloud-client: the mark in %s could not be removed\n", folder.c_str());
        }
    }
}

// Tells message now when a listener is set; else it waits for one, and when markFolder is
// given, a mark there keeps it for the next start until it is told.
void tellDamagedText(const std::string& message, const std::string& markFolder) {
    DamagedFiles::Listener listener;
    {
        auto& told = damagedFilesTold();
        std::lock_guard guard(told.lock);
        listener = told.listener;
        if (!listener) {
            if (!markFolder.empty() && told.marksHeld.insert(markFolder).second) {
                // What an earlier run left in the same mark waits with this text (the mark goes
                // once they are told).
                const auto earlier = unsaidTextsIn(
                    FileManager::readFileAt(AT_FDCWD, unsaidMarkPathIn(markFolder), kMaxUnsaidMarkBytes, false),
                    markFolder);
                told.waiting.insert(told.waiting.end(), earlier.begin(), earlier.end());
            }
            told.waiting.push_back({message, markFolder});
            if (!markFolder.empty()) keepInUnsaidMark(markFolder, {message});
        }
    }
    std::fprintf(stderr, "cloud-client: %s\n", message.c_str());
    if (listener) listener(message);
}

}  // namespace

std::vector<std::string> DamagedFiles::copiesOf(const std::string& path) {
    std::vector<std::string> out;
    const fs::path file(path);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    for (auto& copy : damagedCopiesIn(fd, file.filename().string())) out.push_back((file.parent_path() / copy.name).string());
    ::close(fd);
    return out;
}

std::optional<std::string> DamagedFiles::setAside(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // In its folder opened part by part without following a link: what is renamed, and the
    // copies removed, are the home's own.
    const int folder = FileManager::openRecordFolder(path, nullptr);
    if (folder < 0) return std::nullopt;
    const fs::path file(path);
    const std::string name = file.filename().string();
    struct stat st {};
    if (name.empty() || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ::close(folder);
        return std::nullopt;
    }
    const std::string stamp = damagedFileStamp();
    // After every copy of the same second: the names sort as the copies were made.
    long n = 0;
    for (const auto& copy : damagedCopiesIn(folder, name)) {
        if (copy.stamp == stamp) n = std::max(n, copy.n);
    }
    const std::string base = name + kInfix + stamp;
    std::string aside = base + (n > 0 ? "-" + std::to_string(n + 1) : std::string());
    for (long more = n + 2; damagedNameTakenIn(folder, aside); ++more) aside = base + "-" + std::to_string(more);
    if (::renameat(folder, name.c_str(), folder, aside.c_str()) != 0) {
        ::close(folder);
        return std::nullopt;
    }
    ::fsync(folder);
    // The newest few are kept, the one just made always among them (whatever the clock said
    // when the others were made); the rest go, oldest first.
    std::vector<DamagedCopy> others = damagedCopiesIn(folder, name);
    std::erase_if(others, [&](const DamagedCopy& copy) { return copy.name == aside; });
    for (std::size_t i = 0; i + kCopiesKept <= others.size(); ++i) {
        const DamagedCopy& old = others[i];
        if (old.folder) {
            FileManager::removeItem((file.parent_path() / old.name).string());
        } else {
            ::unlinkat(folder, old.name.c_str(), 0);
        }
    }
    ::close(folder);
    return (file.parent_path() / aside).string();
}

std::string DamagedFiles::setAsideAndTell(const std::string& path, const std::string& messageKey) {
    const auto aside = setAside(path);
    const std::string where = aside.value_or(path);
    if (aside) {
        tellAbout(where, localizedFormat(messageKey, where));
    } else {
        tell(localizedFormat(messageKey, where));  // it stays in its place: the next start meets it again
    }
    return where;
}

void DamagedFiles::tell(const std::string& message) {
    tellDamagedText(message, "");
}

void DamagedFiles::tellAbout(const std::string& copy, const std::string& message) {
    tellDamagedText(message, unsaidMarkKey(fs::path(copy).parent_path().string()));
}

void DamagedFiles::tellUnsaidIn(int folder, const std::string& folderPath) {
    struct stat st {};
    if (::fstatat(folder, kUnsaidMark, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    const std::string key = unsaidMarkKey(folderPath);
    std::vector<DamagedFilesText> texts;
    Listener listener;
    {
        auto& told = damagedFilesTold();
        std::lock_guard guard(told.lock);
        if (told.marksHeld.count(key)) return;
        texts = unsaidTextsIn(FileManager::readFileAt(folder, kUnsaidMark, kMaxUnsaidMarkBytes, false), key);
        listener = told.listener;
        if (!listener && !texts.empty()) {
            told.marksHeld.insert(key);
            told.waiting.insert(told.waiting.end(), texts.begin(), texts.end());
        }
    }
    for (const auto& text : texts) std::fprintf(stderr, "cloud-client: %s\n", text.message.c_str());
    if (!listener && !texts.empty()) return;  // the mark stays until they are told
    for (const auto& text : texts) listener(text.message);
    ::unlinkat(folder, kUnsaidMark, 0);
}

void DamagedFiles::setListener(Listener listener) {
    std::vector<DamagedFilesText> waiting;
    {
        auto& told = damagedFilesTold();
        std::lock_guard guard(told.lock);
        told.listener = listener;
        if (listener) {
            waiting.swap(told.waiting);
            for (const auto& text : waiting) told.marksHeld.erase(text.markFolder);
        }
    }
    if (listener) deliverDamagedTexts(listener, waiting);
}

std::vector<std::string> DamagedFiles::waitingForTesting() {
    auto& told = damagedFilesTold();
    std::lock_guard guard(told.lock);
    std::vector<std::string> out;
    for (const auto& text : told.waiting) out.push_back(text.message);
    return out;
}

void DamagedFiles::resetForTesting() {
    std::set<std::string> marks;
    {
        auto& told = damagedFilesTold();
        std::lock_guard guard(told.lock);
        told.waiting.clear();
        marks.swap(told.marksHeld);
    }
    for (const auto& folder : marks) FileManager::removeItem(unsaidMarkPathIn(folder));
}

void DamagedFiles::endRunForTesting() {
    auto& told = damagedFilesTold();
    std::lock_guard guard(told.lock);
    told.waiting.clear();
    told.marksHeld.clear();
}

}  // namespace ns
