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

namespace {

// The download command of a list read, into answer.
std::shared_ptr<CloudServiceCommand> listCommand(const VarnholtEntity::ListRequest& request,
                                                 const std::shared_ptr<ns::Data>& answer) {
    auto command = CommandFactory::makeGetCommand(std::nullopt, request.path, answer);
    command->setApplicationType(request.applicationType);
    if (request.downloadOnce)
        command->setInputOptionValue(std::string("1"), std::string(CommandOptionKey::kDownLoadOnce));
    return command;
}

// The answer step of a list read, once its download has ended with `result`.
std::int64_t readListAnswer(const VarnholtEntity::ListRequest& request, std::int64_t result, ns::Data& answer,
                            const std::function<void(ns::XmlNode)>& read) {
    const bool atOnce = request.answersAtOnce ? request.answersAtOnce(result) : result != kSuccess;
    if (atOnce) return result;
    auto document = parseAnswer(answer);
    // The answer's bytes go as soon as they are parsed, before the records are read and the
    // parsed nodes freed: dropped after those, the large block made the allocator merge the
    // nodes' many small blocks at once (and the answer was held twice over meanwhile).
    ns::Data().swap(answer);
    if (!document) return kFailure;
    return readParsedElements(*document, request.elementName, BrandSettings::shared()->protocolNamespace(), read);
}

}  // namespace

std::int64_t VarnholtEntity::readRecordList(CloudService& service, const ListRequest& request,
                                            const std::function<void(ns::XmlNode)>& read) {
    auto answer = std::make_shared<ns::Data>();
    auto command = listCommand(request, answer);
    service.doCommand(CloudServiceCommand::kExecuteModeSync, command);
    return readListAnswer(request, command->commandRes(), *answer, read);
}

struct VarnholtEntity::StartedRecordList::State {
    ListRequest request;
    std::shared_ptr<ns::Data> answer = std::make_shared<ns::Data>();
    std::shared_ptr<CloudServiceCommand> command;
    std::unique_ptr<CloudService::StartedGet> download;
    std::optional<std::int64_t> result;
};

VarnholtEntity::StartedRecordList::StartedRecordList() : state_(std::make_unique<State>()) {}
VarnholtEntity::StartedRecordList::~StartedRecordList() = default;

std::unique_ptr<VarnholtEntity::StartedRecordList> VarnholtEntity::startRecordList(CloudService& service,
                                                                                   const ListRequest& request) {
    std::unique_ptr<StartedRecordList> started(new StartedRecordList());
    StartedRecordList::State& state = *started->state_;
    state.request = request;
    state.command = listCommand(request, state.answer);
    state.download = service.startGet(state.command);
    return started;
}

std::int64_t VarnholtEntity::StartedRecordList::waitForAnswer() {
    State& state = *state_;
    if (!state.result) {
        state.download->finish();
        state.result = state.command->commandRes();
    }
    return *state.result;
}

std::int64_t VarnholtEntity::StartedRecordList::read(const std::function<void(ns::XmlNode)>& each) {
    return readListAnswer(state_->request, waitForAnswer(), *state_->answer, each);
}

std::int64_t VarnholtEntity::readRecordElements(const ns::Data& answer, const std::string& elementName,
                                                const std::string& namespaceUri,
                                                const std::function<void(ns::XmlNode)>& read) {
    auto document = parseAnswer(answer);
    if (!document) return kFailure;
    return readParsedElements(*document, elementName, namespaceUri, read);
}
