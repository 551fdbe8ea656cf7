#pragma once
// The floor of the listing benchmarks: one bare libxml2 SAX pass over an answer in a file, as the
// client's own listing reader parses (the push parser fed 64 KiB at a time, the SAX2 callbacks of
// elements and texts), every element and every text handed over, nothing kept. The programs that
// include this link libxml2.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace benchsupport {

struct BareSaxCount {
    std::size_t texts = 0;
    bool inText = false;
};

inline void bareSaxStart(void* count, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                         const xmlChar**) {
    static_cast<BareSaxCount*>(count)->inText = false;
}

inline void bareSaxEnd(void* count, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<BareSaxCount*>(count)->inText = false;
}

inline void bareSaxText(void* count, const xmlChar*, int length) {
    auto* c = static_cast<BareSaxCount*>(count);
    if (length > 0 && !c->inText) ++c->texts;
    c->inText = true;
}

// The pass; `texts` counts the runs of text between tags that are not empty. False when the file
// cannot be read to its end as XML.
inline bool bareSaxPass(const std::string& file, std::size_t& texts) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    constexpr std::size_t kChunk = 64 * 1024;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &bareSaxStart;
    sax.endElementNs = &bareSaxEnd;
    sax.characters = &bareSaxText;
    sax.ignorableWhitespace = &bareSaxText;
    sax.cdataBlock = &bareSaxText;
    BareSaxCount count;
    std::size_t n = std::fread(buffer.get(), 1, 4, in);
    xmlParserCtxtPtr ctxt = n > 0 ? xmlCreatePushParserCtxt(&sax, &count, buffer.get(), static_cast<int>(n), nullptr)
                                  : nullptr;
    bool ok = ctxt != nullptr;
    if (ctxt) {
        xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        while (ok && (n = std::fread(buffer.get(), 1, kChunk, in)) > 0)
            ok = xmlParseChunk(ctxt, buffer.get(), static_cast<int>(n), 0) == 0;
        ok = ok && !std::ferror(in) && xmlParseChunk(ctxt, nullptr, 0, 1) == 0 && ctxt->wellFormed;
        if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
        xmlFreeParserCtxt(ctxt);
    }
    std::fclose(in);
    texts += count.texts;
    return ok;
}

}  // namespace benchsupport
