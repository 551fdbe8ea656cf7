#include "platform/xml/XmlLibrary.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>

namespace ns {

namespace {

void discardMessage(void*, const char*, ...) {}

}  // namespace

void prepareXmlLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlThrDefSetGenericErrorFunc(nullptr, discardMessage);
    });
    thread_local bool quietHere = false;
    if (!quietHere) {
        xmlSetGenericErrorFunc(nullptr, discardMessage);
        quietHere = true;
    }
}

}  // namespace ns
