#pragma once
// The files behind a photo library item (PhotoLibrary.h) and their copying.
//
// A picture has one Photo resource, a movie one Video resource; a cloud-only item lists its
// resource too, but writing it fails (kPhotosErrorNetworkAccessRequired): there is no data here.
//
// writeDataForAssetResource copies the item's file to a new file at `path` on a global queue and
// runs the completion there once the copy is complete and closed (or has failed: then nothing
// is left at `path`). A file that exists at `path` is never overwritten (kPhotosErrorFileExists).
// A caller on a background thread that must have the file before it goes on waits for the
// completion (writeDataForAssetResourceAndWait).
//
// Threads: any; the completion runs on a global queue.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/photos/PhotoLibrary.h"

namespace photos {

enum class AssetResourceType {
    Photo = 1,
    Video = 2,
    Audio = 3,
    AlternatePhoto = 4,
    FullSizePhoto = 5,
    FullSizeVideo = 6,
    AdjustmentData = 7,
    AdjustmentBasePhoto = 8,
    PairedVideo = 9,
};

struct AssetResource {
    AssetResourceType type = AssetResourceType::Photo;
    std::string assetLocalIdentifier;
    std::string originalFilename;
    std::string uniformTypeIdentifier;
    // The file the resource is read from ("" for a cloud-only item).
    std::string filePath;

    static std::vector<AssetResource> assetResourcesForAsset(const AssetPtr& asset);
};

struct AssetResourceRequestOptions {
    bool networkAccessAllowed = false;
};

class AssetResourceManager {
public:
    static AssetResourceManager& defaultManager();

    // Copies the resource's data to `path` (see above); completion(nullopt) once the file is
    // complete, completion(error) when nothing was written.
    void writeDataForAssetResource(const AssetResource& resource, const std::string& path,
                                   const AssetResourceRequestOptions& options,
                                   std::function<void(std::optional<ns::Error>)> completion);
    // The same, returning once the completion would run: for a background thread (never the
    // main thread of a screen).
    std::optional<ns::Error> writeDataForAssetResourceAndWait(const AssetResource& resource, const std::string& path,
                                                              const AssetResourceRequestOptions& options);
};

}  // namespace photos
