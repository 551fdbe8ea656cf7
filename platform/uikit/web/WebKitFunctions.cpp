#define CC_WEBKIT_FUNCTIONS_TABLE 1
#include "platform/uikit/web/WebKitFunctions.h"

namespace ui {

WebKitFunctions webKitFunctions;

ns::SharedLibrary& webKitLibrary() {
    // The engine's library brings GTK, GDK and JavaScriptCore with it; their functions are found
    // through it.
    static ns::SharedLibrary library("the web engine (WebKitGTK)", {"libwebkit2gtk-4.1.so.0"},
                                     [](ns::SharedLibrary& library) {
                                         std::string missing;
                                         WebKitFunctions& table = webKitFunctions;
                                         CC_WEBKIT_FUNCTIONS(CC_LAZY_RESOLVE)
                                         return missing;
                                     });
    return library;
}

}  // namespace ui
