// Percent-decoding of server paths, URLs and cookie values: decoded text is UTF-8 and encoding
// undoes decoding.
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/NSString.h"

CC_FUZZ_TARGET(url_cookie) {
    fuzz::setUpSandbox();
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto decoded = urlDecoded(text)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*decoded), "URL text decoded to text that is not UTF-8");
        // The round trip starts from the decoded text, not the input, since several inputs can
        // decode alike: "%41" and "A" both give "A".
        FUZZ_CHECK(urlDecoded(urlEncoded(*decoded)) == decoded, "urlDecoded(urlEncoded(x)) != x");
        FUZZ_CHECK(Path::pathFromUrlPath(Path::urlPathFromPath(*decoded)) == decoded,
                   "pathFromUrlPath(urlPathFromPath(x)) != x");
    }
    if (const auto cookie = decodedCookieValue(text)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*cookie), "cookie decoded to text that is not UTF-8");
    }
    // Encoding first needs valid UTF-8 to start from, as the decoders are expected to return
    // nothing else.
    if (fuzz::isValidUtf8(text)) {
        // A plus sign comes back from a cookie as a space: "a+b" is expected to return as "a b".
        FUZZ_CHECK(decodedCookieValue(encodedCookieValue(text)) == ns::replacingOccurrences(text, "+", " "),
                   "a cookie value changed through encoding");
        // Paths have no such exception, so "a+b" must return unchanged.
        const auto path = Path::pathFromUrlPath(Path::urlPathFromPath(text));
        FUZZ_CHECK(path == text, "a server path changed through encoding");
    }
    return 0;
}
