#pragma once
// SlideListDialog: what the browser reads of the dialog that lists the slide lists a PDF or a
// picture can be added to (the chosen row, the lists shown) and how it closes it. The slide
// panel implements it; RecordingSlideListDialog stands in for it until the panel is built and
// records how often it was closed.
//
// Main thread only. The browser does not keep the dialog beyond the callback.

#include <cstdint>
#include <memory>
#include <vector>

class fileInformation;

class SlideListDialog {
public:
    virtual ~SlideListDialog() = default;
    // The chosen row (-1: none).
    virtual std::int64_t selectIndex() const = 0;
    // The slide lists shown, in rows.
    virtual std::vector<std::shared_ptr<fileInformation>> dataArray() const = 0;
    virtual void close() = 0;
};

class RecordingSlideListDialog : public SlideListDialog {
public:
    std::int64_t selectIndex() const override { return selected; }
    std::vector<std::shared_ptr<fileInformation>> dataArray() const override { return lists; }
    void close() override { ++closed; }

    std::int64_t selected = -1;
    std::vector<std::shared_ptr<fileInformation>> lists;
    int closed = 0;
};
