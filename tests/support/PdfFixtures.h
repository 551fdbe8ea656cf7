#pragma once
// PDF files made for tests, benchmarks and the demo data with cairo's PDF surface. Each page
// shows where it is and which way is up: a white page with a black frame, a red square in its
// top-left corner, a blue one in its bottom-right corner and its number in large type; pages
// may carry extra text and drawings (for timing), and a page may be given a /Rotate.

#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace pdffixtures {

struct Page {
    double width = 595;   // points
    double height = 842;
    int rotate = 0;       // written as the page's /Rotate when not 0
};

// Writes the pages to `path`; false when the file could not be written.
// `rich`: each page also gets paragraphs of text and a grid of shapes.
bool write(const std::string& path, const std::vector<Page>& pages, bool rich = false);

// Writes a one-page PDF without a cross-reference table that also holds an empty object numbered
// `objectNumber`: the PDF library rebuilds the table while it opens the file and sizes it by the
// largest number it finds (about 40 bytes a number), so 20,000,000 costs it some 800 MB and
// seconds, while 200,000 is an odd but harmless file. False when it could not be written.
bool writeWithObjectNumbered(const std::string& path, long long objectNumber);

// Writes `count` rich pages of the default size to a new file in the temporary folder, named
// from `prefix` and the process id, and answers its path ("" when it could not be written).
std::string writeTemporary(const std::string& prefix, int count);

// The page (counted from 0) drawn by poppler alone onto a cairo image of width x height pixels,
// fitted and centred as the page looks on screen (turned by its rotation); nullptr when the
// file or the page cannot be read. What the viewers' drawing is compared with.
cg::BitmapRef renderWithPoppler(const std::string& path, int pageIndex, int width, int height);

}  // namespace pdffixtures
