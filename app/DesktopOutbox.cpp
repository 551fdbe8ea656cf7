#include "app/DesktopOutbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"

extern char** environ;

namespace host {

namespace {

enum class CopyResult { Copied, NameTaken, Failed };

// Writes the bytes of `from` into a new file `to` (never over an existing one), mode 0600.
CopyResult copyNew(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return CopyResult::Failed;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EEXIST ? CopyResult::NameTaken : CopyResult::Failed;
    char buffer[1 << 16];
    bool ok = true;
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        std::streamsize left = in.gcount();
        const char* at = buffer;
        while (left > 0) {
            const ssize_t written = ::write(fd, at, static_cast<std::size_t>(left));
            if (written < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            at += written;
            left -= written;
        }
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok ? CopyResult::Copied : CopyResult::Failed;
}

}  // namespace

DesktopOutbox::DesktopOutbox(std::string outboxFolder, std::string xdgOpen)
    : outbox_(std::move(outboxFolder)), xdgOpen_(std::move(xdgOpen)) {}

std::string DesktopOutbox::defaultOutbox(const std::optional<std::string>& xdgDataHome,
                                         const std::optional<std::string>& home) {
    std::string base;
    if (xdgDataHome && !xdgDataHome->empty() && (*xdgDataHome)[0] == '/') {
        base = *xdgDataHome;
    } else if (home && !home->empty()) {
        base = *home + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/cloud-client/outbox";
}

std::optional<std::string> DesktopOutbox::findOnPath(const std::string& program,
                                                     const std::optional<std::string>& path) {
    if (!path || program.empty() || program.find('/') != std::string::npos) return std::nullopt;
    std::size_t start = 0;
    while (start <= path->size()) {
        const auto end = path->find(':', start);
        const std::string folder = path->substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + program;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

bool DesktopOutbox::hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

void DesktopOutbox::registerApplications() const {
    ui::DocumentInteractionController::registerHandlerApplication(
        {kOutboxApplication, ns::localizedString("handover_save_to_outbox"), {"*"}});
    if (!xdgOpen_.empty()) {
        ui::DocumentInteractionController::registerHandlerApplication(
            {kDesktopApplication, ns::localizedString("handover_open_on_desktop"), {"*"}});
    }
}

std::optional<std::string> DesktopOutbox::copyToOutbox(const std::string& path) const {
    std::error_code error;
    std::filesystem::create_directories(outbox_, error);
    if (error || ::chmod(outbox_.c_str(), 0700) != 0) return std::nullopt;
    const std::string name = ns::lastPathComponent(path);
    if (name.empty() || name == "/" || name == "." || name == "..") return std::nullopt;
    const std::string extension = ns::pathExtension(name);
    const std::string base = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate =
            n == 0 ? name : base + " (" + std::to_string(n) + ")" + (extension.empty() ? "" : "." + extension);
        const std::string target = ns::appendingPathComponent(outbox_, candidate);
        const CopyResult result = copyNew(path, target);
        if (result == CopyResult::Copied) return target;
        if (result == CopyResult::Failed) return std::nullopt;
    }
    return std::nullopt;
}

bool DesktopOutbox::openFile(const std::string& path, const std::string& applicationIdentifier) {
    const auto copy = copyToOutbox(path);
    if (!copy) {
        std::fprintf(stderr, "cloud-client: could not copy %s into %s\n", path.c_str(), outbox_.c_str());
        return false;
    }
    std::printf("cloud-client: saved %s\n", copy->c_str());
    std::fflush(stdout);
    if (applicationIdentifier != kDesktopApplication || xdgOpen_.empty()) return true;
    std::vector<char*> argv = {const_cast<char*>(xdgOpen_.c_str()), const_cast<char*>(copy->c_str()), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, xdgOpen_.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cloud-client: could not start %s\n", xdgOpen_.c_str());
        return false;
    }
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool DesktopOutbox::sendMail(const ui::MailDraft& /*draft*/) {
    return false;
}

}  // namespace host
