/*
 * Archives, copies and compares slide records. Encoding and decoding mirror each other key by key,
 * with two helpers carrying optional texts through the archiver's value type. The copying
 * functions give independent records, so an edit list can change without touching the list it came
 * from.
 */
#include "Classes/slides/PdfInfoModel.h"

#include <mutex>

namespace {

// An absent text becomes an empty Value, which textOf() reads back as absent; a present but empty
// text stays present.
ns::Value textValue(const std::optional<std::string>& text) {
    return text ? ns::Value(*text) : ns::Value();
}

std::optional<std::string> textOf(const ns::Value& value) {
    const std::string* text = value.asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

// Keys and value kinds must match initWithCoder(): isImagePIC travels as an integer 0 or 1,
// isSelected as a bool. A key renamed on one side only would lose that field.
void PdfInfoModel::encodeWithCoder(ns::KeyedArchiver& coder) const {
    coder.encodeInt64(isImagePIC ? 1 : 0, "isImagePIC");
    coder.encodeInt64(indexPageNo, "indexPageNo");
    coder.encodeInt64(slideNum, "slideNum");
    coder.encodeInt64(imagePathSlide, "imagePathSlide");
    coder.encodeBool(isSelected, "isSelected");
    coder.encodeValue(textValue(fullPathPDF), "fullPathPDF");
    coder.encodeValue(textValue(registerUser), "registerUser");
    coder.encodeValue(textValue(imagePageInfo), "imagePageInfo");
    coder.encodeValue(textValue(OwnerName), "OwnerName");
}

void PdfInfoModel::initWithCoder(const ns::KeyedUnarchiver& coder) {
    isImagePIC = coder.decodeInt64("isImagePIC") != 0;
    indexPageNo = coder.decodeInt64("indexPageNo");
    slideNum = coder.decodeInt64("slideNum");
    imagePathSlide = coder.decodeInt64("imagePathSlide");
    isSelected = coder.decodeBool("isSelected");
    fullPathPDF = textOf(coder.decodeValue("fullPathPDF"));
    registerUser = textOf(coder.decodeValue("registerUser"));
    imagePageInfo = textOf(coder.decodeValue("imagePageInfo"));
    OwnerName = textOf(coder.decodeValue("OwnerName"));
}

void PdfInfoModel::registerForArchiving() {
    static std::once_flag once;
    std::call_once(once, [] { ns::KeyedUnarchiver::registerClass<PdfInfoModel>(kClassName); });
}

std::shared_ptr<PdfInfoModel> PdfInfoModel::deepCopySelf(const std::shared_ptr<const PdfInfoModel>& model) {
    if (!model) return nullptr;
    // The copy constructor is deep enough because the fields are numbers, flags and texts held by
    // value; a pointer field would be shared.
    return std::make_shared<PdfInfoModel>(*model);
}

bool PdfInfoModel::isSamePdfInfoModel(const std::shared_ptr<const PdfInfoModel>& model1,
                                      const std::shared_ptr<const PdfInfoModel>& model2) {
    // Two null records count as different, not as equal.
    if (!model1 || !model2) return false;
    return model1->isImagePIC == model2->isImagePIC && model1->fullPathPDF == model2->fullPathPDF &&
           model1->slideNum == model2->slideNum && model1->indexPageNo == model2->indexPageNo &&
           model1->registerUser == model2->registerUser && model1->isSelected == model2->isSelected;
}

std::vector<std::shared_ptr<PdfInfoModel>> PdfInfoModel::createArrayPdfInfoModelEdit(
    const std::vector<std::shared_ptr<PdfInfoModel>>& models) {
    std::vector<std::shared_ptr<PdfInfoModel>> copies;
    copies.reserve(models.size());
    for (const auto& model : models) {
        auto copy = deepCopySelf(model);
        if (!copy) continue;
        // The position is the number of copies made so far, taken before the push. Null rows are
        // skipped without a gap: A, null, B gives A 0 and B 1.
        copy->imagePathSlide = static_cast<std::int64_t>(copies.size());
        copies.push_back(std::move(copy));
    }
    return copies;
}
