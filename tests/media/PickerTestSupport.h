#pragma once
// Drives a presented photo and video picker as a finger would: waits for the album list, taps
// an album's row and waits for its grid, taps grid items and bar items; and lists the export's
// files. The picker's work runs on other threads and comes back on the main queue, so waits
// serve the main run loop (on the test clock) until their condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/media/AlbumPickerController.h"
#include "Classes/media/AssetCell.h"
#include "Classes/media/AssetTablePicker.h"
#include "Classes/media/QMTImagePickerController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace pickertest {

class PickerDriver {
public:
    // The picker on screen (set by the test once it is presented).
    std::shared_ptr<QMTImagePickerController> driven;

    static void settle() {
        ASSERT_TRUE(ui::ScreenInspector::settle());
        ui::TestInput::wait(0.5);
        ASSERT_TRUE(ui::ScreenInspector::settle());
    }
    // Serves the main run loop until `done` holds (a minute of real time at the most).
    static bool waitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ui::TestInput::wait(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::shared_ptr<AlbumPickerController> albumList() const {
        return std::dynamic_pointer_cast<AlbumPickerController>(driven->viewControllers().front());
    }
    std::shared_ptr<AssetTablePicker> grid() const {
        return std::dynamic_pointer_cast<AssetTablePicker>(driven->topViewController());
    }
    // Waits for the album list's rows.
    void waitForAlbumList() const {
        settle();
        ASSERT_TRUE(waitFor([&] { return albumList()->title() == ns::localizedString("word_album_select"); }));
    }
    std::shared_ptr<ui::TableViewCell> albumRow(long row) const {
        auto table = albumList()->tableView();
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    }
    long albumRowNamed(const std::string& name) const {
        const auto& groups = albumList()->assetGroups();
        for (std::size_t i = 0; i < groups.size(); ++i)
            if (groups[i]->collection->localizedTitle() == name) return static_cast<long>(i);
        return -1;
    }
    // Taps the album's row and waits for its grid to finish loading (or, `loads` false, to stay
    // in its loading state a while).
    void openAlbum(const std::string& name, bool loads = true) const {
        const long row = albumRowNamed(name);
        ASSERT_GE(row, 0) << name;
        ui::TestInput::tap(albumRow(row));
        settle();
        ASSERT_TRUE(grid()) << name;
        if (loads) {
            ASSERT_TRUE(waitFor([&] { return grid()->title() == ns::localizedString("word_photo_select"); })) << name;
        } else {
            ui::TestInput::wait(1.0);
        }
        settle();
    }
    std::shared_ptr<AssetCell> gridRow(long row) const {
        auto table = grid()->tableView();
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<AssetCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
    std::shared_ptr<AssetView> item(std::size_t index) const {
        auto row = gridRow(static_cast<long>(index / AssetCell::kItemsPerRow));
        return row ? row->assetViews()[index % AssetCell::kItemsPerRow] : nullptr;
    }
    void tapItem(std::size_t index) const {
        auto view = item(index);
        ASSERT_TRUE(view) << index;
        ui::TestInput::tap(view);
        settle();
    }
    static void tapBarItem(const std::shared_ptr<ui::BarButtonItem>& barItem) {
        ASSERT_TRUE(barItem && barItem->view());
        ui::TestInput::tap(barItem->view());
        settle();
    }
    // The names in the export's category of the temporary store.
    static std::vector<std::string> binFiles() {
        std::vector<std::string> names;
        const std::filesystem::path bin = Path::fullPathOfTempFile("", Path::kCategoryBin, false);
        if (std::filesystem::exists(bin)) {
            for (const auto& entry : std::filesystem::directory_iterator(bin))
                names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

}  // namespace pickertest
