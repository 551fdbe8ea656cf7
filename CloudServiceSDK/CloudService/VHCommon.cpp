#include "CloudServiceSDK/CloudService/VHCommon.h"

#include <utility>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/RunLoop.h"
#include "platform/security/Cipher.h"
#include "platform/security/Digest.h"

std::optional<ns::Data> VHCommon::crypto(const ns::Data& data, CryptoOperation operation,
                                         std::string_view key, const std::optional<std::string>& iv) {
    // Key and IV are taken exactly as given: a text of any length other than 16 bytes is
    // refused rather than cut or padded.
    const std::string zeroIv(ns::kAES128KeySize, '\0');
    const std::string_view ivBytes = iv ? std::string_view(*iv) : std::string_view(zeroIv);
    if (key.size() != ns::kAES128KeySize || ivBytes.size() != ns::kAES128KeySize) return std::nullopt;
    const std::string_view input = ns::bytesOf(data);
    switch (operation) {
        case CryptoOperation::Encrypt:
            return ns::aes128CbcEncrypt(input, key, ivBytes);
        case CryptoOperation::Decrypt:
            return ns::aes128CbcDecrypt(input, key, ivBytes);
    }
    return std::nullopt;
}

bool VHCommon::isWhitespaceAndNewlines(std::string_view text) {
    return ns::consistsOf(text, ns::CharacterSet::whitespacesAndNewlines());
}

void VHCommon::runInBackground(Block block) {
    ns::dispatch::globalQueue(0).async(std::move(block));
}

void VHCommon::runInMainThread(Block block) {
    ns::dispatch::mainQueue().async(std::move(block));
}

void VHCommon::runConfirmInMainThread(Block block) {
    if (ns::RunLoop::isMainThread()) {
        block();
    } else {
        runInMainThread(std::move(block));
    }
}

void VHCommon::addChildElementString(ns::XmlNode element, std::string_view childName,
                                     const std::optional<std::string>& childValue) {
    std::optional<std::string_view> text;
    if (childValue) text = *childValue;
    element.addChild(childName, text, {{"type", "string"}});
}

void VHCommon::addChildElementInteger(ns::XmlNode element, std::string_view childName,
                                      std::int64_t childValue) {
    element.addChild(childName, std::to_string(childValue), {{"type", "integer"}});
}

std::string VHCommon::parserElementString(ns::XmlNode element, std::string_view childName,
                                          const std::optional<std::string>& childValue) {
    ns::XmlNode child = element.firstChildElement(childName);
    if (child) return child.text();
    return childValue.value_or(std::string());
}

std::int64_t VHCommon::parserElementInteger(ns::XmlNode element, std::string_view childName,
                                            std::int64_t childValue) {
    ns::XmlNode child = element.firstChildElement(childName);
    if (child) return ns::integerValue(child.text());
    return childValue;
}

std::optional<std::string> VHCommon::hexadecimalStringFromData(const ns::Data& data) {
    if (data.empty()) return std::nullopt;
    return ns::hexString(data.data(), data.size());
}

std::optional<std::string> VHCommon::stringEncoded(const std::optional<std::string>& text,
                                                   const std::optional<std::string>& charaters) {
    if (!text) return std::nullopt;
    if (!charaters) return ns::percentEncode(*text, ns::CharacterSet::URLQueryAllowed());
    // Everything in ASCII stays but the listed characters.
    const ns::CharacterSet allowed = ns::CharacterSet::fromRange(0, 0x7F).removing(*charaters);
    return ns::percentEncode(*text, allowed);
}
