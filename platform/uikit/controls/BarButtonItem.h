#pragma once
// ui::BarButtonItem: an item of a toolbar or a navigation bar — a titled or image button, a
// system item (Done, Cancel, Add, Search ... drawn by the bar), a flexible or fixed space, or a
// custom view.
//
// The bar that shows an item asks it for its view (makeView): the custom view, or a system-
// style button that the item keeps in step with its title, image, enabled state, tint and
// per-state title attributes. Tapping that button runs the item's action when the item is
// enabled. Spaces have no view: a fixed space takes `width`, flexible spaces share what the
// bar has left. The Done style draws its title bold.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/TitleTextAttributes.h"

namespace ui {

class Button;

enum class BarButtonItemStyle { Plain, Bordered, Done };

enum class BarButtonSystemItem {
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward,
    Undo,
    Redo,
    PageCurl,
    Close
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem& item)>;

    BarButtonItem();
    BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action = {});
    BarButtonItem(ImagePtr image, BarButtonItemStyle style, Action action = {});
    explicit BarButtonItem(BarButtonSystemItem systemItem, Action action = {});
    explicit BarButtonItem(const std::shared_ptr<View>& customView);
    ~BarButtonItem();
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    // Shorthands for the spaces.
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    // ---------------------------------------------------------------- content
    // The title shown: the one set, else a system item's own ("Done", "Cancel" ...).
    std::string title() const;
    void setTitle(const std::string& title);
    ImagePtr image() const { return image_; }
    void setImage(ImagePtr image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return systemItem_; }
    // Fixed spaces and items with a set width (0: natural).
    double width() const { return width_; }
    void setWidth(double width);
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(const std::shared_ptr<View>& view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(const std::optional<Color>& color);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    const std::set<std::string>& possibleTitles() const { return possibleTitles_; }
    void setPossibleTitles(std::set<std::string> titles);

    void setTitleTextAttributes(const std::optional<TitleTextAttributes>& attributes, ControlState state);
    // The exact state's, else the Normal state's.
    std::optional<TitleTextAttributes> titleTextAttributesForState(ControlState state) const;

    // ---------------------------------------------------------------- target-action
    const void* target() const { return target_; }
    void setTarget(const void* target) { target_ = target; }
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // What a tap on the item does: the action, when enabled.
    void performAction();

    // ---------------------------------------------------------------- for the bars
    bool isSpace() const;
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::FlexibleSpace; }
    // The view that shows the item in `bar` (made or refreshed now); nullptr for spaces.
    std::shared_ptr<View> makeView(const std::shared_ptr<View>& bar);
    // The view made last (nullptr before, or for spaces).
    std::shared_ptr<View> view() const;
    // The width the item takes in a bar.
    double layoutWidth() const;

private:
    void changed();
    void refreshButton();

    std::string title_;
    ImagePtr image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> systemItem_;
    double width_ = 0;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    std::optional<Color> tint_;
    int tag_ = 0;
    std::set<std::string> possibleTitles_;
    std::map<ControlState, std::optional<TitleTextAttributes>> titleAttributes_;
    const void* target_ = nullptr;
    Action action_;
    std::shared_ptr<Button> button_;
    std::weak_ptr<View> bar_;
};

}  // namespace ui
