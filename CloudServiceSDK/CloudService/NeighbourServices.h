#pragma once
// The few services of the layers above the storage client that the client itself calls: alerts,
// the trash switch of the application, the display-name dictionary of the build configuration and
// the diagnostic description of records. The storage client must not link those layers, so each
// service is a hook that the application installs at start-up. Until then the defaults suit tests:
// alerts are recorded and otherwise do nothing, the trash is not used, the dictionary is empty.
//
// Every operation may be called from any thread. A hook is called outside the class's lock, so a
// hook may call back into this class.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NeighbourServices {
  public:
    // An alert as the storage client asks for it: texts already looked up in the string tables;
    // a missing title or message is null.
    struct Alert {
        std::optional<std::string> title;
        std::optional<std::string> message;
        bool operator==(const Alert&) const = default;
    };

    using AlertHook = std::function<void(const Alert&)>;
    using CanUseTrashHook = std::function<bool()>;
    using DisplayNameDictionaryHook = std::function<std::map<std::string, std::string>()>;
    // (class name, object address, properties in declaration order as name and value text, style)
    using DescriptionHook = std::function<std::string(
        std::string_view, const void*, const std::vector<std::pair<std::string, std::string>>&, int)>;

    NeighbourServices() = delete;

    // ---- alerts (the one-button alert of the application frame) ----
    // alertWithTitle:message: (the label added as the mapping rules say: it meets alertWithTitle:)
    static void alertWithTitleMessage(const std::optional<std::string>& title,
                                      const std::optional<std::string>& message);
    static void alertWithTitle(const std::optional<std::string>& title);
    static void alertWithMessage(const std::optional<std::string>& message);

    // The alerts shown while no hook is installed, oldest first.
    static std::vector<Alert> recordedAlerts();
    static void clearRecordedAlerts();
    // An empty hook brings back the recording default.
    static void setAlertHook(AlertHook hook);

    // ---- the application's trash switch ----
    static bool canUseTrashByAppDelegate();
    static void setCanUseTrash(bool canUse);  // answered while no hook is installed
    static void setCanUseTrashHook(CanUseTrashHook hook);

    // ---- the build configuration's display names by key path ----
    static std::map<std::string, std::string> displaynameShowDic();
    static void setDisplaynameShowDic(std::map<std::string, std::string> dictionary);  // as above
    static void setDisplaynameShowDicHook(DisplayNameDictionaryHook hook);

    // ---- diagnostic descriptions ----
    // The description of an object: "<Class: 0x...;\n" then "name = value;\n" per property and ">"
    // for style 1; the same on one line ("; " between the pairs) for style 0.
    static std::string reflectDescription(std::string_view className, const void* address,
                                          const std::vector<std::pair<std::string, std::string>>& properties,
                                          int style);
    static void setDescriptionHook(DescriptionHook hook);

    // Back to every default: no hooks, no recorded alerts, no trash, an empty dictionary.
    static void reset();
};
