#pragma once
// Sorting a layer only when it is out of order. A redraw sorts every open layer of the browser; a
// folder of 100,000 entries takes a large part of a second to sort, so a layer still in the order it
// was sorted into is passed over instead.
//
// SortedOrderStamp records what a list's order was made from: the sort type, what the shown names
// are made with (the display-name table, the language, whether the trash shows its own title) and,
// in the order made, each entry with a digest of the values the order reads of it (key, name,
// folder id, kind, type, size, modification time, owner). Entries changed in place (a rename on the
// device, a name filter) therefore count as changed as well as added, replaced or re-listed ones.
//
// A stamp is read and replaced on one thread at a time; sortFileInfosStamped runs on any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class fileInformation;

class SortedOrderStamp {
public:
    // True when list is in the stamped order: the same sort type and shown-name context, and each
    // entry of list is, in the same order, a stamped entry whose values the order reads are
    // unchanged. Leaving entries out keeps an order; adding, replacing or changing one does not.
    // A stamp never taken holds for no list.
    bool holdsFor(const std::vector<std::shared_ptr<fileInformation>>& list, std::int64_t sortType) const;

    // What the shown names are made with besides the entry.
    struct NameContext {
        std::optional<std::map<std::string, std::string>> shownNames;
        std::string language;
        bool trashNamed = false;
        bool operator==(const NameContext&) const = default;
    };

private:
    friend SortedOrderStamp sortFileInfosStamped(std::vector<std::shared_ptr<fileInformation>>& list,
                                                 std::int64_t sortType);
    bool taken_ = false;
    std::int64_t sortType_ = 0;
    NameContext context_;
    std::vector<std::pair<const fileInformation*, std::uint64_t>> entries_;
};

// sortFileInfos (FileInfoSortCompare.h), answering the stamp of the order it made.
SortedOrderStamp sortFileInfosStamped(std::vector<std::shared_ptr<fileInformation>>& list, std::int64_t sortType);
