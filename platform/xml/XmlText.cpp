#include "platform/xml/XmlText.h"

namespace ns {

std::string xmlEscapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string xmlCDataSection(std::string_view text) {
    std::string out = "<![CDATA[";
    std::size_t from = 0;
    for (std::size_t at = text.find("]]>"); at != std::string_view::npos; at = text.find("]]>", from)) {
        // The first "]" ends this section, "]>" opens the next one.
        out.append(text.substr(from, at + 1 - from));
        out += "]]><![CDATA[";
        from = at + 1;
    }
    out.append(text.substr(from));
    out += "]]>";
    return out;
}

}  // namespace ns
