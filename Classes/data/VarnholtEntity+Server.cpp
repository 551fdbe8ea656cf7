// VarnholtEntity: the shared steps of sending records to the storage server and reading lists of
// records from its answers.
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// Where a tag that starts at `at` ('<') ends: past its '>' (quoted attribute values may hold
// one); npos when the text ends first.
std::size_t tagEnd(std::string_view text, std::size_t at) {
    char quote = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The answer read record by record, for one that is not well-formed as a whole (a record holding
// a character XML 1.0 cannot carry spoils the whole list): each child element of the root is
// parsed on its own, inside the answer's prolog and the root's start tag (so that its namespaces
// hold), and handed on as a whole answer's would be; a child that does not parse is passed over.
// Fails, handing on nothing, when the text is no list at all: no root, or cut short before the
// root's end tag.
std::int64_t readRecordByRecord(std::string_view text, const std::string& elementName,
                                const std::string& namespaceUri, const std::function<void(ns::XmlNode)>& read) {
    std::size_t at = 0;
    // The root's start tag, past the declaration, comments and a document type.
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size()) return kFailure;
        if (text[at + 1] != '?' && text[at + 1] != '!') break;
        at = text.compare(at, 4, "<!--") == 0 ? text.find("-->", at) : tagEnd(text, at);
        if (at == std::string_view::npos) return kFailure;
    }
    const std::size_t rootEnd = tagEnd(text, at);
    if (rootEnd == std::string_view::npos || text[rootEnd - 2] == '/') return kFailure;
    const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", at + 1);
    const std::string_view rootName = text.substr(at + 1, nameEnd - at - 1);
    const std::string head(text.substr(0, rootEnd));
    const std::string tail = "</" + std::string(rootName) + ">";

    std::vector<std::pair<std::size_t, std::size_t>> records;  // each child of the root: start, end
    std::size_t depth = 0, start = 0;
    for (std::size_t i = rootEnd;;) {
        i = text.find('<', i);
        if (i == std::string_view::npos) return kFailure;
        std::size_t end;
        if (text.compare(i, 4, "<!--") == 0) {
            end = text.find("-->", i);
            end = end == std::string_view::npos ? end : end + 3;
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            end = text.find("]]>", i);
            end = end == std::string_view::npos ? end : end + 3;
        } else {
            end = tagEnd(text, i);
        }
        if (end == std::string_view::npos) return kFailure;
        const char kind = i + 1 < text.size() ? text[i + 1] : 0;
        if (kind == '/') {
            if (depth == 0) break;  // the root's end tag
            if (--depth == 0) records.emplace_back(start, end);
        } else if (kind != '!' && kind != '?') {
            const bool empty = text[end - 2] == '/';
            if (depth == 0) start = i;
            if (empty && depth == 0) records.emplace_back(start, end);
            if (!empty) ++depth;
        }
        i = end;
    }
    for (const auto& [from, to] : records) {
        auto document = ns::XmlDocument::parse(head + std::string(text.substr(from, to - from)) + tail);
        if (document && document->root()) readParsedElements(*document, elementName, namespaceUri, read);
    }
    return kSuccess;
}

// Reads the answer's records: parsed whole, or record by record when that fails.
std::int64_t readAnswerRecords(const ns::Data& answer, const std::string& elementName, const std::string& namespaceUri,
                               const std::function<void(ns::XmlNode)>& read) {
    auto document = parseAnswer(answer);
    if (document) return readParsedElements(*document, elementName, namespaceUri, read);
    const std::string_view text(reinterpret_cast<const char*>(answer.data()), answer.size());
    return readRecordByRecord(text, elementName, namespaceUri, read);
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
    const std::string namespaceUri = BrandSettings::shared()->protocolNamespace();
    auto document = parseAnswer(answer);
    if (!document) {
        const std::string_view text(reinterpret_cast<const char*>(answer.data()), answer.size());
        return readRecordByRecord(text, request.elementName, namespaceUri, read);
    }
    // The answer's bytes go as soon as they are parsed, before the records are read and the
    // parsed nodes freed: dropped after those, the large block made the allocator merge the
    // nodes' many small blocks at once (and the answer was held twice over meanwhile).
    ns::Data().swap(answer);
    return readParsedElements(*document, request.elementName, namespaceUri, read);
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
    return readAnswerRecords(answer, elementName, namespaceUri, read);
}
