/*
 * Gives the storage facade a function that turns slide-list text into the first row's page model
 * and slide number. Text without a row gives nullopt, and a missing PDF path becomes an empty
 * string.
 */
#include "Classes/slides/SlidesModule.h"

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/slides/SlideListModel.h"

void SlidesModule::install() {
    StorageServiceLogic::setSlideListReader(
        [](const std::string& text) -> std::optional<std::pair<StorageServiceLogic::SlidePageModel, std::int64_t>> {
            const auto row = SlideListModel::getFirstPageSlideDataFromXML(text);
            if (!row) return std::nullopt;
            StorageServiceLogic::SlidePageModel model;
            model.fullPathPDF = row->fullPathPDF.value_or("");
            model.indexPageNo = row->indexPageNo;
            model.isImagePIC = row->isImagePIC;
            return std::make_pair(model, row->slideNum);
        });
}

void SlidesModule::uninstall() { StorageServiceLogic::setSlideListReader(nullptr); }
