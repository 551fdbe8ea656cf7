#pragma once
// PSEditBarView: the annotation tool bar, one row of eleven 48-point buttons spread evenly over
// the bar's width: colour (with a swatch of the drawing colour), drag, select, text, line,
// curve, rectangle, undo, redo, save, delete (tags 0 to 10). It keeps the chosen tool
// (editStatus: 1 drag ... 6 rectangle) and the settings new items take (colour, line width,
// text size, font type, text background); the colour button opens the colour and line-width
// dialog over the bar's superview, whose answers come back here. Tool changes and actions go to
// the viewer (psDelegate).
//
// Main thread only. Build it with initWithFrame; the viewer is held weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/PSColorSelectView.h"
#include "Classes/viewers/pageimage/PSEditBarButton.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/View.h"

class PhotoShopDelegate;

class PSEditBarView : public ui::View, public PSColorSelectViewDelegate {
public:
    static constexpr int kColorSwatchTag = 963;
    static constexpr int kButtonCount = 11;
    enum ButtonTag : int {
        ColorButton = 0,
        DragButton = 1,
        SelectButton = 2,
        TextButton = 3,
        LineButton = 4,
        CurveButton = 5,
        RectangleButton = 6,
        UndoButton = 7,
        RedoButton = 8,
        SaveButton = 9,
        DeleteButton = 10
    };

    // Builds the bar (initWithFrame:); the drag tool ends up chosen.
    static std::shared_ptr<PSEditBarView> initWithFrame(const cg::Rect& frame);
    explicit PSEditBarView(const cg::Rect& frame);  // use initWithFrame

    std::shared_ptr<PSEditBarButton> CreatePSEditBarButton(int tag, const std::string& imgNormal,
                                                           const std::string& imgSelected);
    // Re-spreads the buttons over the current width: twelve equal gaps.
    void updateLayout();
    // A tap on a button (also the viewer's way to switch tools).
    void clickEditBtn(PSEditBarButton& button);
    void refreshColorShowView();

    // PSColorSelectViewDelegate.
    ui::Color PSColorSelectViewColor() override { return psDrawColor_; }
    void setPSColorSelectViewColor(const ui::Color& color) override;
    double PSColorSelectViewLineWidth() override { return psDrawLineWidth_; }
    void setPSColorSelectViewLineWidth(double width) override { psDrawLineWidth_ = width; }
    void changeSelectedImageColorAndWidth() override;

    // ---------------------------------------------------------------- accessors
    std::int32_t editStatus() const { return editStatus_; }
    void setEditStatus(std::int32_t status) { editStatus_ = status; }
    const std::vector<std::shared_ptr<PSEditBarButton>>& btnArray() const { return btnArray_; }
    std::shared_ptr<PhotoShopDelegate> psDelegate() const { return psDelegate_.lock(); }
    void setPsDelegate(std::weak_ptr<PhotoShopDelegate> delegate) { psDelegate_ = std::move(delegate); }
    const ui::Color& psDrawColor() const { return psDrawColor_; }
    void setPsDrawColor(const ui::Color& color) { psDrawColor_ = color; }
    double psDrawLineWidth() const { return psDrawLineWidth_; }
    void setPsDrawLineWidth(double width) { psDrawLineWidth_ = width; }
    double psDrawTextSize() const { return psDrawTextSize_; }
    void setPsDrawTextSize(double size) { psDrawTextSize_ = size; }
    std::int64_t psDrawTextType() const { return psDrawTextType_; }
    void setPsDrawTextType(std::int64_t type) { psDrawTextType_ = type; }
    const ui::Color& psDrawTextBackColor() const { return psDrawTextBackColor_; }
    void setPsDrawTextBackColor(const ui::Color& color) { psDrawTextBackColor_ = color; }

private:
    void build();

    std::int32_t editStatus_ = 1;
    std::vector<std::shared_ptr<PSEditBarButton>> btnArray_;
    std::weak_ptr<PhotoShopDelegate> psDelegate_;
    ui::Color psDrawColor_ = ui::Color::red();
    double psDrawLineWidth_ = 3;
    double psDrawTextSize_ = 20;
    std::int64_t psDrawTextType_ = 0;
    ui::Color psDrawTextBackColor_ = ui::Color::white();
};
