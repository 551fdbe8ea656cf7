#include "CloudServiceSDK/CloudService/LoginProtocol.h"

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/xml/XmlDocument.h"

using namespace CloudServiceResult;

std::string LoginProtocol::clientTokenAuthorization(std::string_view clientToken) {
    std::string value = kClientTokenScheme;
    value += ' ';
    value.append(clientToken);
    return value;
}

bool LoginProtocol::isEncryptedPasswordServer(std::string_view currentServerVersion) {
    return !currentServerVersion.empty() &&
           currentServerVersion.find(kEncryptedPasswordServerVersion) != std::string_view::npos;
}

std::optional<ns::Data> LoginProtocol::encryptedPasswordBody(std::string_view requestId,
                                                             std::string_view text, std::string_view iv) {
    const std::optional<std::string> digest = MD5DigestString(requestId);
    if (!digest) return std::nullopt;
    const std::string key = digest->substr(0, 16);
    const ns::Data plain(text.begin(), text.end());
    return VHCommon::crypto(plain, CryptoOperation::Encrypt, key, std::string(iv));
}

bool LoginProtocol::needsErrorBodyEvaluation(int status, std::int64_t mappedResult) {
    return status == 400 || mappedResult == kNotAuthorized || mappedResult == kForbidden;
}

LoginProtocol::ErrorVerdict LoginProtocol::evaluateErrorBody(int status, std::int64_t mappedResult,
                                                             const std::string& body) {
    ErrorVerdict verdict;
    verdict.result = kClientError;
    if (body.empty()) return verdict;
    const auto error = parseErrorXml(body);
    std::string code;
    if (error) {
        if (auto it = error->find("Code"); it != error->end()) code = it->second;
    }
    if (status == 400 && code == kCodePolicyRefused) {
        verdict.postPolicyHeaders = true;
        verdict.result = kInvalidArgument;
    } else if (mappedResult == kForbidden) {
        if (code == kCodeUserForbidden) {
            verdict.userDisabledKey = ::kKeyUserForbidden;
            verdict.result = kForbidden;
        }
    } else if (mappedResult == kNotAuthorized) {
        if (code == kCodeDeviceRefused) {
            verdict.userDisabledKey = ::kKeyDeviceValidationFailed;
            verdict.result = kNotAuthorized;
        }
    }
    return verdict;
}

LoginProtocol::PasswordChangeVerdict LoginProtocol::judgePasswordChangeAnswer(int status, bool requestError,
                                                                              const std::string& body) {
    PasswordChangeVerdict verdict;
    if (requestError) {
        verdict.result = kFailure;
        verdict.detailCode = CloudServiceErrorCode::kLoginRequestFailed;
        return verdict;
    }
    // A refusal comes back as an XML document with the server's message; an accepted change as
    // a line feed (or any other text that is no document).
    if (body != "\n" && ns::XmlDocument::parse(body, "UTF-8")) {
        verdict.result = kPasswordChangeRefused;
        verdict.showAlert = true;
        verdict.detailCode = CloudServiceErrorCode::kPasswordChangeRefused;
        return verdict;
    }
    if (status == 200) {
        verdict.result = kSuccess;
    } else {
        verdict.result = kFailure;
        verdict.showAlert = true;
    }
    return verdict;
}

std::optional<std::string> LoginProtocol::noticeTextFromAnswer(int status, std::int64_t mappedResult,
                                                               bool requestError, const std::string& body) {
    // A refused version (400), a missing one (9) and every other mapped status give no text.
    if (status == 400 || mappedResult != 0) return std::nullopt;
    if (requestError || status != 200) return std::nullopt;
    auto doc = ns::XmlDocument::parse(body, "UTF-8");
    if (!doc) return std::nullopt;
    const auto nodes = doc->select(kNoticeTextPath);
    if (nodes.size() != 1) return std::nullopt;
    return nodes.front().text();
}

std::string LoginProtocol::noticeVersionFilePath() {
    return PathLocalStore::fullPathOfTempFile(kNoticeVersionFileName, PathLocalStore::kCategoryInfo, true);
}

std::optional<std::string> LoginProtocol::storedNoticeVersion() {
    const std::string path = noticeVersionFilePath();
    if (path.empty()) return std::nullopt;
    auto data = ns::FileManager::readFile(path);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

bool LoginProtocol::storeNoticeVersion(const std::string& version) {
    const std::string path = noticeVersionFilePath();
    if (path.empty()) return false;
    // In its folder opened inside the home, never through a link.
    return ns::writeRecord(path, std::string_view(version), PathLocalStore::kFileMode);
}
