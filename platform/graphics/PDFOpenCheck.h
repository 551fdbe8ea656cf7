#pragma once
// cg::PDFOpenCheck: whether a PDF file may be opened in this process. A PDF comes from outside
// (the server, an office file converted on the device), and the PDF library's open can run away
// on a few hundred damaged bytes: without a cross-reference table it sizes its table of objects
// by the largest object number it finds, 40 bytes a number, so a 318-byte file claiming object
// 20,000,323 took 800 MB and 8 to 28 s inside the open, and a larger number takes all the memory
// there is; under a memory limit the same library then crashes on its own error path. So every
// file is opened first by a helper program, cloud-client-pdfcheck, in a process of its own under
// a memory and time limit (kMemoryBytes, kCpuSeconds, kWallSeconds); a file it did not open
// within them is refused here as a file that cannot be read.
//
// The helper is found beside the executable, or where the environment variable CC_PDF_CHECKER
// says (programs that do not live beside it: tests, benchmarks, fuzz targets). When it cannot be
// started no file is allowed (said once on stderr), and nothing is remembered.
//
// Each verdict is remembered per file (path, size and modification time) for the process's life,
// so a file is checked once however often it is opened; a changed file is checked again.
//
// Threads: allows() may be called from any thread. It waits for the helper; on the main thread
// it keeps the main run loop turning meanwhile (as a synchronous request does), so the screen
// stays served while a file is checked.

#include <cstdint>
#include <string>
#include <vector>

namespace cg {

class PDFOpenCheck {
public:
    // What the helper may take to open one file: address space, processor and wall-clock time.
    // Opening an ordinary PDF takes a few MB and milliseconds.
    static constexpr std::uint64_t kMemoryBytes = 512ull << 20;
    static constexpr unsigned kCpuSeconds = 5;
    static constexpr unsigned kWallSeconds = 10;

    // True when the helper opened the file (and looked up each of its pages) within the limits.
    // False for a file it refused, crashed on or ran out of a limit with, a file that cannot be
    // read, and when the helper cannot be started.
    static bool allows(const std::string& path);

    // The helper's path: $CC_PDF_CHECKER when set, else the first of kCheckerPlaces (relative
    // to the running executable's folder) that exists, else the place beside the executable.
    // A helper that cannot be started is reported once (ns::ProgramFiles::reportMissing) and
    // no PDF opens.
    static std::string checkerPath();
    static inline const std::vector<std::string> kCheckerPlaces{
        "cloud-client-pdfcheck", "../lib/cloud-client/cloud-client-pdfcheck", "../libexec/cloud-client/cloud-client-pdfcheck",
        "../app/cloud-client-pdfcheck", "../../app/cloud-client-pdfcheck"};
};

}  // namespace cg
