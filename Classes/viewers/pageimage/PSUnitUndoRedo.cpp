/*
 * Makes undo units through two factories that differ only in the type they set; the unit shares
 * ownership of its item, so a deleted item lives on for a later undo.
 */
#include "Classes/viewers/pageimage/PSUnitUndoRedo.h"

#include "Classes/viewers/pageimage/PSDrawBaseView.h"

std::shared_ptr<PSUnitUndoRedo> PSUnitUndoRedo::createNewControlForAdd(std::shared_ptr<PSDrawBaseView> item) {
    auto unit = std::make_shared<PSUnitUndoRedo>();
    unit->cmdType_ = kAdded;
    unit->cmdObj_ = std::move(item);
    return unit;
}

std::shared_ptr<PSUnitUndoRedo> PSUnitUndoRedo::createNewControlForDelete(std::shared_ptr<PSDrawBaseView> item) {
    auto unit = std::make_shared<PSUnitUndoRedo>();
    unit->cmdType_ = kDeleted;
    unit->cmdObj_ = std::move(item);
    return unit;
}
