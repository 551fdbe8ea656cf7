#define CC_WEBKIT_FUNCTIONS_TABLE 1
#include "platform/uikit/web/WebKitFunctions.h"

namespace ui {

// The engine's library brings GTK, GDK and JavaScriptCore with it; their functions are found
// through it.
CC_LAZY_LOADER(WebKitFunctions, webKitFunctions, webKitLibrary, "the web engine (WebKitGTK)", CC_WEBKIT_FUNCTIONS,
               "libwebkit2gtk-4.1.so.0")

}  // namespace ui
