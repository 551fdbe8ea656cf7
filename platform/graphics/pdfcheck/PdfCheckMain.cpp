// cloud-client-pdfcheck: opens one PDF file under a memory and time limit and says whether it
// opened, for cg::PDFDocument, which opens a file itself only after this program did (see
// PDFDocument.h). A damaged file can keep the PDF library busy for minutes and gigabytes inside
// its open (a few hundred bytes are enough); here that costs a short-lived process, not the client.
//
//   cloud-client-pdfcheck MEMORY_BYTES CPU_SECONDS WALL_SECONDS FILE
//
// Prints "pages N" and ends with 0 when the file opened and each of its N pages could be looked
// up; ends with 1 when the library refused the file, 2 on bad arguments. Past a limit the
// process is killed (SIGXCPU, SIGALRM) or the library's allocation fails (it then aborts or
// refuses the file). It dies with the process that started it.
#include <glib.h>
#include <poppler.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool readLimit(const char* text, unsigned long long& value) {
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return end != text && *end == '\0' && value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    unsigned long long memoryBytes = 0, cpuSeconds = 0, wallSeconds = 0;
    if (argc != 5 || !readLimit(argv[1], memoryBytes) || !readLimit(argv[2], cpuSeconds) ||
        !readLimit(argv[3], wallSeconds) || argv[4][0] != '/') {
        std::fputs("usage: cloud-client-pdfcheck MEMORY_BYTES CPU_SECONDS WALL_SECONDS /ABSOLUTE/FILE\n", stderr);
        return 2;
    }
    // The limits hold from here on, before the file is read.
    const rlimit memory{memoryBytes, memoryBytes};
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};
    if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0) return 2;
    // The limits' signals end the process whatever the starting thread blocked or ignored.
    std::signal(SIGALRM, SIG_DFL);
    std::signal(SIGXCPU, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::alarm(static_cast<unsigned>(wallSeconds));

    gchar* uri = g_filename_to_uri(argv[4], nullptr, nullptr);
    if (uri == nullptr) return 1;
    GError* error = nullptr;
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, &error);
    g_free(uri);
    if (error != nullptr) g_error_free(error);
    if (document == nullptr) return 1;
    // Every page is looked up too: a damaged page tree is read here, not in the client.
    const int pages = poppler_document_get_n_pages(document);
    for (int index = 0; index < pages; ++index) {
        if (PopplerPage* page = poppler_document_get_page(document, index)) g_object_unref(page);
    }
    g_object_unref(document);
    std::printf("pages %d\n", pages);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
