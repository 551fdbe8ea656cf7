#include "platform/foundation/SharedLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <set>

namespace ns {

namespace {

std::mutex gMissingForTestingMutex;
std::set<std::string>& missingForTesting() {
    static std::set<std::string> names;
    return names;
}

bool isMissingForTesting(const std::string& what) {
    std::lock_guard<std::mutex> lock(gMissingForTestingMutex);
    return missingForTesting().count(what) != 0;
}

}  // namespace

SharedLibrary::SharedLibrary(std::string what, std::vector<std::string> fileNames, Resolve resolve)
    : what_(std::move(what)), fileNames_(std::move(fileNames)), resolve_(std::move(resolve)) {}

void SharedLibrary::open() {
    for (const auto& file : fileNames_) {
        // Global: the library's own modules (GIO and GStreamer plug-ins, GTK's input methods)
        // find its symbols as they do when it is linked into the program.
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            const char* reason = ::dlerror();
            failure_ = what_ + " (" + file + ") is not installed or cannot be loaded" +
                       (reason ? std::string(": ") + reason : std::string());
            return;
        }
        handles_.push_back(handle);
    }
    if (std::string missing = resolve_ ? resolve_(*this) : std::string(); !missing.empty()) {
        failure_ = what_ + " lacks the function " + missing + " (an unsupported version)";
        return;
    }
    opened_ = true;
}

bool SharedLibrary::available(std::string* error) {
    std::call_once(once_, [this] {
        open();
        // Said once, where the person who runs the program sees it; the backend then answers as
        // it does for a file it cannot show.
        if (!opened_) std::fprintf(stderr, "cloud-client: %s\n", failure_.c_str());
    });
    if (opened_ && isMissingForTesting(what_)) {
        if (error) *error = what_ + " is not installed (as the test asked)";
        return false;
    }
    if (!opened_ && error) *error = failure_;
    return opened_;
}

void* SharedLibrary::symbol(const char* name) const {
    for (void* handle : handles_) {
        if (void* address = ::dlsym(handle, name)) return address;
    }
    return nullptr;
}

void SharedLibrary::setMissingForTesting(const std::string& what, bool missing) {
    std::lock_guard<std::mutex> lock(gMissingForTestingMutex);
    if (missing)
        missingForTesting().insert(what);
    else
        missingForTesting().erase(what);
}

}  // namespace ns
