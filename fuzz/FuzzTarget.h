#pragma once
// The frame of the fuzz targets: one entry point per parser of outside bytes (server answers,
// files on disk, texts other applications hand over), plus the checks that turn a wrong answer
// into a finding, not only a crash.
//
//   CC_FUZZ_TARGET(csv_reader) {
//       fuzz::Input in(data, size);
//       ...
//       FUZZ_CHECK(rows == again, "rows written back read differently");
//       return 0;
//   }
//
// Built with CC_FUZZ_LIBFUZZER (scripts/fuzz, clang with -fsanitize=fuzzer) each target source is
// a libFuzzer program of its own: the macro defines LLVMFuzzerTestOneInput. Built without it (the
// normal test build) the macro registers the function under its name instead, and the replay test
// runs every input of fuzz/corpus/<name>/ through it.
//
// A failed FUZZ_CHECK prints what failed and aborts (libFuzzer keeps the input); in the replay test
// it throws fuzz::CheckFailure, so the test names the target and the input.
//
// Threads: a target runs on one thread (the process's main thread); the registry is filled before
// main() and only read afterwards.

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace fuzz {

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

// Every target of this program by name (replay build only; empty in a libFuzzer build).
std::map<std::string, TargetFunction>& registry();
bool registerTarget(const char* name, TargetFunction function);

// What a failed check throws in the replay build.
class CheckFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reports a failed check: throws CheckFailure in the replay build, prints and aborts otherwise.
[[noreturn]] void fail(const char* file, int line, const std::string& what);

// Makes the process's home folder a fresh temporary folder (removed at exit), with the documents
// folder inside it, so that no target reads or writes a real user's files. Idempotent.
void setUpSandbox();
// The sandbox's home folder ("" before setUpSandbox).
const std::string& sandboxHome();

// The input cut into fields: fields are separated by the byte 0x1E (record separator), the last
// field takes the rest. Fields may hold any other byte, NUL included.
class Input {
public:
    static constexpr char kSeparator = '\x1e';

    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte (0 when nothing is left); it is not a field of its own.
    std::uint8_t byte();
    // The next field ("" when nothing is left).
    std::string field();
    // Everything not taken yet.
    std::string rest();
    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// --- checks that share a definition ---------------------------------------------------------

// True when the bytes are valid UTF-8 (written independently of the code under test).
bool isValidUtf8(std::string_view text);
// True when path is root followed by "/" and one or more components, none of them empty, "."
// or "..", without NUL: a path that cannot name anything outside root.
bool liesInside(std::string_view path, std::string_view root);
// Deep equality of values; unlike ns::Value's operator== a NaN equals a NaN and types must match.
bool sameValue(const ns::Value& a, const ns::Value& b);
// The text with every "0x" followed by hexadecimal digits (object addresses) taken out.
std::string withoutAddresses(std::string_view text);
// Printable, cut form of a text for check messages.
std::string shown(std::string_view text);

}  // namespace fuzz

#define FUZZ_CHECK(condition, what)                                         \
    do {                                                                    \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, std::string(what)); \
    } while (false)

#if defined(CC_FUZZ_LIBFUZZER)
#define CC_FUZZ_ENTRY(name, function)                                                        \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {     \
        return function(data, size);                                                         \
    }
#else
#define CC_FUZZ_ENTRY(name, function) \
    [[maybe_unused]] static const bool ccFuzzRegistered_##name = ::fuzz::registerTarget(#name, function);
#endif

#define CC_FUZZ_TARGET(name)                                                \
    static int ccFuzzTarget_##name(const std::uint8_t* data, std::size_t size); \
    CC_FUZZ_ENTRY(name, ccFuzzTarget_##name)                                \
    static int ccFuzzTarget_##name(const std::uint8_t* data, std::size_t size)
