#pragma once
// PdfInfoModel: one slide of a slide list: a page of a PDF file or a whole picture file, its
// place in the list, who put it there and whether it stays. The page viewer keeps two lists of
// them (as loaded and as being edited); the slide-list reader and writer turn them into the
// list file and back. Slide and page numbers are counted from 0 here (the file counts from 1).
//
// A plain record held by std::shared_ptr; not locked: used on the main thread. Archived with
// the keyed archiver under the class name "PdfInfoModel".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"

class PdfInfoModel : public ns::Archivable {
public:
    static constexpr const char* kClassName = "PdfInfoModel";

    bool isImagePIC = false;                   // a whole picture file, not a PDF page
    std::optional<std::string> fullPathPDF;    // "/FILE/..." or "/SHAREFILE/..." of the source
    std::int64_t slideNum = 0;                 // position in the list, from 0
    std::int64_t indexPageNo = 0;              // page of the source PDF, from 0 (0 for pictures)
    std::optional<std::string> registerUser;   // who put the slide into the list
    bool isSelected = false;                   // stays in the list; NO: dropped when saved
    std::int64_t imagePathSlide = 0;           // row position in the edit list when it was made
    std::optional<std::string> imagePageInfo;  // page state of the slide's image
    std::optional<std::string> OwnerName;      // owner of the source file

    // ns::Archivable.
    std::string className() const override { return kClassName; }
    void encodeWithCoder(ns::KeyedArchiver& coder) const override;
    void initWithCoder(const ns::KeyedUnarchiver& coder) override;
    // Makes the class known to the unarchiver (once; safe from any thread).
    static void registerForArchiving();

    // A new record with every field copied; nullptr for nullptr.
    static std::shared_ptr<PdfInfoModel> deepCopySelf(const std::shared_ptr<const PdfInfoModel>& model);
    // Both exist and agree in the picture flag, source path, slide number, page, registering
    // user and selection (two absent texts are equal, an absent and a present one are not);
    // owner, row position and page state are not compared.
    static bool isSamePdfInfoModel(const std::shared_ptr<const PdfInfoModel>& model1,
                                   const std::shared_ptr<const PdfInfoModel>& model2);
    // Deep copies of the rows in order, each with imagePathSlide set to its position.
    static std::vector<std::shared_ptr<PdfInfoModel>> createArrayPdfInfoModelEdit(
        const std::vector<std::shared_ptr<PdfInfoModel>>& models);
};
