#include "platform/photos/AssetResource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/photos/ImageManager.h"

namespace photos {

namespace {

ns::Error resourceError(std::int64_t code, const std::string& description) {
    ns::Value info = ns::Value::dictionary({{ns::kLocalizedDescriptionKey, ns::Value(description)}});
    return ns::Error{kPhotosErrorDomain, code, info};
}

// Copies `from` into a new file `to`; on failure nothing is left at `to`.
std::optional<ns::Error> copyIntoNewFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return resourceError(kPhotosErrorInvalidResource, "The item's file cannot be read.");
    struct stat info;
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return resourceError(kPhotosErrorInvalidResource, "The item's file cannot be read.");
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        if (error == EEXIST) return resourceError(kPhotosErrorFileExists, "A file exists at the destination.");
        return resourceError(kPhotosErrorWrite, "The destination cannot be written.");
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlink(to.c_str());
        return resourceError(kPhotosErrorWrite, "The copy could not be written.");
    }
    return std::nullopt;
}

}  // namespace

std::vector<AssetResource> AssetResource::assetResourcesForAsset(const AssetPtr& asset) {
    std::vector<AssetResource> out;
    if (!asset) return out;
    AssetResource resource;
    switch (asset->mediaType()) {
        case AssetMediaType::Image: resource.type = AssetResourceType::Photo; break;
        case AssetMediaType::Video: resource.type = AssetResourceType::Video; break;
        case AssetMediaType::Audio: resource.type = AssetResourceType::Audio; break;
        case AssetMediaType::Unknown: return out;
    }
    resource.assetLocalIdentifier = asset->localIdentifier();
    resource.originalFilename = asset->originalFilename();
    resource.uniformTypeIdentifier = asset->uniformTypeIdentifier();
    resource.filePath = asset->filePath();
    out.push_back(std::move(resource));
    return out;
}

AssetResourceManager& AssetResourceManager::defaultManager() {
    static AssetResourceManager* manager = new AssetResourceManager();
    return *manager;
}

void AssetResourceManager::writeDataForAssetResource(const AssetResource& resource, const std::string& path,
                                                     const AssetResourceRequestOptions&,
                                                     std::function<void(std::optional<ns::Error>)> completion) {
    ns::dispatch::globalAsync([resource, path, completion = std::move(completion)] {
        std::optional<ns::Error> error;
        if (resource.filePath.empty())
            error = resourceError(kPhotosErrorNetworkAccessRequired, "The item is only in the cloud.");
        else
            error = copyIntoNewFile(resource.filePath, path);
        if (completion) completion(error);
    });
}

std::optional<ns::Error> AssetResourceManager::writeDataForAssetResourceAndWait(
    const AssetResource& resource, const std::string& path, const AssetResourceRequestOptions& options) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::optional<ns::Error> error;
    };
    auto wait = std::make_shared<Wait>();
    writeDataForAssetResource(resource, path, options, [wait](std::optional<ns::Error> error) {
        std::lock_guard lock(wait->mutex);
        wait->error = std::move(error);
        wait->finished = true;
        wait->done.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    wait->done.wait(lock, [&] { return wait->finished; });
    return wait->error;
}

}  // namespace photos
