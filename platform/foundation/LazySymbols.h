#pragma once
// Helpers for a backend that calls a library opened on first use (ns::SharedLibrary).
//
// The backend lists the library's functions it calls in an X-macro, after the library's headers:
//
//     #define CC_POPPLER_FUNCTIONS(X) X(poppler_document_new_from_file) X(poppler_page_render)
//     struct PopplerFunctions { CC_POPPLER_FUNCTIONS(CC_LAZY_FIELD) };
//
// and renames each call to go through the table, e.g.
//
//     #define poppler_page_render (popplerFunctions.poppler_page_render)
//
// so that the sources read as plain calls of the library, the library's own macros (type casts,
// type names) included. Every entry point checks ns::SharedLibrary::available() before the first
// call through the table.

#include <string>

#include "platform/foundation/SharedLibrary.h"

// One pointer of the table, of the function's own type.
#define CC_LAZY_FIELD(name) decltype(&::name) name = nullptr;

// Fills `table.name` from `library`; on a miss, `missing` names the first function not found.
#define CC_LAZY_RESOLVE(name)                                                                     \
    if (missing.empty()) {                                                                        \
        table.name = reinterpret_cast<decltype(&::name)>(library.symbol(#name));                  \
        if (!table.name) missing = #name;                                                         \
    }

// The table type `Table` of the functions listed by `LIST`, its one instance `instance`, and
// `loader()`, which answers the ns::SharedLibrary `what` that opens the files given last and
// fills `instance` from them; for a file-local namespace of the backend's source:
//
//     CC_LAZY_LIBRARY(PopplerFunctions, popplerFunctions, popplerLibrary, "the PDF library",
//                     CC_POPPLER_FUNCTIONS, "libpoppler-glib.so.8")
//
// A table that several sources share is declared in a header with CC_LAZY_TABLE (and an extern
// instance and loader) and defined in one source with CC_LAZY_LOADER.
#define CC_LAZY_LIBRARY(Table, instance, loader, what, LIST, ...)                                 \
    CC_LAZY_TABLE(Table, LIST)                                                                    \
    CC_LAZY_LOADER(Table, instance, loader, what, LIST, __VA_ARGS__)

// The table type alone.
#define CC_LAZY_TABLE(Table, LIST)                                                                \
    struct Table {                                                                                \
        LIST(CC_LAZY_FIELD)                                                                       \
    };

// The instance and its loader, for a table type declared before.
#define CC_LAZY_LOADER(Table, instance, loader, what, LIST, ...)                                  \
    Table instance;                                                                               \
    ns::SharedLibrary& loader() {                                                                 \
        static ns::SharedLibrary opened(what, {__VA_ARGS__}, [](ns::SharedLibrary& library) {     \
            std::string missing;                                                                  \
            Table& table = instance;                                                              \
            LIST(CC_LAZY_RESOLVE)                                                                 \
            return missing;                                                                       \
        });                                                                                       \
        return opened;                                                                            \
    }
