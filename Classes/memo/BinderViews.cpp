/*
 * Wires the two views so that what they show also drives what they do. The header's title label
 * doubles as its data: the button reads the binder's name back from that label when tapped, makes
 * it the current binder, and only then creates the memo editor and queues its presentation. The
 * row cell keeps its tap closure in a member, and the factory function rewrites the texts, frames,
 * tag and closure on every use, whether the cell is new or reused.
 */
#include "Classes/memo/BinderViews.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/memo/NewMemoEditViewController.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableView.h"

BinderDefaulteHeader::BinderDefaulteHeader(const cg::Rect& frame) : ui::View(frame) {
    setBackgroundColor(VHCommonUI::dynamicWhiteColor());
}

std::shared_ptr<BinderDefaulteHeader> BinderDefaulteHeader::make(const cg::Rect& frame) {
    auto header = std::make_shared<BinderDefaulteHeader>(frame);
    header->customLayout();
    return header;
}

void BinderDefaulteHeader::customLayout() {
    binderDefaultTitle_ = std::make_shared<ui::Label>(cg::Rect{15, 0, 320, 22});
    binderDefaultTitle_->setBackgroundColor(ui::Color::clear());
    binderDefaultTitle_->setFont(ui::Font::systemFont(14));
    binderDefaultTitle_->setTextColor(ui::Color::gray());
    addSubview(binderDefaultTitle_);

    binderDefaultBtn_ = std::make_shared<ui::Button>(cg::Rect{15, 22, 320, 22});
    binderDefaultBtn_->setBackgroundColor(ui::Color::clear());
    binderDefaultBtn_->titleLabel()->setFont(ui::Font::systemFont(14));
    binderDefaultBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    binderDefaultBtn_->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    binderDefaultBtn_->setTitleColor(ui::Color::blue(), ui::ControlStates::Highlighted);
    // The closure holds a bare this: a shared pointer to the header here would form a cycle
    // through the button the header owns.
    binderDefaultBtn_->addTarget(
        this, [this](ui::Control&, ui::Event*) { newMemo(); }, ui::ControlEvent::TouchUpInside, "newMemo");
    addSubview(binderDefaultBtn_);

    // The separator is a label one point high. Its top at 43 puts its lower edge at 44, where the
    // button also ends (22 + 22), and being added last it lies over the button.
    lineLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 43, 320, 1});
    lineLabel_->setBackgroundColor(ui::Color::gray());
    lineLabel_->setAlpha(0.5);
    lineLabel_->setText("");
    addSubview(lineLabel_);
}

void BinderDefaulteHeader::newMemo() {
    // The current binder is set before the editor is constructed. Whatever text the screen last
    // put in the title is the name used.
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentBinderName(binderDefaultTitle_->text());
    auto editor = std::make_shared<NewMemoEditViewController>();
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // The main window's split view presents it (over a memo editor already shown, as it does).
    VHCommon::runInMainThread([editor] {
        // The delegate and its split view are looked up when the block runs; if either is absent,
        // nothing is presented and the editor goes away with the block that held it.
        auto delegate = commonAppDelegate::object();
        if (auto host = delegate ? delegate->openerSplitViewController() : nullptr) host->presentViewController(editor, true);
    });
}

VHBinderViewCell::VHBinderViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    // The loop takes the addresses of the members, so each new label is stored in its own field.
    // Frames stay empty until the factory function knows the table's width.
    for (auto* label : {&labTimeSize_, &labName_}) {
        *label = std::make_shared<ui::Label>(cg::Rect{});
        (*label)->setFont(ui::Font::systemFont(15));
        (*label)->setBackgroundColor(ui::Color::clear());
        contentView()->addSubview(*label);
    }
    optionBtn_ = std::make_shared<ui::Button>(cg::Rect{});
    optionBtn_->setImage(VHCommonUI::createDarkModeImage("ic_menu_group"), ui::ControlStates::Normal);
    optionBtn_->addTarget(
        this,
        [this](ui::Control& control, ui::Event*) {
            // The action is read at the moment of the tap, so a reused row runs the closure of its
            // latest use. An empty action makes the tap do nothing.
            if (action_) action_(static_cast<ui::Button&>(control));
        },
        ui::ControlEvent::TouchUpInside, "optionClick:");
    contentView()->addSubview(optionBtn_);
}

std::shared_ptr<VHBinderViewCell> VHBinderViewCell::folderListCellFromTableView(
    ui::TableView& tableView, const std::string& time, const std::string& nameAndPhone,
    const std::string& /*accessImageName*/, OptionAction action, int btnTag) {
    // The cast gives null both when no cell is waiting and when the waiting one is of another
    // class; either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<VHBinderViewCell>(tableView.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (!cell) cell = std::make_shared<VHBinderViewCell>(kReuseIdentifier);
    const double width = tableView.bounds().width();
    cell->labTimeSize_->setText(time);
    // With a width of 320 the labels run from 15 to 275 and the button from 280 to 312, so long
    // text stops short of the button.
    cell->labTimeSize_->setFrame({15, 2, width - 60, 20});
    cell->labName_->setText(nameAndPhone);
    cell->labName_->setFrame({15, 22, width - 60, 20});
    cell->optionBtn_->setFrame({width - 40, 2, 32, 40});
    cell->optionBtn_->setTag(btnTag);
    cell->action_ = std::move(action);
    return cell;
}
