/*
 * Fetches page images and turns the answers into pictures. A body and its status go from
 * downloadPageBytes to thumbnailImage for the whole page or to gridImage for the small one, and
 * both give nullptr for an answer they refuse. downloadThumbnail joins fetching and decoding in
 * one blocking call.
 */
#include "Classes/media/NetPrintPhotoModel.h"

#include <atomic>

#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/net/PlainGet.h"

ui::ImagePtr NetPrintPhotoModel::thumbnailImage(int status, const ns::Data& body) {
    // A body of exactly 16 MiB (16777216 bytes) still passes; one byte more is refused before any
    // decoding.
    if (status != 200 || body.empty() || static_cast<std::int64_t>(body.size()) > kMaxBodyBytes) return nullptr;
    return ui::imageFromData(body, ui::ImageDecodeLimits{kMaxSide, kMaxPixels});
}

bool NetPrintPhotoModel::validatesCertificates() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    auto config = storage ? storage->config() : nullptr;
    // With no client, storage or configuration to ask, certificates are checked.
    return config ? config->sslValidate() : true;
}

ui::ImagePtr NetPrintPhotoModel::gridImage(int status, const ns::Data& body) {
    if (status != 200 || body.empty() || static_cast<std::int64_t>(body.size()) > kMaxBodyBytes) return nullptr;
    // A JPEG decoded at its smallest DCT scale of at least kGridSide, another picture only when
    // it is no larger than a thumbnail ...
    ui::ImagePtr picture = ui::thumbnailFromData(body, kGridSide);
    // ... else the whole page within its bounds, let go as soon as it is scaled.
    if (!picture) picture = thumbnailImage(status, body);
    if (!picture) return nullptr;
    // The reduced JPEG can still be too large: for 1600 x 1600, an eighth gives 200, below 240, so
    // a quarter gives 400, which is scaled to 240 here.
    return picture->scaledToFit(static_cast<int>(kGridSide));
}

namespace {

// Atomic, because downloads read them on other threads than the one that sets them; 0 means no
// override.
std::atomic<double> netPrintPageConnectSecondsForTesting{0};
std::atomic<double> netPrintPageTotalSecondsForTesting{0};

}  // namespace

void NetPrintPhotoModel::setPageTimeLimitsForTesting(double connectSeconds, double totalSeconds) {
    netPrintPageConnectSecondsForTesting.store(connectSeconds);
    netPrintPageTotalSecondsForTesting.store(totalSeconds);
}

ns::Data NetPrintPhotoModel::downloadPageBytes(const std::string& url, bool validateCertificates, int* status,
                                               std::shared_ptr<ns::net::PlainGetCancel> cancel) {
    ns::net::PlainGetLimits limits;
    limits.cancel = std::move(cancel);
    // Only a positive value replaces a limit, so setting 0, 0 brings the defaults back.
    if (const double connect = netPrintPageConnectSecondsForTesting.load(); connect > 0) limits.connectTimeoutSeconds = connect;
    if (const double total = netPrintPageTotalSecondsForTesting.load(); total > 0) limits.totalTimeoutSeconds = total;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.validatesSecureCertificate = validateCertificates;
    auto answer = ns::net::plainGet(url, limits);
    if (status) *status = answer.status;
    // The body is returned whatever the status, so the caller has to check the status before using
    // the bytes.
    return std::move(answer.body);
}

ui::ImagePtr NetPrintPhotoModel::downloadThumbnail(const std::string& url, bool validateCertificates) {
    int status = 0;
    const ns::Data body = downloadPageBytes(url, validateCertificates, &status);
    return thumbnailImage(status, body);
}
