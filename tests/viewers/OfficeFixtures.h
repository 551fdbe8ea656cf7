#pragma once
// Office documents made by the tests themselves: LibreOffice turns an HTML page and a flat
// spreadsheet and presentation file (LibreOffice's own XML, always UTF-8, where a CSV's charset
// would be guessed) that the test writes into a word-processor file, a spreadsheet and a
// presentation. Also a stand-in for LibreOffice that never finishes, for the time limit.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/viewers/OfficeConverter.h"

namespace officefixtures {

namespace fs = std::filesystem;

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct Kind {
    std::string name;       // the document's file name
    std::string source;     // the file the test writes
    std::string content;    // its text
    std::string format;     // what LibreOffice makes of it
    std::string firstText;  // a text on the first page
    int pages;              // pages of the PDF
};

// A presentation of `slides` slides in LibreOffice's flat XML, each with a large title.
inline std::string flatPresentation(const std::vector<std::string>& titles) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
        "<office:automatic-styles><style:style style:name=\"big\" style:family=\"text\">"
        "<style:text-properties fo:font-size=\"54pt\" fo:color=\"#000000\"/></style:style></office:automatic-styles>"
        "<office:body><office:presentation>";
    int n = 0;
    for (const auto& title : titles) {
        xml += "<draw:page draw:name=\"p" + std::to_string(++n) +
               "\"><draw:frame svg:x=\"1.5cm\" svg:y=\"2cm\" svg:width=\"24cm\" svg:height=\"5cm\"><draw:text-box>"
               "<text:p><text:span text:style-name=\"big\">" +
               title + "</text:span></text:p></draw:text-box></draw:frame></draw:page>";
    }
    return xml + "</office:presentation></office:body></office:document>\n";
}

// A spreadsheet in LibreOffice's flat XML: one sheet of text cells in 16 pt.
inline std::string flatSpreadsheet(const std::vector<std::vector<std::string>>& rows) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:automatic-styles><style:style style:name=\"big\" style:family=\"table-cell\">"
        "<style:text-properties fo:font-size=\"16pt\"/></style:style></office:automatic-styles>"
        "<office:body><office:spreadsheet><table:table table:name=\"Schedule\">";
    for (const auto& row : rows) {
        xml += "<table:table-row>";
        for (const auto& cell : row)
            xml += "<table:table-cell table:style-name=\"big\" office:value-type=\"string\"><text:p>" + cell +
                   "</text:p></table:table-cell>";
        xml += "</table:table-row>";
    }
    return xml + "</table:table></office:spreadsheet></office:body></office:document>\n";
}

// The three kinds the document viewer converts, each with the text its first page shows.
inline std::vector<Kind> kinds() {
    return {
        {"minutes.docx", "minutes.html",
         "<html><head><meta charset=\"utf-8\"></head><body><h1 style=\"font-size:40pt\">Quarterly minutes</h1>"
         "<p style=\"font-size:20pt\">Present: Ann, Bo, Chen. The budget was approved.</p></body></html>",
         "docx:MS Word 2007 XML", "Quarterly minutes", 1},
        {"schedule.xlsx", "schedule.fods",
         flatSpreadsheet({{"日付", "担当", "内容"},
                          {"2026-01-05", "山田太郎", "営業会議"},
                          {"2026-01-06", "鈴木花子", "開発レビュー"},
                          {"2026-01-07", "田中一郎", "出張報告"}}),
         "xlsx", "山田太郎", 1},
        {"review.pptx", "review.fodp", flatPresentation({"Quarterly review", "Next steps"}), "pptx", "Quarterly review", 2},
    };
}

// Makes the document of `kind` in `folder` with the converter; its path.
inline std::string make(OfficeConverter& converter, const fs::path& folder, const Kind& kind) {
    const fs::path source = folder / "sources" / kind.source;
    writeText(source, kind.content);
    const fs::path document = folder / kind.name;
    const auto made = converter.convertTo(source.string(), kind.format, document.string());
    EXPECT_EQ(made.outcome, OfficeConverter::Outcome::Converted) << kind.name << ": " << made.detail;
    return document.string();
}

// A stand-in for LibreOffice's launcher that answers --version and otherwise starts a helper of
// its own and waits for ever; each writes its process id into `pids`, one a line.
inline std::string hangingConverter(const fs::path& folder, const fs::path& pids) {
    const fs::path script = folder / "hanging-office";
    writeText(script,
              "#!/bin/sh\n"
              "if [ \"$1\" = --version ]; then echo 'LibreOffice 7.4.0.0'; exit 0; fi\n"
              "echo $$ >> '" + pids.string() + "'\n"
              "sleep 600 &\n"
              "echo $! >> '" + pids.string() + "'\n"
              "wait\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// The process ids written into `file`, one a line; a line still being written (no line end yet)
// is not counted.
inline std::vector<pid_t> pidsIn(const fs::path& file) {
    std::vector<pid_t> pids;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break;  // the last line has no line end yet
        try {
            pids.push_back(static_cast<pid_t>(std::stol(line)));
        } catch (const std::exception&) {
        }
    }
    return pids;
}

// Whether the process is gone (a zombie left to its new parent counts as gone).
inline bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace officefixtures
