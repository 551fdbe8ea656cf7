/*
 * Puts a factory for the slide picker into SlideSelectScreen and clears it again; each call of the
 * factory builds a new picker.
 */
#include "Classes/browser/BrowserModule.h"

#include "Classes/browser/SlideSelectViewController.h"
#include "Classes/slides/SlideSelectScreen.h"

void BrowserModule::install() {
    // The slide viewer's add button opens the slide picker.
    SlideSelectScreen::setFactory([](std::int32_t fileInsertType) -> std::shared_ptr<ui::ViewController> {
        auto picker = std::make_shared<SlideSelectViewController>();
        picker->setFileInsertType(fileInsertType);
        // Follows setFileInsertType, so the reset runs with the type already set.
        picker->resetFileData();
        return picker;
    });
}

void BrowserModule::uninstall() {
    SlideSelectScreen::setFactory(nullptr);
}
