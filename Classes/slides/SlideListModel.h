#pragma once
// SlideListModel: the slide-list file (".slist") read into slide rows, the rows grouped by their
// source file, and the file written again. The file browser (which makes lists from pictures and
// appends to them) and the viewers (which show and edit them) share this one copy.
//
// The file: one XML document, root "SlideListInfo", children in slide order:
//   <Picture><FullPath>CDATA</FullPath><OwnerName>CDATA</OwnerName><SlideNum>n</SlideNum>
//            <RegistUsr>user</RegistUsr></Picture>
//   <PDF><FullPath>CDATA</FullPath>[<OwnerName>CDATA</OwnerName>]
//        <Slide><SlideNum>n</SlideNum><PDFPageNo>p</PDFPageNo><RegistUsr>user</RegistUsr></Slide>...</PDF>
// SlideNum counts from 1 across the whole list, PDFPageNo from 1; the rows count both from 0.
// Lists come from the server: they are parsed without network access, DTDs or entities, under
// kMaxSlideListSize; a list that does not parse has no rows.
//
// Pure functions over values, except getSlideDataFromXML() without argument (the session
// settings' text). Main thread for that one; any thread for the others.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/slides/PdfInfoModel.h"

class SlideListModel {
public:
    using Row = std::shared_ptr<PdfInfoModel>;
    using Rows = std::vector<Row>;
    // Rows of one source file, in the order of the list; groups in the order the list first
    // names their file.
    using Grouping = std::vector<std::pair<std::string, Rows>>;

    static constexpr std::size_t kMaxSlideListSize = 16 * 1024 * 1024;

    SlideListModel() = delete;

    // The rows of a slide list's text, each marked selected, sorted by slideNum (stable).
    static Rows getSlideDataFromXML(const std::string& text);
    // The rows of the session settings' initialContentOfCurrentFile (none without a text).
    static Rows getSlideDataFromXML();
    // The first row of a list's text; nullptr when it has none.
    static Row getFirstPageSlideDataFromXML(const std::string& text);

    // Copies of the selected rows grouped by fullPathPDF; the copies are renumbered 0, 1, 2 ...
    // in slideNum order across all groups (one numbering for the whole list).
    static Grouping fullPathArrayForXml(const Rows& rows);
    // Copies of the selected rows in slideNum order (stable), renumbered 0, 1, 2 ...
    static Rows selectedInSlideOrder(const Rows& rows);

    // The list's text from groups of rows: "<?xml version="1.0" encoding="utf-8"?>", then
    // SlideListInfo. A group whose first row is a picture gives one Picture per row; any other
    // group one PDF (its OwnerName when the first row has one) with one Slide per row. SlideNum
    // and PDFPageNo are the rows' numbers + 1. One line, no line breaks.
    static std::string slideListText(const Grouping& groups);
    // The list's text of the existing rows (numbered 1 to E) followed by the selected added rows,
    // grouped likewise and numbered from E + 1 on.
    static std::string slideListTextAppending(const Rows& existing, const Rows& added);
    // A picture row: selected, page 0.
    static Row pictureRow(const std::optional<std::string>& fullPath, const std::optional<std::string>& owner, std::int64_t slideNum,
                          const std::optional<std::string>& registerUser);
};
