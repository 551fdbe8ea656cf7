/*
 * Wraps libxml2 trees in two kinds of object: XmlDocument owns a tree and frees it, while XmlNode
 * is a bare pointer into one. Trees come from parse, create or copyOf, which prepare the library
 * first; root, xpath and select then hand out the handles through which nodes are read and
 * changed. Input passes the answer budget and a parser with entity hooks before a tree is handed
 * out. Text and attribute values being written go through carriable, so that the output can be
 * parsed again. Strings that libxml2 allocates are copied and freed in adopt.
 */
#include "platform/xml/XmlDocument.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/xml/XmlAnswerBudget.h"
#include "platform/xml/XmlLibrary.h"

namespace ns {

namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

void initLibrary() {
    prepareXmlLibrary();
}

// The text as a document can carry it: every character XML 1.0 has no place for (control
// characters other than TAB, LF and CR, U+FFFE and U+FFFF, surrogates) and every byte that is
// not UTF-8 becomes U+FFFD. Written as they stand, libxml2 would make a document that no parser
// reads back.
std::string carriable(std::string_view text) {
    std::string out;
    // Only a starting size: a replaced byte grows to the three bytes of U+FFFD, so the result can
    // be longer than the input.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = bytes[at];
        if (c >= 0x20 && c < 0x80) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        // In and out parameter: going in it is the number of bytes that may be read, capped at the
        // four of the longest UTF-8 sequence so that a cut-off sequence at the end is not read
        // past; coming out it is the length of the sequence found.
        int length = static_cast<int>(std::min<std::size_t>(text.size() - at, 4));
        const int character = xmlGetUTF8Char(bytes + at, &length);
        // Two cases land here. A negative character is a broken sequence: E2 82 followed by 'A'
        // gives one U+FFFD, and 'A' is kept. A character that decodes but is not allowed, such as
        // the byte 01 or U+FFFF, also gives one U+FFFD.
        if (character < 0 || length <= 0 || !xmlIsCharQ(character)) {
            out += "\xEF\xBF\xBD";
            ++at;
            // The rest of a broken sequence goes with its first byte.
            while (character < 0 && at < text.size() && (bytes[at] & 0xC0) == 0x80) ++at;
            // A decoded but forbidden character is skipped whole. U+FFFF is EF BF BF, so the step
            // above moves one byte and this one two more; otherwise its tail would be replaced a
            // second time as broken bytes.
            if (character >= 0 && length > 0) at += static_cast<std::size_t>(length) - 1;
            continue;
        }
        out.append(text.substr(at, static_cast<std::size_t>(length)));
        at += static_cast<std::size_t>(length);
    }
    return out;
}

// Takes ownership of a string that libxml2 allocated.
std::optional<std::string> adopt(xmlChar* s) {
    // Null stays distinct from an empty string, so callers can tell "no content" from "empty
    // content".
    if (!s) return std::nullopt;
    std::string out(C(s));
    xmlFree(s);
    return out;
}

std::string qualifiedName(const xmlNode* n) {
    if (!n || !n->name) return {};
    std::string out;
    if (n->ns && n->ns->prefix) {
        out = C(n->ns->prefix);
        out += ':';
    }
    out += C(n->name);
    return out;
}

bool isElementNode(const xmlNode* n) {
    return n && n->type == XML_ELEMENT_NODE;
}

// Compares the local name alone, so both "a:item" and "item" match "item".
bool localNameIs(const xmlNode* n, std::string_view name) {
    return isElementNode(n) && n->name && std::string_view(C(n->name)) == name;
}

// The parse in progress on this thread: the SAX hooks below mark a refused document here.
struct XmlParseState {
    bool refused = false;
};
// Thread-local, so parses running on different threads cannot mark each other's state. It points
// at a local variable of parse and is valid only while xmlParseDocument runs there.
thread_local XmlParseState* tCurrentParse = nullptr;

// The flag is set as well as the parser stopped, because parse needs it to tell a refusal from a
// syntax error and to give the right message.
void refuse(void* ctx) {
    if (tCurrentParse) tCurrentParse->refused = true;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

// Any entity declaration ends the parse: entities are the road to both expansion bombs and
// reads of local files, and the documents we exchange never need them.
void refuseEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    refuse(ctx);
}
// libxml2 reports entities declared with NDATA through a hook of their own, so replacing
// entityDecl alone would let them pass.
void refuseUnparsedEntityDecl(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuse(ctx);
}

// With a handler set, libxml2 does not print XPath errors to stderr; the caller learns of a
// failure from the null result.
void quietXPathError(void*, xmlErrorPtr) {}

}  // namespace

// ---- XmlNode ----

bool XmlNode::isElement() const {
    return isElementNode(node_);
}

bool XmlNode::isText() const {
    return node_ && (node_->type == XML_TEXT_NODE || node_->type == XML_CDATA_SECTION_NODE);
}

std::string XmlNode::name() const {
    return qualifiedName(node_);
}

// Answers for nodes that are not elements too: libxml2 names a text node "text", so check
// isElement first where the difference matters.
std::string XmlNode::localName() const {
    return node_ && node_->name ? C(node_->name) : std::string();
}

std::optional<std::string> XmlNode::namespaceUri() const {
    if (!node_ || !node_->ns || !node_->ns->href) return std::nullopt;
    return std::string(C(node_->ns->href));
}

std::string XmlNode::text() const {
    return content().value_or(std::string());
}

std::optional<std::string> XmlNode::content() const {
    if (!node_) return std::nullopt;
    return adopt(xmlNodeGetContent(node_));
}

// Works in two steps because xmlNodeSetContent would read an '&' in its argument as the start of
// an entity reference. It therefore only empties the node, and the value is added as literal text:
// "a&b" is stored as those three characters.
void XmlNode::setText(std::string_view text) {
    if (!node_) return;
    xmlNodeSetContent(node_, nullptr);  // drops the children
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return;
    // Added as raw text: escaped when written, never read as markup.
    const std::string value = carriable(text);
    xmlNodeAddContentLen(node_, reinterpret_cast<const xmlChar*>(value.data()), static_cast<int>(value.size()));
}

// Takes the first attribute, in document order, whose qualified or local name matches. Asking for
// "id" can thus find "x:id", while asking for "x:id" matches only that prefix. An attribute
// without a value gives an empty string, so null means that it is absent.
std::optional<std::string> XmlNode::attribute(std::string_view name) const {
    if (!isElementNode(node_)) return std::nullopt;
    for (xmlAttr* a = node_->properties; a; a = a->next) {
        if (!a->name) continue;
        std::string q =
            a->ns && a->ns->prefix ? std::string(C(a->ns->prefix)) + ":" + C(a->name) : C(a->name);
        if (q == name || std::string_view(C(a->name)) == name) {
            return adopt(xmlNodeGetContent(reinterpret_cast<xmlNode*>(a))).value_or(std::string());
        }
    }
    return std::nullopt;
}

// Namespace declarations are not listed, since libxml2 keeps them apart from the attributes, in
// the element's nsDef list.
std::vector<std::pair<std::string, std::string>> XmlNode::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!isElementNode(node_)) return out;
    for (xmlAttr* a = node_->properties; a; a = a->next) {
        if (!a->name) continue;
        std::string q =
            a->ns && a->ns->prefix ? std::string(C(a->ns->prefix)) + ":" + C(a->name) : C(a->name);
        out.emplace_back(std::move(q),
                         adopt(xmlNodeGetContent(reinterpret_cast<xmlNode*>(a))).value_or(std::string()));
    }
    return out;
}

// Replaces the value if the attribute exists. A prefixed name is tied to its namespace only when
// the prefix is already in scope, so call declareNamespace on this element or an ancestor first.
void XmlNode::setAttribute(std::string_view name, std::string_view value) {
    if (!isElementNode(node_)) return;
    const std::string n(name), v = carriable(value);
    xmlSetProp(node_, X(n.c_str()), X(v.c_str()));
}

// Only makes the prefix available; the element itself stays in the namespace it had. create shows
// the further step, xmlSetNs, that moves an element into one.
void XmlNode::declareNamespace(std::string_view prefix, std::string_view uri) {
    if (!isElementNode(node_)) return;
    const std::string p(prefix), u(uri);
    xmlNewNs(node_, X(u.c_str()), p.empty() ? nullptr : X(p.c_str()));
}

// The parent of the root element is the document node, not null, so a loop that climbs the tree
// should stop on isElement rather than on a null handle.
XmlNode XmlNode::parent() const {
    return XmlNode(node_ ? node_->parent : nullptr);
}

XmlNode XmlNode::firstChild() const {
    return XmlNode(node_ ? node_->children : nullptr);
}

XmlNode XmlNode::next() const {
    return XmlNode(node_ ? node_->next : nullptr);
}

std::vector<XmlNode> XmlNode::children() const {
    std::vector<XmlNode> out;
    if (!node_) return out;
    for (xmlNode* c = node_->children; c; c = c->next) out.emplace_back(c);
    return out;
}

std::vector<XmlNode> XmlNode::childElements() const {
    std::vector<XmlNode> out;
    if (!node_) return out;
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (isElementNode(c)) out.emplace_back(c);
    }
    return out;
}

std::vector<XmlNode> XmlNode::childElements(std::string_view localName) const {
    std::vector<XmlNode> out;
    if (!node_) return out;
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (localNameIs(c, localName)) out.emplace_back(c);
    }
    return out;
}

XmlNode XmlNode::firstChildElement(std::string_view localName) const {
    if (!node_) return XmlNode();
    for (xmlNode* c = node_->children; c; c = c->next) {
        if (localNameIs(c, localName)) return XmlNode(c);
    }
    return XmlNode();
}

XmlNode XmlNode::addChild(std::string_view name, std::optional<std::string_view> text,
                          const std::vector<std::pair<std::string, std::string>>& attributes) {
    if (!node_) return XmlNode();
    const std::string n(name);
    // Created in the parent's namespace, so that it is written without a prefix of its own.
    xmlNode* child =
        xmlNewDocNode(node_->doc, isElementNode(node_) ? node_->ns : nullptr, X(n.c_str()), nullptr);
    if (!child) return XmlNode();
    // Until xmlAddChild succeeds the child belongs to no tree, so it has to be freed here on
    // failure.
    if (!xmlAddChild(node_, child)) {
        xmlFreeNode(child);
        return XmlNode();
    }
    XmlNode handle(child);
    // Attributes are set after the child is linked, so that a prefix declared on an ancestor is
    // found.
    for (const auto& [k, v] : attributes) handle.setAttribute(k, v);
    if (text) handle.setText(*text);
    return handle;
}

// Unlinking comes first because xmlFreeNode does not take the node out of its parent's list. The
// whole subtree is freed, so other handles on this node or on its descendants must not be used
// afterwards.
void XmlNode::remove() {
    if (!node_) return;
    xmlUnlinkNode(node_);
    xmlFreeNode(node_);
    node_ = nullptr;
}

// Writes only the namespace declarations that stand on the node or below it. A prefix declared on
// an ancestor is used but not declared in the result; copyOf carries such declarations along.
std::string XmlNode::toString() const {
    if (!node_) return {};
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) return {};
    std::string out;
    if (xmlNodeDump(buf, node_->doc, node_, 0, 0) >= 0) {
        out.assign(C(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    }
    xmlBufferFree(buf);
    return out;
}

// ---- XmlDocument ----

XmlDocument::~XmlDocument() {
    if (doc_) xmlFreeDoc(doc_);
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept : doc_(other.doc_) {
    // Leaves the source null, so that only one of the two objects frees the tree.
    other.doc_ = nullptr;
}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
    // Without this check a move onto itself would free the document it is meant to keep.
    if (this != &other) {
        if (doc_) xmlFreeDoc(doc_);
        doc_ = other.doc_;
        other.doc_ = nullptr;
    }
    return *this;
}

std::optional<XmlDocument> XmlDocument::parse(std::string_view text, const char* encoding,
                                              std::string* error) {
    initLibrary();
    auto fail = [error](const std::string& message) -> std::optional<XmlDocument> {
        if (error) *error = message;
        return std::nullopt;
    };
    if (text.empty()) return fail("empty document");
    // The libxml2 call below takes the size as an int.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return fail("document too large");
    // The answer's markup and the tree it would make are held to the answers' budget before the
    // parser sees a byte.
    if (auto refused = XmlMarkupScan::refusalOf(text, XmlMarkupScan::maxTreeElements(text.size())))
        return fail(*refused);

    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
    if (!ctxt) return fail("cannot create the parser");
    // No network, quiet; entity substitution, DTD loading and DTD attribute defaults stay off.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The sax table belongs to this parser context, so the hooks affect no other parser in the
    // process.
    ctxt->sax->entityDecl = refuseEntityDecl;
    ctxt->sax->unparsedEntityDecl = refuseUnparsedEntityDecl;
    ctxt->sax->resolveEntity = nullptr;
    if (encoding) {
        xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
        // A forced encoding that libxml2 does not know fails the parse instead of falling back to
        // the document's own declaration.
        if (!handler) {
            xmlFreeParserCtxt(ctxt);
            return fail(std::string("unknown encoding ") + encoding);
        }
        xmlSwitchToEncoding(ctxt, handler);
    }

    XmlParseState state;
    // The earlier pointer is put back after the parse, so a parse nested inside another on the
    // same thread leaves the outer one's state in place.
    XmlParseState* previous = tCurrentParse;
    tCurrentParse = &state;
    const int rc = xmlParseDocument(ctxt);
    tCurrentParse = previous;

    xmlDocPtr doc = ctxt->myDoc;
    // The tree is taken over from the context, as xmlFreeParserCtxt does not free it. From here it
    // either goes into the XmlDocument returned or is freed on the failure path.
    ctxt->myDoc = nullptr;
    // A tree can exist even after a failed parse, holding what was read up to the error, so its
    // presence alone does not count as success.
    const bool ok = rc == 0 && ctxt->wellFormed && !state.refused && doc && xmlDocGetRootElement(doc);
    std::string message;
    if (!ok) {
        if (state.refused) {
            message = "document declares entities";
        } else if (ctxt->lastError.message) {
            // Copied before the context is freed, because the message belongs to the context.
            // libxml2 ends its messages with a newline, which is trimmed.
            message = ctxt->lastError.message;
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        } else {
            message = "document is not well-formed";
        }
    }
    xmlFreeParserCtxt(ctxt);
    if (!ok) {
        if (doc) xmlFreeDoc(doc);
        return fail(message);
    }
    return XmlDocument(doc);
}

XmlDocument XmlDocument::create(std::string_view rootName, std::optional<std::string_view> namespaceUri) {
    initLibrary();
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (!doc) return XmlDocument();
    // Needs a heap copy, because xmlFreeDoc frees this field.
    doc->encoding = xmlStrdup(X("UTF-8"));
    const std::string name(rootName);
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(name.c_str()), nullptr);
    if (!root) {
        xmlFreeDoc(doc);
        return XmlDocument();
    }
    xmlDocSetRootElement(doc, root);
    if (namespaceUri) {
        const std::string uri(*namespaceUri);
        // xmlNewNs declares the default namespace and xmlSetNs puts the root into it. Children
        // made by addChild take over the root's ns, so they end up in the same namespace.
        if (xmlNsPtr ns = xmlNewNs(root, X(uri.c_str()), nullptr)) xmlSetNs(root, ns);
    }
    return XmlDocument(doc);
}

XmlDocument XmlDocument::copyOf(XmlNode node) {
    if (!node.raw()) return XmlDocument();
    initLibrary();
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (!doc) return XmlDocument();
    doc->encoding = xmlStrdup(X("UTF-8"));
    // The 1 asks for a recursive copy. Namespaces that the subtree uses but that are declared
    // above it are declared again in the copy, so it stands without the source document.
    xmlNodePtr copy = xmlDocCopyNode(node.raw(), doc, 1);
    if (!copy) {
        xmlFreeDoc(doc);
        return XmlDocument();
    }
    xmlDocSetRootElement(doc, copy);
    return XmlDocument(doc);
}

XmlNode XmlDocument::root() const {
    return XmlNode(doc_ ? xmlDocGetRootElement(doc_) : nullptr);
}

std::optional<XPathResult> XmlDocument::xpath(std::string_view expr,
                                              const std::map<std::string, std::string>& namespaces,
                                              XmlNode context) const {
    if (!doc_) return std::nullopt;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
    if (!ctx) return std::nullopt;
    ctx->error = quietXPathError;
    // Relative paths start here: with the root as context, "item" finds the root's item children,
    // while "/item" tests the root element itself.
    ctx->node = context.raw() ? context.raw() : xmlDocGetRootElement(doc_);
    for (const auto& [prefix, uri] : namespaces) {
        // Bindings are needed even for a document that uses a default namespace: in XPath 1.0 a
        // name without a prefix matches only elements in no namespace.
        if (xmlXPathRegisterNs(ctx, X(prefix.c_str()), X(uri.c_str())) != 0) {
            xmlXPathFreeContext(ctx);
            return std::nullopt;
        }
    }
    const std::string e(expr);
    xmlXPathObjectPtr obj = xmlXPathEvalExpression(X(e.c_str()), ctx);
    std::optional<XPathResult> out;
    if (obj) {
        XPathResult result;
        if (obj->type == XPATH_NODESET) {
            // A node-set without matches may have a null nodesetval. The result is then present
            // with no nodes and no scalar, which differs from the null of a failed evaluation.
            if (obj->nodesetval) {
                for (int i = 0; i < obj->nodesetval->nodeNr; ++i)
                    result.nodes.emplace_back(obj->nodesetval->nodeTab[i]);
            }
        } else {
            // Numbers and booleans become their XPath strings: a count of three gives "3", a
            // comparison "true" or "false".
            result.scalar = adopt(xmlXPathCastToString(obj)).value_or(std::string());
        }
        out = std::move(result);
        // Frees the node-set but not the nodes in it, which belong to the document, so the handles
        // collected above stay valid.
        xmlXPathFreeObject(obj);
    }
    xmlXPathFreeContext(ctx);
    return out;
}

std::vector<XmlNode> XmlDocument::select(std::string_view expr,
                                         const std::map<std::string, std::string>& namespaces,
                                         XmlNode context) const {
    // A failed evaluation, a scalar result and an empty node-set all give an empty vector here;
    // use xpath where they must be told apart.
    auto r = xpath(expr, namespaces, context);
    return r ? std::move(r->nodes) : std::vector<XmlNode>();
}

std::string XmlDocument::serialize(bool formatted) const {
    if (!doc_) return {};
    xmlChar* mem = nullptr;
    int size = 0;
    // On failure mem stays null and the result is an empty string. The buffer is allocated by
    // libxml2, hence xmlFree.
    xmlDocDumpFormatMemoryEnc(doc_, &mem, &size, "UTF-8", formatted ? 1 : 0);
    std::string out;
    if (mem) {
        out.assign(C(mem), static_cast<std::size_t>(size));
        xmlFree(mem);
    }
    return out;
}

}  // namespace ns
