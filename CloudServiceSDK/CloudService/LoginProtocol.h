#pragma once
// LoginProtocol: the parts of the login endpoint's requests that need no connection: the encrypted
// body of the password change, the judging of answers and error bodies, the text of
// a notice answer and the stored notice version. The REST adaptor's sign-in, password change and
// notice operations are built from them.
//
// A class of static members only; every member may run on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class LoginProtocol {
public:
    LoginProtocol() = delete;

    // The function words of the login endpoint's paths.
    static constexpr const char* kFunctionAccount = "account";
    static constexpr const char* kFunctionChangePassword = "changepassword";
    static constexpr const char* kFunctionInformation = "information";

    // The scheme word of the client-token authorization ("QVR <token>").
    static constexpr const char* kClientTokenScheme = "QVR";
    // The response header that announces the current notice version.
    static constexpr const char* kInformationSeqHeader = "X-Qvr-Informationseq";
    // The part of an announced server version that marks a server taking the encrypted body.
    static constexpr const char* kEncryptedPasswordServerVersion = "2.2";

    // The stored notice version: file "info_ver" of the temporary-store category
    // "do_not_delete_info".
    static constexpr const char* kNoticeVersionFileName = "info_ver";
    // XPath of the text of a notice answer (no namespace).
    static constexpr const char* kNoticeTextPath = "/AccountInformationResult/Information";

    // Error codes of the login endpoint's error bodies.
    static constexpr const char* kCodePolicyRefused = "PE001";
    static constexpr const char* kCodeDeviceRefused = "PE005";
    static constexpr const char* kCodeUserForbidden = "PE006";

    // Posted with the adaptor as object and {"Information": text} when a new notice came.
    static constexpr const char* kNotificationNoticeChanged = "NOTIFICATION_NOTIFICATION_CHANGED";
    static constexpr const char* kNoticeInformationKey = "Information";

    // String-table keys of the failed password change's alert.
    static constexpr const char* kPasswordChangeErrorTitleKey = "title_password_change_Error";
    static constexpr const char* kPasswordChangeFailedKey = "word_password_change_failed";

    // "QVR " followed by the client token.
    static std::string clientTokenAuthorization(std::string_view clientToken);

    // True when the announced server version takes the encrypted password-change body: it is
    // non-empty and contains "2.2".
    static bool isEncryptedPasswordServer(std::string_view currentServerVersion);

    // The password-change body: the text's UTF-8 bytes encrypted with AES-128-CBC and PKCS#7
    // padding. The key is the first 16 characters of the MD5 digest text (32 lower-case hex
    // digits) of the request id; the IV is the 16-character brand value. Null when the request
    // id is not ASCII or the IV is not 16 bytes long.
    static std::optional<ns::Data> encryptedPasswordBody(std::string_view requestId, std::string_view text,
                                                         std::string_view iv);

    // The verdict on an error answer of the sign-in or the password change (the answers with
    // status 400 or with the mapped results 16 or 21).
    struct ErrorVerdict {
        std::int64_t result = 27;
        // The answer's headers go to the policy-header handling.
        bool postPolicyHeaders = false;
        // "NotificationUserDisabled" is to be posted with {key: "1"} (kKeyDeviceValidationFailed
        // or kKeyUserForbidden).
        std::optional<std::string> userDisabledKey;
        bool operator==(const ErrorVerdict&) const = default;
    };
    static ErrorVerdict evaluateErrorBody(int status, std::int64_t mappedResult, const std::string& body);
    // Whether an answer goes to evaluateErrorBody.
    static bool needsErrorBodyEvaluation(int status, std::int64_t mappedResult);

    // The verdict on a password-change answer whose status carries no mapped result.
    struct PasswordChangeVerdict {
        std::int64_t result = 2;
        bool showAlert = false;
        // Code of the detail error (domain "CloudServiceErrorDomain") to set, if any.
        std::optional<std::int64_t> detailCode;
        bool operator==(const PasswordChangeVerdict&) const = default;
    };
    static PasswordChangeVerdict judgePasswordChangeAnswer(int status, bool requestError,
                                                           const std::string& body);

    // The notice text of an answer: status 200 with an XML body in which exactly one node matches
    // kNoticeTextPath. Null for anything else.
    static std::optional<std::string> noticeTextFromAnswer(int status, std::int64_t mappedResult,
                                                           bool requestError, const std::string& body);

    // The file that holds the version of the notice last announced (its folder is created).
    static std::string noticeVersionFilePath();
    // The stored version; null when there is no readable file.
    static std::optional<std::string> storedNoticeVersion();
    // Stores the version (UTF-8, written atomically); false when it cannot be written.
    static bool storeNoticeVersion(const std::string& version);
};
