#pragma once
// PSXMLDataObject: the annotation record of one page, its items in drawing order and the size
// of the page image they were drawn on.
//
// The item list (PSItemArray) carries its own re-entrant lock: whoever changes or walks the
// list from touch handling or drawing (the page canvas, the page view) takes it, and the same
// thread may take it again. imgSize is read and written whole under a lock of its own.

#include <memory>
#include <mutex>
#include <vector>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"

// The items of one page and the lock that guards them.
class PSItemArray {
public:
    PSItemArray() { items.reserve(3); }
    std::recursive_mutex& mutex() const { return mutex_; }

    std::vector<std::shared_ptr<PSDrawBaseView>> items;

private:
    mutable std::recursive_mutex mutex_;
};

class PSXMLDataObject {
public:
    PSXMLDataObject() : psImageArray_(std::make_shared<PSItemArray>()) {}

    const std::shared_ptr<PSItemArray>& psImageArray() const { return psImageArray_; }
    void setPsImageArray(std::shared_ptr<PSItemArray> items) { psImageArray_ = std::move(items); }

    cg::Size imgSize() const {
        std::lock_guard<std::mutex> lock(sizeMutex_);
        return imgSize_;
    }
    void setImgSize(cg::Size size) {
        std::lock_guard<std::mutex> lock(sizeMutex_);
        imgSize_ = size;
    }

private:
    std::shared_ptr<PSItemArray> psImageArray_;
    mutable std::mutex sizeMutex_;
    cg::Size imgSize_;
};
