// Error bodies and small answers of the storage and login endpoints: the XML error reader, the
// verdicts on sign-in and password-change errors, the "<Code>" and "<offset>" searches and the
// net-print answer. Every text taken from them is UTF-8 and lies where the search says.
#include <string_view>

#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/LoginProtocol.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "fuzz/FuzzTarget.h"

namespace {

namespace R = CloudServiceResult;

// A found text must be what stands between the first begin marker and the first end marker
// after it (endAnywhere: the first end marker of the whole text, found only when it follows).
void checkBetween(const std::string& body, const std::string& begin, const std::string& end,
                  const std::optional<std::string>& found, bool endAnywhere = false) {
    const std::size_t open = body.find(begin);
    std::size_t close = std::string::npos;
    if (open != std::string::npos) {
        close = endAnywhere ? body.find(end) : body.find(end, open + begin.size());
        if (close != std::string::npos && close < open + begin.size()) close = std::string::npos;
    }
    if (close == std::string::npos) {
        FUZZ_CHECK(!found, "text found without both markers");
        return;
    }
    FUZZ_CHECK(found.has_value(), "text between markers not found");
    FUZZ_CHECK(*found == body.substr(open + begin.size(), close - open - begin.size()),
               "found text is not between the markers");
}

}  // namespace

CC_FUZZ_TARGET(error_body) {
    fuzz::setUpSandbox();
    fuzz::Input in(data, size);
    const std::uint8_t selector = in.byte();
    static const int kStatuses[] = {400, 401, 403, 409, 200, 500};
    const int status = kStatuses[selector % std::size(kStatuses)];
    static const std::int64_t kMapped[] = {0, R::kNotAuthorized, R::kForbidden};
    const std::int64_t mapped = kMapped[(selector >> 3) % std::size(kMapped)];
    const std::string body = in.rest();

    if (const auto error = parseErrorXml(body)) {
        for (const auto& [key, value] : *error) {
            FUZZ_CHECK(key == "Code" || key == "Message" || key == "RequestId", "unexpected key " + key);
            FUZZ_CHECK(fuzz::isValidUtf8(value), "error text not UTF-8");
        }
    } else {
        FUZZ_CHECK(body.empty(), "a non-empty body gave no dictionary");
    }

    const auto verdict = LoginProtocol::evaluateErrorBody(status, mapped, body);
    FUZZ_CHECK(verdict.result == R::kClientError || verdict.result == R::kInvalidArgument ||
                   verdict.result == R::kForbidden || verdict.result == R::kNotAuthorized,
               "unexpected verdict " + std::to_string(verdict.result));
    FUZZ_CHECK(!verdict.userDisabledKey || verdict.result == mapped, "user disabled on another status");

    const auto change = LoginProtocol::judgePasswordChangeAnswer(status, selector & 0x40, body);
    FUZZ_CHECK(change.result == R::kSuccess || change.result == R::kFailure ||
                   change.result == R::kPasswordChangeRefused,
               "unexpected password-change verdict");
    FUZZ_CHECK(change.result != R::kSuccess || status == 200, "a change accepted on another status");

    checkBetween(body, "<Code>", "</Code>", RestStorageServiceAdaptor::conflictErrorCode(body), true);
    checkBetween(body, "<offset>", "</offset>",
                 RestStorageServiceAdaptor::beginEnd2Str(body, "<offset>", "</offset>"));

    std::optional<std::string> detail, fault;
    if (RestStorageServiceAdaptor::readNetPrintAnswer(ns::Data(body.begin(), body.end()), detail, fault)) {
        if (detail) FUZZ_CHECK(fuzz::isValidUtf8(*detail), "net-print detail not UTF-8");
        if (fault) FUZZ_CHECK(fuzz::isValidUtf8(*fault), "net-print fault not UTF-8");
    }

    if (const auto notice = LoginProtocol::noticeTextFromAnswer(200, 0, false, body)) {
        FUZZ_CHECK(fuzz::isValidUtf8(*notice), "notice text not UTF-8");
    }
    FUZZ_CHECK(!LoginProtocol::noticeTextFromAnswer(status == 200 ? 400 : status, mapped, false, body),
               "a notice taken from a refused answer");
    return 0;
}
