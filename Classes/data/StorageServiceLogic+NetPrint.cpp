// The facade's net print: registering a stored file with the printing service (with the result
// shown to the user) and listing the user's registrations.
#include <map>
#include <memory>

#include "Classes/data/NetPrintInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/StorageServiceLogicAnswers.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/StringFormat.h"

namespace {

// Two synchronous requests to the storage client: one registers a file for printing and tells the
// user the outcome, the other fetches the registrations already made. Registration reads the
// numeric command result and two output options, builds a message from them, and lets the result
// pick the alert. Listing fetches an XML answer into a shared buffer and hands it to a parser,
// which either fills the caller's list or reports a fault text to be shown. In both requests a
// result of 1 means success, and 0 comes back when there is no client.
constexpr const char* kResultTitle = "word_netprint_result";
// The message of a failed registration whose answer named no result.
constexpr const char* kGenericFailure = "share_file_failed";

// Missing output, missing options, an absent key and an empty value all come back as nullopt, so
// callers have a single "not told" case to test.
std::optional<std::string> netPrintOutputOption(const CloudServiceCommand& command, const char* key) {
    auto out = command.outputParameter();
    auto options = out ? out->cmdOption() : nullptr;
    if (!options) return std::nullopt;
    auto found = options->find(key);
    if (found == options->end() || found->second.empty()) return std::nullopt;
    return found->second;
}

}  // namespace

// The sign decides first: any code that does not read as negative yields the success message.
// Negative codes are then looked up by their exact text, so "-3" finds its message while "-7"
// gives "Unknown type: -7".
std::string netPrintResultMessage(const std::string& code) {
    if (ns::integerValue(code) < 0) {
        static const std::map<std::string, const char*> kNegative = {
            {"-1", "message_can_not_login_print_for_sever_access_error"},
            {"-2", "message_can_not_plan_for_big_file_size"},
            {"-3", "message_can_not_plan_for_not_existed_file"},
            {"-4", "message_can_not_plan_for_max_plans"},
        };
        auto found = kNegative.find(code);
        if (found == kNegative.end()) return ns::format("Unknown type: %@", code);
        return ns::localizedString(found->second);
    }
    return ns::localizedString("message_file_print_login_success");
}

// Returns the command's result, or 0 without any alert when there is no client. The message is
// prepared before the switch, but only the default branch shows it.
std::int64_t StorageServiceLogic::netPrint(const std::string& uk, const std::string& password,
                                           const std::string& day) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    auto command = CommandFactory::makeNetPrintCommand(uk, password, day);
    try {
        // Synchronous mode is required, because the result and the output options are read from
        // the command right after this call.
        client->doCommand(CloudServiceCommand::kExecuteModeSync, command);
    } catch (...) {
        // A fault inside the storage client leaves the command's result as it stands.
    }
    const std::int64_t result = command->commandRes();
    const auto resultText = netPrintOutputOption(*command, CommandOptionKey::kOutOutputMessage);
    const auto faultDetail = netPrintOutputOption(*command, CommandOptionKey::kOutOutputMessage2);

    std::optional<std::string> message;
    // The detail text replaces the table's message for code "-1" only; with any other code it is
    // ignored.
    if (resultText == "-1" && faultDetail) {
        message = faultDetail;
    } else if (resultText) {
        message = netPrintResultMessage(*resultText);
    } else if (result == 1) {
        // Success without a code borrows "0", which is not negative and so maps to the success
        // message.
        message = netPrintResultMessage("0");
    }

    switch (result) {
        // These results raise no alert here; the caller learns of them only through the return
        // value.
        case 4:
        case 6:
        case 9:
        case 16:
            break;
        case 3:
            NeighbourServices::alertWithTitleMessage(std::string(kNetworkErrorTitle),
                                                     std::string(kNetworkErrorMessage));
            break;
        case 23:
            showAlert(AlertKeys{"FileCopySourceErrorMessage", std::nullopt});
            break;
        case 24:
            showAlert(AlertKeys{"FileCopyDestErrorMessage", std::nullopt});
            break;
        case 26:
            showAlert(AlertKeys{"message_error_bad_requst_400", std::nullopt});
            break;
        case 27:
            showAlert(AlertKeys{"message_network_error_ex_css", std::nullopt});
            break;
        // Success (1) lands here too, so a completed registration is also confirmed to the user. A
        // result with no message falls back to the generic failure text.
        default:
            NeighbourServices::alertWithTitleMessage(ns::localizedString(kResultTitle),
                                                     message.value_or(ns::localizedString(kGenericFailure)));
            break;
    }
    return result;
}

// Returns the command's own result when it is not 1, otherwise the parser's: 1 for a list that was
// read, 2 for an unusable answer. New entries are appended, so whatever the list already holds
// stays.
std::int64_t StorageServiceLogic::getNetPrintInfo(std::vector<std::shared_ptr<NetPrintInfo>>& list) {
    auto client = commonAppDelegate::cloudSrv();
    if (!client) return 0;
    auto answer = std::make_shared<ns::Data>();
    auto command = CommandFactory::makeGetCommand(std::nullopt, std::string("/NETPRINT"), answer);
    command->setApplicationType(ns::localizedString("menu_file_netprint"));
    client->doCommand(CloudServiceCommand::kExecuteModeSync, command);
    const std::int64_t result = command->commandRes();
    if (result != 1) return result;
    std::optional<std::string> fault;
    const std::int64_t parsed =
        storageanswers::netPrintListOfAnswer(*answer, BrandSettings::shared()->protocolNamespace(), list, fault);
    if (fault) NeighbourServices::alertWithTitle(*fault);
    return parsed;
}

std::int64_t storageanswers::netPrintListOfAnswer(const ns::Data& answer, const std::string& protocolNamespace,
                                                  std::vector<std::shared_ptr<NetPrintInfo>>& list,
                                                  std::optional<std::string>& fault) {
    if (answer.empty()) return 2;
    auto document =
        ns::XmlDocument::parse(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
    if (!document || !document->root()) return 2;
    // An answer can arrive with result 1 and still carry a fault, so this is checked before the
    // records. An empty faultString element does not count, and reading goes on.
    if (ns::XmlNode faultElement = document->root().firstChildElement("faultString")) {
        const std::string text = faultElement.text();
        if (!text.empty()) {
            fault = text;
            return 2;
        }
    }
    // Records are gathered aside and appended only once the whole reading succeeded, so a failure
    // halfway leaves the caller's list untouched.
    std::vector<std::shared_ptr<NetPrintInfo>> found;
    const std::int64_t parsed = VarnholtEntity::readRecordElements(
        answer, NetPrintInfo::kEntityName, protocolNamespace,
        [&found](ns::XmlNode element) {
            auto info = std::make_shared<NetPrintInfo>();
            info->xmlElement2Entity(element);
            found.push_back(std::move(info));
        });
    if (parsed != 1) return parsed;
    list.insert(list.end(), found.begin(), found.end());
    return 1;
}
