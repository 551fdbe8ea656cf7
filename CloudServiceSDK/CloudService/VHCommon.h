#pragma once
// VHCommon: small stateless services used all over the client: thread hops, the AES wrapper,
// percent-encoding of a given character list, the XML child-element operations every record
// uses, and hex text of data. A class of static members only; every member may be called from
// any thread, and none of them throws for bad input: each answers null or a fixed result.
//
// The interface helpers (colours and images for light and dark appearance, screen bounds, the
// top-most view controller, image rescaling, presenting alert controllers) belong with the
// interface layer and are not part of this class.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/xml/XmlDocument.h"

// The operation of the AES wrapper (the values of the platform's crypto operation codes).
enum class CryptoOperation : int {
    Encrypt = 0,
    Decrypt = 1,
};

class VHCommon {
  public:
    VHCommon() = delete;

    using Block = std::function<void()>;

    // AES-128 in CBC mode with PKCS#7 padding. The key and the IV are the UTF-8 bytes of the
    // texts and must be exactly 16 bytes; a null IV stands for 16 zero bytes. Null when a key or
    // IV of any other length is given, or when the operation fails (a wrong key or padding on
    // decryption, input that is not whole blocks).
    static std::optional<ns::Data> crypto(const ns::Data& data, CryptoOperation operation,
                                          std::string_view key, const std::optional<std::string>& iv);

    // True when every character is white space or a line break (true for an empty string).
    static bool isWhitespaceAndNewlines(std::string_view text);

    // Runs the block later on the default-priority global queue; returns at once.
    static void runInBackground(Block block);
    // Runs the block later on the main queue; returns at once, also on the main thread.
    static void runInMainThread(Block block);
    // On the main thread runs the block before returning; elsewhere as runInMainThread.
    static void runConfirmInMainThread(Block block);

    // Appends <childName type="string">value</childName> (no text for a null value).
    static void addChildElementString(ns::XmlNode element, std::string_view childName,
                                      const std::optional<std::string>& childValue);
    // Appends <childName type="integer">value in decimal</childName>.
    static void addChildElementInteger(ns::XmlNode element, std::string_view childName,
                                       std::int64_t childValue);
    // The text of the first child element of that local name; the default when there is none;
    // an empty string where the outcome would be null.
    static std::string parserElementString(ns::XmlNode element, std::string_view childName,
                                           const std::optional<std::string>& childValue);
    // The integer value of the text of the first child element of that local name (leading
    // blanks and a sign allowed, 0 when it does not begin with a number); the default when there
    // is none.
    static std::int64_t parserElementInteger(ns::XmlNode element, std::string_view childName,
                                             std::int64_t childValue);

    // Lower-case hexadecimal, two digits per byte; null for empty data.
    static std::optional<std::string> hexadecimalStringFromData(const ns::Data& data);

    static bool isVHisMacOSX() { return false; }

    // Percent-encodes every character of the list and every character outside ASCII (the escapes
    // of its UTF-8 bytes, upper-case digits); every other character stays. A null list encodes
    // everything outside the URL query set. Null for a null string.
    static std::optional<std::string> stringEncoded(const std::optional<std::string>& text,
                                                    const std::optional<std::string>& charaters);

    // A diagnostic hook kept for its callers; it has no effect.
    static void showVHLog(std::string_view) {}
};
