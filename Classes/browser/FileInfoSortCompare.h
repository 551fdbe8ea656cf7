#pragma once
// The order of every list of entries the browser shows: the virtual roots and the well-known
// folders of the personal tree in a fixed order at the top, folders before files, the trash
// after the other folders, the rest by the user's sort type (0/1 name, 2/3 size, 4/5
// modification time, 10/11 owner name; any other value keeps the listing's order).
//
// fileInfoSortCompare answers -1 when a goes first, 1 when b goes first, 0 when they rank
// equal. sortFileInfos orders a list with it, keeping the listing's order among equal entries
// (a redraw never shuffles them), and stays memory-safe whatever the comparison answers.
//
// Names are the shown names (displayNameShow with the brand's display-name table), read through
// commonAppDelegate's configuration when one is installed. Stateless; any thread.

#include <cstdint>
#include <memory>
#include <vector>

class fileInformation;

int fileInfoSortCompare(const std::shared_ptr<fileInformation>& a, const std::shared_ptr<fileInformation>& b,
                        std::int64_t sortType);
void sortFileInfos(std::vector<std::shared_ptr<fileInformation>>& list, std::int64_t sortType);
// The sort type of the per-user settings record (0 without one).
std::int64_t currentSortType();
