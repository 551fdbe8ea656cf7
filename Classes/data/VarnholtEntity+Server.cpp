// VarnholtEntity: the shared steps of sending records to the storage server and reading lists of
// records from its answers.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Classes/data/RecordElementsInTree.h"
#include "Classes/data/VarnholtEntity.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommandFactory.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"
#include "platform/xml/XmlAnswerBudget.h"
#include "platform/xml/XmlLibrary.h"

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

// The children of the root element, found by their tags alone (the record-by-record reading of an
// answer that is not well-formed as a whole): the answer's prolog with the root's start tag, the
// root's end tag, and where each child element begins and ends. None when the text is no list at
// all: no root, an empty root, or cut short before the root's end tag.
struct RootChildren {
    std::string head;
    std::string tail;
    std::vector<std::pair<std::size_t, std::size_t>> records;  // each child of the root: start, end
};

std::optional<RootChildren> splitRootChildren(std::string_view text) {
    std::size_t at = 0;
    // The root's start tag, past the declaration, comments and a document type.
    for (;;) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size()) return std::nullopt;
        if (text[at + 1] != '?' && text[at + 1] != '!') break;
        at = text.compare(at, 4, "<!--") == 0 ? text.find("-->", at) : tagEnd(text, at);
        if (at == std::string_view::npos) return std::nullopt;
    }
    const std::size_t rootEnd = tagEnd(text, at);
    if (rootEnd == std::string_view::npos || text[rootEnd - 2] == '/') return std::nullopt;
    const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", at + 1);
    const std::string_view rootName = text.substr(at + 1, nameEnd - at - 1);
    RootChildren split;
    split.head = std::string(text.substr(0, rootEnd));
    split.tail = "</" + std::string(rootName) + ">";

    std::size_t depth = 0, start = 0;
    for (std::size_t i = rootEnd;;) {
        i = text.find('<', i);
        if (i == std::string_view::npos) return std::nullopt;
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
        if (end == std::string_view::npos) return std::nullopt;
        const char kind = i + 1 < text.size() ? text[i + 1] : 0;
        if (kind == '/') {
            if (depth == 0) break;  // the root's end tag
            if (--depth == 0) split.records.emplace_back(start, end);
        } else if (kind != '!' && kind != '?') {
            const bool empty = text[end - 2] == '/';
            if (depth == 0) start = i;
            if (empty && depth == 0) split.records.emplace_back(start, end);
            if (!empty) ++depth;
        }
        i = end;
    }
    return split;
}

// The record-by-record reading from the root's child `from` on: each child element is parsed on its
// own, inside the answer's prolog and the root's start tag (so that its namespaces hold), and handed
// on as a whole answer's would be; a child that does not parse is passed over.
void readRecordsFrom(std::string_view text, const RootChildren& split, std::size_t from,
                     const std::string& elementName, const std::string& namespaceUri,
                     const std::function<void(ns::XmlNode)>& read) {
    for (std::size_t i = from; i < split.records.size(); ++i) {
        const auto [begin, end] = split.records[i];
        auto document = ns::XmlDocument::parse(split.head + std::string(text.substr(begin, end - begin)) + split.tail);
        if (document && document->root()) readParsedElements(*document, elementName, namespaceUri, read);
    }
}

// The answer read record by record, for one that is not well-formed as a whole (a record holding
// a character XML 1.0 cannot carry spoils the whole list). Fails, handing on nothing, when the
// text is no list at all (see splitRootChildren).
std::int64_t readRecordByRecord(std::string_view text, const std::string& elementName,
                                const std::string& namespaceUri, const std::function<void(ns::XmlNode)>& read) {
    const auto split = splitRootChildren(text);
    if (!split) return kFailure;
    readRecordsFrom(text, *split, 0, elementName, namespaceUri, read);
    return kSuccess;
}

// An answer past the answers' budget is refused whole: nothing of it is handed on, neither streamed,
// nor from its tree, nor record by record.
bool answerPastBudget(std::string_view text) {
    return ns::XmlMarkupScan::refusalOf(text, ns::XmlMarkupScan::maxTreeElements(text.size())).has_value();
}

// Reads the answer's records over its whole tree: parsed at once, then one query; record by record
// when it does not parse.
std::int64_t readAnswerRecordsInTree(const ns::Data& answer, const std::string& elementName,
                                     const std::string& namespaceUri, const std::function<void(ns::XmlNode)>& read) {
    if (answerPastBudget(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size())))
        return kFailure;
    auto document = parseAnswer(answer);
    if (document) return readParsedElements(*document, elementName, namespaceUri, read);
    const std::string_view text(reinterpret_cast<const char*>(answer.data()), answer.size());
    return readRecordByRecord(text, elementName, namespaceUri, read);
}

// ---- the streamed reading ----
//
// libxml2's reader walks the answer once; each child of the root is expanded into a small tree of
// its own, its matching elements are handed on, and the reader then frees it and reuses its nodes
// for the next child. The answer's tree is never built whole, nor queried. The records handed on
// are those the reading over the whole tree hands on, in the same order:
//  - every element of the name in the protocol's namespace at any depth, an element before the
//    ones inside it (the query's document order);
//  - an answer that turns out not to be well-formed goes on record by record from the first child
//    of the root not yet handed on: the children handed on were well-formed, so the reading of
//    each on its own would have handed on the same; an answer whose children cannot even be told
//    apart (see splitRootChildren) is never streamed, since then nothing at all is handed on;
//  - a document that declares entities is refused at its root, as the whole-tree parse refuses it.
// Where the whole tree is needed (the root itself is such an element, or the name makes no query)
// the whole-tree reading runs instead. An element handed on is valid only during the call to
// `read` (the reader frees it when it moves on).

void quietStreamError(void*, xmlErrorPtr) {}

// Hands on every element named `name` in the namespace `uri` within the subtree of `top` (itself
// first), in document order.
void handMatchingElements(xmlNode* top, const xmlChar* name, const xmlChar* uri,
                          const std::function<void(ns::XmlNode)>& read) {
    xmlNode* node = top;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            if (node->ns && xmlStrEqual(node->name, name) && xmlStrEqual(node->ns->href, uri) && read)
                read(ns::XmlNode(node));
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node != top && !node->next) node = node->parent;
        if (node == top) break;
        node = node->next;
    }
}

bool declaresEntities(const xmlNode* node) {
    const xmlDoc* doc = node ? node->doc : nullptr;
    for (const xmlDtd* dtd : {doc ? doc->intSubset : nullptr, doc ? doc->extSubset : nullptr}) {
        if (dtd && (dtd->entities || dtd->pentities)) return true;
    }
    return false;
}

class RecordStream {
public:
    explicit RecordStream(std::string_view text) {
        ns::prepareXmlLibrary();
        if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return;
        // No network, quiet; entities are neither loaded nor substituted, no DTD is read.
        reader_ = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (reader_) xmlTextReaderSetStructuredErrorHandler(reader_, &quietStreamError, nullptr);
    }
    ~RecordStream() {
        if (reader_) xmlFreeTextReader(reader_);
    }
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    explicit operator bool() const { return reader_ != nullptr; }

    enum class End { Read, NotWellFormed, NeedsTree };
    // Hands on the matching elements child by child; `handed` counts the children of the root
    // read whole.
    End read(const std::string& elementName, const std::string& namespaceUri,
             const std::function<void(ns::XmlNode)>& read, std::size_t& handed) {
        const auto* name = reinterpret_cast<const xmlChar*>(elementName.c_str());
        const auto* uri = reinterpret_cast<const xmlChar*>(namespaceUri.c_str());
        bool sawRoot = false;
        int r = xmlTextReaderRead(reader_);
        while (r == 1) {
            if (xmlTextReaderNodeType(reader_) != XML_READER_TYPE_ELEMENT) {
                r = xmlTextReaderRead(reader_);
                continue;
            }
            xmlNode* node = xmlTextReaderCurrentNode(reader_);
            if (!node) return End::NotWellFormed;
            if (xmlTextReaderDepth(reader_) == 0) {
                sawRoot = true;
                if (declaresEntities(node)) return End::NotWellFormed;
                if (node->ns && xmlStrEqual(node->name, name) && xmlStrEqual(node->ns->href, uri))
                    return End::NeedsTree;
                r = xmlTextReaderRead(reader_);
                continue;
            }
            // A child of the root, expanded whole (its end tag parsed) before any of it is handed on.
            xmlNode* child = xmlTextReaderExpand(reader_);
            if (!child) return End::NotWellFormed;
            handMatchingElements(child, name, uri, read);
            ++handed;
            r = xmlTextReaderNext(reader_);
        }
        return r == 0 && sawRoot ? End::Read : End::NotWellFormed;
    }

private:
    xmlTextReaderPtr reader_ = nullptr;
};

// Reads the answer's records (see above).
std::int64_t readAnswerRecords(const ns::Data& answer, const std::string& elementName, const std::string& namespaceUri,
                               const std::function<void(ns::XmlNode)>& read) {
    const std::string_view text(reinterpret_cast<const char*>(answer.data()), answer.size());
    if (answerPastBudget(text)) return kFailure;
    const bool plainName = xmlValidateNCName(reinterpret_cast<const xmlChar*>(elementName.c_str()), 0) == 0;
    if (!plainName || namespaceUri.empty()) return readAnswerRecordsInTree(answer, elementName, namespaceUri, read);
    const auto split = splitRootChildren(text);
    if (!split) return readAnswerRecordsInTree(answer, elementName, namespaceUri, read);
    RecordStream stream(text);
    if (!stream) return readAnswerRecordsInTree(answer, elementName, namespaceUri, read);
    std::size_t handed = 0;
    switch (stream.read(elementName, namespaceUri, read, handed)) {
    case RecordStream::End::Read:
        return kSuccess;
    case RecordStream::End::NeedsTree:
        return readAnswerRecordsInTree(answer, elementName, namespaceUri, read);
    case RecordStream::End::NotWellFormed:
        break;
    }
    readRecordsFrom(text, *split, handed, elementName, namespaceUri, read);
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
    const std::string namespaceUri = BrandSettings::shared()->protocolNamespace();
    return readAnswerRecords(answer, request.elementName, namespaceUri, read);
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

std::int64_t recordlist::readRecordElementsInTree(const ns::Data& answer, const std::string& elementName,
                                                  const std::string& namespaceUri,
                                                  const std::function<void(ns::XmlNode)>& read) {
    return readAnswerRecordsInTree(answer, elementName, namespaceUri, read);
}
