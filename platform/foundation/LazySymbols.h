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
