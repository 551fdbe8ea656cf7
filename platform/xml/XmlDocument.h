#pragma once
// Thin RAII helpers over libxml2: documents parsed from memory with every network access, DTD load
// and entity expansion switched off; a non-owning node handle; XPath with registered prefixes;
// serialisation to UTF-8 text.
//
// libxml2's own headers are not needed to use these classes. Code that wants to call libxml2
// directly can take raw() from a node or a document (and must link libxml2 itself).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace ns {

class XmlDocument;

// A handle on a node of a document. It does not own the node: it stays valid as long as the
// document that holds the node lives and the node is not removed. A default handle is null.
class XmlNode {
  public:
    XmlNode() = default;
    explicit XmlNode(_xmlNode* node) : node_(node) {}

    bool isNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlNode& other) const { return node_ == other.node_; }

    bool isElement() const;
    bool isText() const;  // text and CDATA nodes

    // The element's name as written: "prefix:local" when its namespace has a prefix, else the
    // local name. Empty for a null handle.
    std::string name() const;
    std::string localName() const;
    // The URI of the node's namespace; null when it has none.
    std::optional<std::string> namespaceUri() const;

    // The string value of the node (the concatenated text of all its descendants). text() gives
    // an empty string where content() gives null (null handle, or libxml2 has no content).
    std::string text() const;
    std::optional<std::string> content() const;
    // Replaces the node's children by one text node (the text is escaped on output).
    void setText(std::string_view text);

    std::optional<std::string> attribute(std::string_view name) const;
    std::vector<std::pair<std::string, std::string>> attributes() const;
    void setAttribute(std::string_view name, std::string_view value);
    // Declares a namespace prefix on this element (xmlns:prefix="uri"; an empty prefix declares
    // the default namespace).
    void declareNamespace(std::string_view prefix, std::string_view uri);

    XmlNode parent() const;
    XmlNode firstChild() const;
    XmlNode next() const;
    // All child nodes (elements, text, comments ...) in document order.
    std::vector<XmlNode> children() const;
    // The child elements only, in document order.
    std::vector<XmlNode> childElements() const;
    // The child elements whose local name is localName, whatever their namespace.
    std::vector<XmlNode> childElements(std::string_view localName) const;
    // The first child element whose local name is localName; null when there is none.
    XmlNode firstChildElement(std::string_view localName) const;

    // Appends a child element in this element's namespace (so it is written without a prefix of its
    // own), with an optional text (escaped on output) and the given attributes in order. Answers the new
    // element; null when this handle is null.
    XmlNode addChild(std::string_view name, std::optional<std::string_view> text = std::nullopt,
                     const std::vector<std::pair<std::string, std::string>>& attributes = {});
    // Unlinks the node from its document and frees it; the handle becomes null.
    void remove();

    // The node and its subtree as UTF-8 markup (no XML declaration).
    std::string toString() const;

    _xmlNode* raw() const { return node_; }

  private:
    _xmlNode* node_ = nullptr;
};

// An XPath evaluation's answer: the nodes of a node-set result in document order, or the string
// value of a scalar result.
struct XPathResult {
    std::vector<XmlNode> nodes;
    std::optional<std::string> scalar;  // set for string, number and boolean results
};

// An owned document. Move-only; the document is freed with the object.
class XmlDocument {
  public:
    XmlDocument() = default;
    ~XmlDocument();
    XmlDocument(XmlDocument&& other) noexcept;
    XmlDocument& operator=(XmlDocument&& other) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Parses a document from memory without network access, without loading any DTD and without
    // substituting entities. A document that declares an entity (general or parameter) in its
    // DOCTYPE is refused. encoding forces the input's encoding (e.g. "UTF-8"); null takes the
    // document's own declaration. Null when the text is not a well-formed document; the parser's
    // message then goes to *error when given.
    static std::optional<XmlDocument> parse(std::string_view text, const char* encoding = nullptr,
                                            std::string* error = nullptr);

    // A new document (version 1.0, encoding UTF-8) whose root element has the given name and,
    // when namespaceUri is given, that URI as its default namespace.
    static XmlDocument create(std::string_view rootName,
                              std::optional<std::string_view> namespaceUri = std::nullopt);

    // A new document whose root is a deep copy of node (null document when node is null).
    static XmlDocument copyOf(XmlNode node);

    bool isNull() const { return doc_ == nullptr; }
    explicit operator bool() const { return doc_ != nullptr; }

    XmlNode root() const;

    // Evaluates expr with the root element as context node (or the given context node). Each entry
    // of namespaces binds a prefix to a namespace URI for the expression. Null when the expression
    // does not compile or its evaluation fails.
    std::optional<XPathResult> xpath(std::string_view expr,
                                     const std::map<std::string, std::string>& namespaces = {},
                                     XmlNode context = XmlNode()) const;
    // The node-set of expr; empty when the evaluation fails or the result is no node-set.
    std::vector<XmlNode> select(std::string_view expr,
                                const std::map<std::string, std::string>& namespaces = {},
                                XmlNode context = XmlNode()) const;

    // The document as UTF-8 text with its XML declaration (encoding "UTF-8").
    std::string serialize(bool formatted = false) const;

    _xmlDoc* raw() const { return doc_; }

  private:
    explicit XmlDocument(_xmlDoc* doc) : doc_(doc) {}
    _xmlDoc* doc_ = nullptr;
};

}  // namespace ns
