/*
 * Lets a test drive the annotation controls without a real page viewer. The controls ask one
 * object for the edit status, colours and sizes, and report their actions to the same object. The
 * answers come from public fields that a test can preset, and the setters write those fields, so a
 * later question gets the changed value. Both delegate interfaces share them: a colour chosen in
 * the text panel is also the drawing colour the tool bar gets. The scope class replaces the
 * process-wide application object, so it has to live as long as the code that reads its settings
 * runs.
 */
#pragma once
// A recording page viewer for the annotation tool bar, canvas and text panel (the viewer's
// PhotoShopDelegate and PSTextEditorViewDelegate answers), and an application delegate with a
// server version and a stored font setting of the test's choice.

#include <memory>
#include <string>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/PSTextEditorView.h"
#include "Classes/viewers/pageimage/PhotoShopDelegate.h"
#include "Classes/viewers/pageimage/PhotoShopLayer.h"
#include "Classes/viewers/pageimage/PSXMLDataObject.h"

// Questions are answered without a trace; only commands and setters add to the log, so a test can
// compare it whole without counting how often a control asked for a colour or size.
struct RecordingViewer : PhotoShopDelegate, PSTextEditorViewDelegate, std::enable_shared_from_this<RecordingViewer> {
    // Entries stand in the order of the calls, with an argument after a space where one is logged,
    // as in "setStatus 2". The wording is part of what tests compare.
    std::vector<std::string> calls;
    std::int32_t status = 1;
    ui::Color color = ui::Color::red();
    double width = 3;
    double textSize = 20;
    std::int64_t textType = 0;
    ui::Color textBack = ui::Color::white();
    bool lineWidthShown = true;
    // The texts as they came, without the "show " prefix their log entries carry.
    std::vector<std::string> shownTexts;

    // PhotoShopDelegate
    std::int32_t getCurrentPSEditStatus() override { return status; }
    // Editing is reported as on whatever the status field holds.
    bool getisPSEditing() override { return true; }
    void scrollCanMove() override { calls.push_back("scrollCanMove"); }
    void scrollCannotMove() override { calls.push_back("scrollCannotMove"); }
    ui::Color getPsDrawColor() override { return color; }
    double getPsDrawLineWidth() override { return width; }
    double getPSDrawTextSize() override { return textSize; }
    std::int64_t getPSDrawTextType() override { return textType; }
    ui::Color getPSDrawTextBackColor() override { return textBack; }
    void deleteCurrentSelectedView() override { calls.push_back("delete"); }
    // The call is logged even when the status stays the same, so repeated settings can be counted.
    void setCurrentPSEditStatusTo(std::int32_t s) override {
        calls.push_back("setStatus " + std::to_string(s));
        status = s;
    }
    // The object must already be owned by a shared_ptr, as std::make_shared gives it; on a plain
    // local variable shared_from_this throws std::bad_weak_ptr.
    std::shared_ptr<PSTextEditorViewDelegate> getPSTextEditorViewDelegate() override { return shared_from_this(); }
    // There are no stored annotations behind this viewer, so every page index and size gets null.
    std::shared_ptr<PSItemArray> getXmlDataImageArrayFromIndex(std::int64_t, cg::Size) override { return nullptr; }
    void undoStep() override { calls.push_back("undo"); }
    void redoStep() override { calls.push_back("redo"); }
    void savePSInfo() override { calls.push_back("save"); }
    void unselectedPSInfo() override { calls.push_back("unselect"); }
    bool isViewFixedPSDelegate() override { return false; }
    void changeSelectedImageColorAndWidthPS() override { calls.push_back("changeColorAndWidth"); }
    bool canShowLineWidthSelected() override { return lineWidthShown; }
    std::shared_ptr<PhotoShopLayer> getSimpleOnePSLayer() override { return nullptr; }

    // PSTextEditorViewDelegate
    std::int64_t getPSDrawTextTypeForTextEditor() override { return textType; }
    double getPSDrawTextSizeForTextEditor() override { return textSize; }
    ui::Color getPSDrawColorForTextEditor() override { return color; }
    ui::Color getPSDrawTextBackColorForTextEditor() override { return textBack; }
    void setPSDrawTextTypeForTextEditor(std::int64_t t) override {
        calls.push_back("setType " + std::to_string(t));
        textType = t;
    }
    void setPSDrawTextSizeForTextEditor(double s) override {
        // The log drops the fraction while the field keeps it: 20.5 is logged as "setSize 20" and
        // textSize becomes 20.5.
        calls.push_back("setSize " + std::to_string(static_cast<long>(s)));
        textSize = s;
    }
    void setPSDrawColorForTextEditor(const ui::Color& c) override {
        // The entry does not name the colour; a test that cares which one was set reads the field.
        calls.push_back("setColor");
        color = c;
    }
    void setPSDrawTextBackColorForTextEditor(const ui::Color& c) override {
        calls.push_back("setBackColor");
        textBack = c;
    }
    void showCurrentEditingTextShowView(const std::string& text) override {
        calls.push_back("show " + text);
        shownTexts.push_back(text);
    }
    ui::InterfaceOrientation getPDFViewControllerInterfaceOrientation() override {
        return ui::InterfaceOrientation::LandscapeLeft;
    }
};

// Installs application delegate fields with a server version and a stored font setting; the
// previous ones come back at the end of the scope.
class ScopedAnnotationApp {
public:
    explicit ScopedAnnotationApp(const std::string& serverVersion = "2.5", std::int64_t fontTypeSetting = 0) {
        // Taken before anything is replaced, since the destructor has only this pointer to go back
        // to.
        previous_ = commonAppDelegate::object();
        auto app = std::make_shared<AppDelegateShared>();
        auto config = std::make_shared<AppConfig>();
        config->setCurrentServerVersion(serverVersion);
        app->setConfig(config);
        auto record = std::make_shared<ConfigInfo>();
        record->setFontTypeSetting(fontTypeSetting);
        app->setConfigDefine(record);
        // Installed last, when both the server version and the font setting are in place, so
        // nobody finds the new object half filled.
        commonAppDelegate::setObject(app);
    }
    // Nested scopes have to end in reverse order, as local variables do; otherwise an outer
    // scope's object would be put back after that scope has ended.
    ~ScopedAnnotationApp() { commonAppDelegate::setObject(previous_); }
    // A copy would put the previous object back a second time, possibly over one installed since.
    ScopedAnnotationApp(const ScopedAnnotationApp&) = delete;
    ScopedAnnotationApp& operator=(const ScopedAnnotationApp&) = delete;

private:
    std::shared_ptr<AppDelegateShared> previous_;
};
