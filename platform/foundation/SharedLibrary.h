#pragma once
// ns::SharedLibrary: a system library opened on first use instead of at the program's start.
//
// The heavy backends (the web engine, the media player, PDF pages, HEIF pictures) pull in a
// large part of the system's libraries; linked into the program they would all be mapped and
// relocated before the first frame. Their sources are compiled against the libraries' headers
// but call them through a table of function pointers filled here when the backend is first used
// (see LazySymbols.h), so a launch that never shows a web page loads no web engine.
//
// A library that is missing or lacks a function is reported once on the standard error, with the
// library named, and
// every later available() answers the same: the backend then fails as it fails without a display
// (a clear message, nothing drawn), never with a crash.
//
// Thread-safe: the first available() opens the library and resolves its table; concurrent callers
// wait for it. An opened library stays open until the process ends.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ns {

class SharedLibrary {
public:
    // Resolves the backend's functions from the opened library; answers the name of the first
    // function it could not find, or "" when all were found.
    using Resolve = std::function<std::string(SharedLibrary&)>;

    // `what` names the library in messages ("the PDF library"); `fileNames` are the files
    // opened, in order, all of which must open (a library and the companions whose functions the
    // backend calls, e.g. GStreamer's core and its app and video libraries).
    SharedLibrary(std::string what, std::vector<std::string> fileNames, Resolve resolve);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // True once the library is open and its table filled; false with the reason in `error`
    // (when given) when it is missing.
    bool available(std::string* error = nullptr);

    // The address of `name` in the opened files, or nullptr.
    void* symbol(const char* name) const;

    const std::string& what() const { return what_; }

    // Tests: makes the library named `what` answer as if it were missing (also after it was
    // opened), or undoes that.
    static void setMissingForTesting(const std::string& what, bool missing);

private:
    void open();

    std::string what_;
    std::vector<std::string> fileNames_;
    Resolve resolve_;
    std::once_flag once_;
    std::vector<void*> handles_;
    bool opened_ = false;
    std::string failure_;
};

}  // namespace ns
