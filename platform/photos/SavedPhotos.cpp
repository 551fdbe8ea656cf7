#include "platform/photos/SavedPhotos.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"

namespace photos {

namespace {

constexpr int kMaxNameTries = 100000;

bool writeAll(int fd, const ns::Data& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> writeImageToSavedPhotosAlbum(const ui::ImagePtr& image) {
    const std::string folder = PhotoLibrary::folder();
    if (folder.empty() || !image) return std::nullopt;
    const auto status = ui::PhotoLibraryAuthorization::authorizationStatus();
    if (status == ui::AuthorizationStatus::Denied || status == ui::AuthorizationStatus::Restricted) return std::nullopt;
    const auto jpeg = image->jpegData(1.0);
    if (!jpeg || jpeg->empty()) return std::nullopt;
    for (int n = 1; n <= kMaxNameTries; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.jpg", n);
        const std::string path = folder + "/" + name;
        // A name already taken is left alone: the file is only ever created here.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        const bool written = writeAll(fd, *jpeg);
        const bool closed = ::close(fd) == 0;
        if (written && closed) return path;
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace photos
