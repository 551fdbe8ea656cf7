// VarnholtEntity: the shared steps of sending records to the storage server and reading lists of
// records from its answers.
#include <memory>
#include <optional>
#include <string_view>

#include "Classes/data/VarnholtEntity.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"

namespace {

constexpr std::int64_t kSuccess = CloudServiceResult::kSuccess;
constexpr std::int64_t kFailure = CloudServiceResult::kFailure;

std::optional<ns::XmlDocument> parseAnswer(const ns::Data& answer) {
    auto document =
        ns::XmlDocument::parse(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
    if (!document || !document->root()) return std::nullopt;
    return document;
}

// Hands every element of that name in the protocol's namespace to `read`.
std::int64_t readParsedElements(ns::XmlDocument& document, const std::string& elementName,
                                const std::string& namespaceUri, const std::function<void(ns::XmlNode)>& read) {
    document.root().declareNamespace(VarnholtEntity::kProtocolPrefix, namespaceUri);
    const std::string prefix(VarnholtEntity::kProtocolPrefix);
    auto found = document.xpath("//" + prefix + ":" + elementName, {{prefix, namespaceUri}});
    if (!found) return kFailure;
    for (const ns::XmlNode& element : found->nodes) {
        if (element.isElement() && read) read(element);
    }
    return kSuccess;
}

}  // namespace

std::int64_t VarnholtEntity::sendRecordDocument(CloudService& service, const ns::XmlDocument& document,
                                                const std::string& remotePath,
                                                const std::string& applicationType, bool isNew) {
    if (!document) return kFailure;
    const std::string text = document.serialize();
    auto body = std::make_shared<ns::Data>(text.begin(), text.end());
    auto command = CommandFactory::makePutCommand(std::nullopt, remotePath, body);
    command->setApplicationType(applicationType);
    command->setPostOrPut(isNew ? 1 : 0);
    service.doCommand(CloudServiceCommand::kExecuteModeSync, command);
    return command->commandRes();
}

std::int64_t VarnholtEntity::readRecordList(CloudService& service, const ListRequest& request,
                                            const std::function<void(ns::XmlNode)>& read) {
    auto answer = std::make_shared<ns::Data>();
    auto command = CommandFactory::makeGetCommand(std::nullopt, request.path, answer);
    command->setApplicationType(request.applicationType);
    if (request.downloadOnce)
        command->setInputOptionValue(std::string("1"), std::string(CommandOptionKey::kDownLoadOnce));
    service.doCommand(CloudServiceCommand::kExecuteModeSync, command);
    const std::int64_t result = command->commandRes();
    const bool atOnce = request.answersAtOnce ? request.answersAtOnce(result) : result != kSuccess;
    if (atOnce) return result;
    auto document = parseAnswer(*answer);
    // The answer's bytes go as soon as they are parsed, before the records are read and the
    // parsed nodes freed: dropped after those, the large block made the allocator merge the
    // nodes' many small blocks at once (and the answer was held twice over meanwhile).
    ns::Data().swap(*answer);
    if (!document) return kFailure;
    return readParsedElements(*document, request.elementName, BrandSettings::shared()->protocolNamespace(), read);
}

std::int64_t VarnholtEntity::readRecordElements(const ns::Data& answer, const std::string& elementName,
                                                const std::string& namespaceUri,
                                                const std::function<void(ns::XmlNode)>& read) {
    auto document = parseAnswer(answer);
    if (!document) return kFailure;
    return readParsedElements(*document, elementName, namespaceUri, read);
}
