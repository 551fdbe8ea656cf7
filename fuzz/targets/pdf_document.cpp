// A PDF from anywhere (a document from the server, an office file converted on the device): any
// bytes open or not without a crash, and every page draws within the pictures' bound (a few
// bytes of a picture's header once made a drawing take gigabytes). Pages are drawn small with a
// small picture budget, so that each input runs quickly; the bound itself is the same code.
// Each input is opened as the client opens it: first by the PDF checker's process under its
// limits (a file that runs the library's open away is refused there), then here.
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"

CC_FUZZ_TARGET(pdf_document) {
    fuzz::setUpSandbox();
    const std::string path = (std::filesystem::path(fuzz::sandboxHome()) / "document.pdf").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto document = cg::PDFDocument::openFile(path);
    if (!document) return 0;
    const auto pages = document->numberOfPages();
    FUZZ_CHECK(pages >= 0, "a negative page count");
    for (std::int64_t number = 1; number <= pages && number <= 3; ++number) {
        // A page object the file damages gives no page even inside the count; the viewers pass
        // over it, so does this.
        const auto page = document->page(number);
        if (!page) continue;
        const cg::Rect shown = page->rotatedBox();
        if (!(shown.width() > 0 && shown.height() > 0)) continue;
        auto context = cg::Context::makeBitmap(64, 64);
        const double scale = std::min(64 / shown.width(), 64 / shown.height());
        context->concat({scale, 0, 0, scale, 0, 0});
        page->drawInContext(*context, 4'000'000);
    }
    return 0;
}
