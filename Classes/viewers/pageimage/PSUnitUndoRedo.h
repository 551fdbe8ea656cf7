#pragma once
// PSUnitUndoRedo: one unit of a page canvas's undo list: an item that was added (0) or deleted
// (1). Reverting a unit undoes what it records and flips its type, so the same unit serves undo
// and redo. Main thread only.

#include <cstdint>
#include <memory>

class PSDrawBaseView;

class PSUnitUndoRedo {
public:
    static constexpr std::int32_t kAdded = 0;
    static constexpr std::int32_t kDeleted = 1;

    static std::shared_ptr<PSUnitUndoRedo> createNewControlForAdd(std::shared_ptr<PSDrawBaseView> item);
    static std::shared_ptr<PSUnitUndoRedo> createNewControlForDelete(std::shared_ptr<PSDrawBaseView> item);

    std::int32_t cmdType() const { return cmdType_; }
    void setCmdType(std::int32_t type) { cmdType_ = type; }
    const std::shared_ptr<PSDrawBaseView>& cmdObj() const { return cmdObj_; }
    void setCmdObj(std::shared_ptr<PSDrawBaseView> item) { cmdObj_ = std::move(item); }

private:
    std::int32_t cmdType_ = kAdded;
    std::shared_ptr<PSDrawBaseView> cmdObj_;
};
