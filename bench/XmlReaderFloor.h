#pragma once
// The floor of the listing benchmarks: one bare libxml2 reader pass over an answer in a file, every
// node visited and every text read, nothing kept. The programs that include this link libxml2.
#include <libxml/xmlreader.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace benchsupport {

inline int readXmlFloorPiece(void* file, char* buffer, int length) {
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(length), static_cast<std::FILE*>(file)));
}

// The pass; `texts` counts the texts that are not empty. False when the file cannot be read to its
// end as XML.
inline bool bareReaderPass(const std::string& file, std::size_t& texts) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    xmlTextReaderPtr reader = xmlReaderForIO(readXmlFloorPiece, nullptr, in, nullptr, nullptr,
                                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) {
        std::fclose(in);
        return false;
    }
    int r;
    while ((r = xmlTextReaderRead(reader)) == 1) {
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_TEXT) {
            const xmlChar* value = xmlTextReaderConstValue(reader);
            if (value) texts += value[0] != 0;
        }
    }
    xmlFreeTextReader(reader);
    std::fclose(in);
    return r == 0;
}

}  // namespace benchsupport
