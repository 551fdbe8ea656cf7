#include "Classes/media/NetPrintPhotoModel.h"

#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/net/PlainGet.h"

ui::ImagePtr NetPrintPhotoModel::thumbnailImage(int status, const ns::Data& body) {
    if (status != 200 || body.empty() || static_cast<std::int64_t>(body.size()) > kMaxBodyBytes) return nullptr;
    return ui::imageFromData(body, ui::ImageDecodeLimits{kMaxSide, kMaxPixels});
}

bool NetPrintPhotoModel::validatesCertificates() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    auto config = storage ? storage->config() : nullptr;
    return config ? config->sslValidate() : true;
}

ui::ImagePtr NetPrintPhotoModel::downloadThumbnail(const std::string& url, bool validateCertificates) {
    ns::net::PlainGetLimits limits;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.validatesSecureCertificate = validateCertificates;
    const auto answer = ns::net::plainGet(url, limits);
    return thumbnailImage(answer.status, answer.body);
}
