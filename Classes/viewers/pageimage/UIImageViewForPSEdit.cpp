#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Classes/viewers/pageimage/PSCurveView.h"
#include "Classes/viewers/pageimage/PSRectangleSelectView.h"
#include "Classes/viewers/pageimage/PSStraightLineView.h"
#include "Classes/viewers/pageimage/PSStraightRectView.h"
#include "Classes/viewers/pageimage/PSTextEditorView.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "Classes/viewers/pageimage/PSUnitUndoRedo.h"
#include "Classes/viewers/pageimage/PSXMLDataObject.h"
#include "Classes/viewers/pageimage/PhotoShopDelegate.h"
#include "platform/foundation/WeakSelf.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

bool isRubberBand(const std::shared_ptr<PSDrawBaseView>& item) {
    return dynamic_cast<PSRectangleSelectView*>(item.get()) != nullptr;
}

// The rectangle's corners from its first point and the finger.
void spanRectangle(PSStraightRectView& rect, cg::Point q) {
    auto& points = rect.getpoints();
    points[2] = q;
    points[1] = cg::Point{q.x, points[0].y};
    points[3] = cg::Point{points[0].x, q.y};
}

}  // namespace

std::shared_ptr<UIImageViewForPSEdit> UIImageViewForPSEdit::make(const cg::Rect& frame) {
    return std::make_shared<UIImageViewForPSEdit>(frame);
}

UIImageViewForPSEdit::UIImageViewForPSEdit(const cg::Rect& frame) : ui::View(frame) {}

void UIImageViewForPSEdit::setStatusForPsLayer(const std::shared_ptr<PhotoShopLayer>& layer) {
    psLayer_ = layer;
    if (!layer) return;
    layer->setPosition(cg::Point{0, 0});
    layer->setAnchorPoint(cg::Point{0, 0});
    layer->setPsldelegate(ns::weakSelf<PhotoShopLayerDelegate>(this));
    layer->setSpeed(100);
    this->layer()->addSublayer(layer);
}

// ---------------------------------------------------------------- proportions

cg::Size UIImageViewForPSEdit::pageSize() const {
    if (image_) return image_->size();
    return bounds().size;
}

double UIImageViewForPSEdit::getSizeProportion() {
    const cg::Size size = pageSize();
    const double p = std::min(size.width, size.height) / 600.0;
    return p > 0 ? p : 1.0;
}

double UIImageViewForPSEdit::linewidthproportion() const {
    const cg::Size size = pageSize();
    const double lp = std::max(size.width, size.height) / 768.0;
    return lp > 0 ? lp : 1.0;
}

void UIImageViewForPSEdit::setViewNeedDisplay() {
    if (psLayer_) psLayer_->redrawAll();
}

void UIImageViewForPSEdit::redrawArea(const cg::Rect& rect) {
    if (psLayer_) psLayer_->redrawInRect(rect);
}

// ---------------------------------------------------------------- helpers

cg::Point UIImageViewForPSEdit::locationOf(const ui::TouchSet& touches) const {
    for (const auto& touch : touches) {
        if (touch) return touch->locationInView(this);
    }
    return {};
}

template <class Kind>
std::shared_ptr<Kind> UIImageViewForPSEdit::drawnElement() const {
    if (!drawing_ || !psImageArray_ || psImageArray_->items.empty()) return nullptr;
    if (psImageArray_->items.back() != drawing_) return nullptr;
    return std::dynamic_pointer_cast<Kind>(drawing_);
}

bool UIImageViewForPSEdit::curveTakesPoint(cg::Point last, cg::Point q, double p) {
    return std::fabs(last.x - q.x) > 4 * p || std::fabs(last.y - q.y) > 4 * p;
}

std::shared_ptr<ui::View> UIImageViewForPSEdit::viewerView() const {
    // canvas -> page view -> paging view -> the viewer's view
    std::shared_ptr<ui::View> view = superview();
    for (int level = 1; view && level < 3; ++level) {
        auto up = view->superview();
        if (!up) break;
        view = up;
    }
    return view;
}

// ---------------------------------------------------------------- touch-down

void UIImageViewForPSEdit::touchesBegan(const ui::TouchSet& touches, ui::Event*, std::int32_t psEditStatus) {
    savedtouches_ = touches;
    auto items = psImageArray_;
    if (!items) return;
    Lock lock(items->mutex());
    const cg::Point q = locationOf(touches);
    drawing_.reset();
    auto viewer = psDelegate();
    switch (psEditStatus) {
        case Select: {
            Lock again(items->mutex());  // the list's lock is re-entrant
            currentChangingView_.reset();
            for (const auto& item : items->items) item->setCurrentPressStatus(-1);
            for (auto it = items->items.rbegin(); it != items->items.rend(); ++it) {
                const std::int32_t status = (*it)->getPSSelectViewPressStatus(q);
                (*it)->setCurrentPressStatus(status);
                if (status != -1) {
                    currentChangingView_ = *it;
                    currentChangingView_->setPSSelectViewPressStatusUseStartPoint(q);
                    break;
                }
            }
            if (!currentChangingView_) {
                auto band = std::make_shared<PSRectangleSelectView>();
                band->setDelegate(ns::weakSelf<PSDrawBaseViewDelegate>(this));
                band->setStartPoint(q);
                band->setEndPoint(q);
                items->items.push_back(band);
                drawing_ = band;
            }
            break;
        }
        case Line: {
            if (!viewer) break;
            auto line = std::make_shared<PSStraightLineView>();
            line->setDelegate(ns::weakSelf<PSDrawBaseViewDelegate>(this));
            line->setDrawColor(viewer->getPsDrawColor());
            line->setLineWidth(viewer->getPsDrawLineWidth() * linewidthproportion());
            line->setStartPoint(q);
            line->setEndPoint(q);
            items->items.push_back(line);
            drawing_ = line;
            break;
        }
        case Curve: {
            if (!viewer) break;
            auto curve = std::make_shared<PSCurveView>();
            curve->setDelegate(ns::weakSelf<PSDrawBaseViewDelegate>(this));
            curve->setDrawColor(viewer->getPsDrawColor());
            curve->setLineWidth(viewer->getPsDrawLineWidth() * linewidthproportion());
            curve->setPointArray({q});
            items->items.push_back(curve);
            drawing_ = curve;
            break;
        }
        case Rectangle: {
            if (!viewer) break;
            auto rect = std::make_shared<PSStraightRectView>();
            rect->setDelegate(ns::weakSelf<PSDrawBaseViewDelegate>(this));
            rect->setDrawColor(viewer->getPsDrawColor());
            rect->setLineWidth(viewer->getPsDrawLineWidth() * linewidthproportion());
            rect->getpoints().fill(q);
            items->items.push_back(rect);
            drawing_ = rect;
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- touch-move

void UIImageViewForPSEdit::touchesMoved(const ui::TouchSet& touches, ui::Event*, std::int32_t psEditStatus) {
    savedtouches_ = touches;
    auto items = psImageArray_;
    if (!items) return;
    Lock lock(items->mutex());
    const cg::Point q = locationOf(touches);
    switch (psEditStatus) {
        case Select: {
            if (currentChangingView_) {
                currentChangingView_->setPSSelectViewPressStatusUseMovePoint(q);
            } else if (auto band = drawnElement<PSRectangleSelectView>()) {
                if (band->startPoint() == band->endPoint()) unselectAllLocked();
                const cg::Rect before = band->getDrawRect();
                band->setEndPoint(q);
                redrawArea(band->getNeedDisplayRect(before, band->getDrawRect()));
            }
            break;
        }
        case Line: {
            auto line = drawnElement<PSStraightLineView>();
            if (!line) break;
            if (line->startPoint() == line->endPoint()) unselectAllLocked();
            const cg::Rect before = line->getCurrentSelectRect();
            line->setEndPoint(q);
            redrawArea(line->getNeedDisplayRect(before, line->getCurrentSelectRect()));
            break;
        }
        case Curve: {
            auto curve = drawnElement<PSCurveView>();
            if (!curve || curve->pointArray().empty()) break;
            if (curve->pointArray().size() == 1) unselectAllLocked();
            if (curveTakesPoint(curve->pointArray().back(), q, getSizeProportion())) {
                const cg::Rect before = curve->getCurrentSelectRect();
                curve->pointArray().push_back(q);
                redrawArea(curve->getNeedDisplayRect(before, curve->getCurrentSelectRect()));
            }
            break;
        }
        case Rectangle: {
            auto rect = drawnElement<PSStraightRectView>();
            if (!rect) break;
            if (rect->points()[0] == rect->points()[2]) unselectAllLocked();
            const cg::Rect before = rect->getCurrentSelectRect();
            spanRectangle(*rect, q);
            redrawArea(rect->getNeedDisplayRect(before, rect->getCurrentSelectRect()));
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- lift-off

void UIImageViewForPSEdit::finishDrawnItem(const std::shared_ptr<PSDrawBaseView>& item, bool keep,
                                           bool switchToSelect) {
    if (!keep) {
        psImageArray_->items.pop_back();  // a tap draws nothing
        return;
    }
    psUndoRedoArrayAddObject(PSUnitUndoRedo::createNewControlForAdd(item));
    if (switchToSelect) {
        if (auto viewer = psDelegate()) viewer->setCurrentPSEditStatusTo(Select);
    }
}

void UIImageViewForPSEdit::touchesEnded(const ui::TouchSet& touches, ui::Event*, std::int32_t psEditStatus) {
    savedtouches_.clear();
    auto items = psImageArray_;
    if (!items) return;
    Lock lock(items->mutex());
    const cg::Point q = locationOf(touches);
    switch (psEditStatus) {
        case Select: {
            if (auto item = currentChangingView_) {
                item->setPSSelectViewPressStatusUseEndPoint(q);
                item->setCurrentPressStatus(-1);
                setViewNeedDisplay();
                const bool doubleTap = !touches.empty() && touches.front() && touches.front()->tapCount() == 2;
                auto text = std::dynamic_pointer_cast<PSTextShowLayer>(item);
                if (doubleTap && text) openTextEditorForItem(text);
                currentChangingView_.reset();
            } else if (auto band = drawnElement<PSRectangleSelectView>()) {
                band->setEndPoint(q);
                const cg::Rect area = band->getDrawRect();
                setViewNeedDisplay();
                items->items.pop_back();
                for (const auto& each : items->items) {
                    if (each->viewIsInRect(area)) {
                        each->setIsSelected(!each->isSelected());
                    } else {
                        each->setIsSelected(false);
                    }
                }
            }
            break;
        }
        case Text:
            unselectAllLocked();
            openTextEditorForNewText(q);
            break;
        case Line: {
            auto line = drawnElement<PSStraightLineView>();
            if (!line) break;
            const cg::Rect before = line->getCurrentSelectRect();
            line->setEndPoint(q);
            redrawArea(line->getNeedDisplayRect(before, line->getCurrentSelectRect()));
            finishDrawnItem(line, line->startPoint() != line->endPoint(), true);
            break;
        }
        case Curve: {
            auto curve = drawnElement<PSCurveView>();
            if (!curve || curve->pointArray().empty()) break;
            const cg::Rect before = curve->getCurrentSelectRect();
            if (curveTakesPoint(curve->pointArray().back(), q, getSizeProportion())) curve->pointArray().push_back(q);
            redrawArea(curve->getNeedDisplayRect(before, curve->getCurrentSelectRect()));
            finishDrawnItem(curve, curve->pointArray().size() >= 2, false);
            break;
        }
        case Rectangle: {
            auto rect = drawnElement<PSStraightRectView>();
            if (!rect) break;
            const cg::Rect before = rect->getCurrentSelectRect();
            spanRectangle(*rect, q);
            redrawArea(rect->getNeedDisplayRect(before, rect->getCurrentSelectRect()));
            finishDrawnItem(rect, rect->points()[0] != rect->points()[2], true);
            break;
        }
        default:
            break;
    }
    drawing_.reset();
}

// ---------------------------------------------------------------- the text editor panel

void UIImageViewForPSEdit::openTextEditorForNewText(cg::Point q) {
    auto host = viewerView();
    if (!host) return;
    auto panel = PSTextEditorView::initWithFrame(cg::Rect(cg::Point{0, 0}, host->bounds().size));
    if (auto viewer = psDelegate()) panel->setDelegate(viewer->getPSTextEditorViewDelegate());
    panel->initNew();
    host->addSubview(panel);
    auto item = std::make_shared<PSTextShowLayer>();
    item->setStartPt(q);
    item->setDelegate(ns::weakSelf<PSDrawBaseViewDelegate>(this));
    if (psLayer_) psLayer_->setCurrentEditingTextShowView(item);
}

void UIImageViewForPSEdit::openTextEditorForItem(const std::shared_ptr<PSTextShowLayer>& item) {
    if (!item) return;
    auto host = viewerView();
    if (!host) return;
    if (psLayer_) psLayer_->setCurrentEditingTextShowView(item);
    item->setDelegate(ns::weakSelf<PSDrawBaseViewDelegate>(this));
    auto panel = PSTextEditorView::initWithFrame(cg::Rect(cg::Point{0, 0}, host->bounds().size));
    if (auto viewer = psDelegate()) panel->setDelegate(viewer->getPSTextEditorViewDelegate());
    const ui::Color text = item->textColor().value_or(ui::Color::black()).withAlphaComponent(1);
    const ui::Color back = item->backColor().value_or(ui::Color::white()).withAlphaComponent(1);
    panel->initOld(item->text().value_or(""), (item->textFontSize() + 1) / linewidthproportion(),
                   item->textFontType(), text, back);
    host->addSubview(panel);
}

// ---------------------------------------------------------------- selection and undo

void UIImageViewForPSEdit::unselectAllLocked() {
    bool any = false;
    for (const auto& item : psImageArray_->items) {
        if (isRubberBand(item) || !item->isSelected()) continue;
        item->setIsSelected(false);
        any = true;
    }
    if (any) setViewNeedDisplay();
}

void UIImageViewForPSEdit::unselectAllPSInfo() {
    if (!psImageArray_) return;
    Lock lock(psImageArray_->mutex());
    unselectAllLocked();
}

void UIImageViewForPSEdit::psUndoRedoArrayAddObject(const std::shared_ptr<PSUnitUndoRedo>& unit) {
    if (!unit) return;
    const auto keep = static_cast<std::size_t>(currentUndoRedoIndex_ + 1);
    if (keep < psUndoRedoArray_.size()) psUndoRedoArray_.resize(keep);  // the undone tail goes
    psUndoRedoArray_.push_back(unit);
    currentUndoRedoIndex_ += 1;
}

void UIImageViewForPSEdit::revert(const std::shared_ptr<PSUnitUndoRedo>& unit) {
    if (!unit || !unit->cmdObj() || !psImageArray_) return;
    Lock lock(psImageArray_->mutex());
    auto& list = psImageArray_->items;
    const auto& item = unit->cmdObj();
    if (unit->cmdType() == PSUnitUndoRedo::kAdded) {
        list.erase(std::remove(list.begin(), list.end(), item), list.end());
        unit->setCmdType(PSUnitUndoRedo::kDeleted);
    } else {
        list.push_back(item);  // back on top
        unit->setCmdType(PSUnitUndoRedo::kAdded);
    }
    item->setIsSelected(false);
    setViewNeedDisplay();
}

void UIImageViewForPSEdit::undoStepForPS() {
    const auto count = static_cast<std::int64_t>(psUndoRedoArray_.size());
    if (currentUndoRedoIndex_ < 0 || currentUndoRedoIndex_ >= count) return;
    revert(psUndoRedoArray_[static_cast<std::size_t>(currentUndoRedoIndex_)]);
    currentUndoRedoIndex_ -= 1;
}

void UIImageViewForPSEdit::redoStepForPS() {
    const auto count = static_cast<std::int64_t>(psUndoRedoArray_.size());
    if (currentUndoRedoIndex_ + 1 >= count) return;
    revert(psUndoRedoArray_[static_cast<std::size_t>(currentUndoRedoIndex_ + 1)]);
    currentUndoRedoIndex_ += 1;
}
