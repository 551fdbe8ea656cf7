#pragma once
// OpenerScreens: the registry of the screens that the storage facade's openers make: one slot
// per screen, filled by the library that builds it (ViewersModule, MemoModule, MediaModule, in
// their install(), before the application delegate starts). A slot is a factory given one
// OpenerScreenRequest: what the opener hands that screen (the init arguments and every property
// it sets). It answers the screen made ready in the order the opener would prepare it (picIndex
// before loadImage:, localPathOfCacheFile before initSlideData) and, for the player, the start of
// its playback, which the opener runs in its presentation's completion.
//
// An empty slot makes the recording stand-in (OpenerStandInScreen): a real screen titled with
// the class name, listing the request's values, with a close button that dismisses it. The last
// kMadeKept screens made, by a slot or the stand-in, are recorded (kind and request) for tests: a
// record of every one would keep the record of every file opened in a session (and its listing's
// records with it) for as long as the client runs.
//
// Threading: slots are set at start-up (and by tests); make() may run on any thread but the
// screens it answers are used on the main thread. The registry's lock is never held while a
// factory runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controls/Button.h"

class fileInformation;

enum class OpenerScreenKind {
    MemoEditViewController,
    NewMemoEditViewController,
    ChatEditViewController,
    PicViewController,
    PdfImageViewController,
    SlideImageViewController,
    PDFExampleViewController,
    PDFViewController,
    DocViewController,
    VHAVPlayerViewController,
    avTouchViewController,
};

// What an opener hands its screen. Fields a screen does not take stay at their defaults.
struct OpenerScreenRequest {
    // The record opened (the memo editors, the picture viewer's loadImage:, the page-image viewer).
    std::shared_ptr<fileInformation> fileInfo;
    std::optional<std::string> displayName;
    // The key path (remoteFileUrl of the editors, fileuk of the document viewers).
    std::optional<std::string> remoteFileUrl;
    std::optional<std::string> timestamp;
    std::optional<std::string> author;
    bool isReadOnly = false;
    bool isOffline = false;
    bool isEHTML = false;
    // The recording player's local file.
    std::optional<std::string> recordFilePath;
    // The picture viewer: the index in the data manager's picArray, then loadImage: of the record.
    std::optional<std::int64_t> picIndex;
    // The page-image and slide viewers.
    bool isUseCache = false;
    bool isSlideMode1 = false;
    bool isSlideMode2 = false;
    bool isSlideMode3 = false;
    std::optional<std::string> slideFileName;
    std::shared_ptr<fileInformation> slideFileInfoForSave;
    std::optional<std::string> localPathOfCacheFile;
    // The player's file URL ("file://...").
    std::optional<std::string> playerURL;
    // The document viewer: a conversion of this version kept from before (KeptConversionLookup),
    // shown before the document is fetched.
    std::optional<std::string> keptConversion;

    // The values as "name = value" lines, in declaration order, for the stand-in and logs.
    std::vector<std::pair<std::string, std::string>> describe() const;
};

// A screen made ready, and for the player the start of its playback.
struct OpenerScreen {
    std::shared_ptr<ui::ViewController> controller;
    std::function<void()> startPlayback;
};

class OpenerScreens {
public:
    using Factory = std::function<OpenerScreen(const OpenerScreenRequest&)>;
    struct Made {
        OpenerScreenKind kind;
        OpenerScreenRequest request;
    };

    OpenerScreens() = delete;

    // The class name of a slot.
    static const char* className(OpenerScreenKind kind);

    static void setSlot(OpenerScreenKind kind, Factory factory);
    // Empties one slot, or every slot.
    static void resetSlot(OpenerScreenKind kind);
    static void resetAll();
    static bool hasSlot(OpenerScreenKind kind);

    // Makes the screen of the slot (the stand-in when the slot is empty) and records it.
    static OpenerScreen make(OpenerScreenKind kind, const OpenerScreenRequest& request);

    // The document viewer's lookup of a conversion kept from before for a record, by the
    // version the listing names (the viewers fill it; empty: none is ever found). Called on the
    // main thread by the opener before it fetches a document: it must answer at once.
    using KeptConversionLookup = std::function<std::optional<std::string>(const fileInformation&)>;
    static void setKeptConversionLookup(KeptConversionLookup lookup);
    static std::optional<std::string> keptConversion(const fileInformation& info);

    // The screens made so far (the last kMadeKept of them), oldest first; takeMade() empties the
    // record.
    static constexpr std::size_t kMadeKept = 32;
    static std::vector<Made> made();
    static std::vector<Made> takeMade();
};

// Lays out the view of a stand-in screen (already loaded): the class name as title, a close
// button that dismisses the screen, a line saying the screen is not built yet and one
// "name = value" line each. Answers the close button. The file browser's stand-ins use it too.
std::shared_ptr<ui::Button> layOutStandInView(ui::ViewController& screen, const std::string& title,
                                              const std::vector<std::pair<std::string, std::string>>& lines);

// The recording stand-in of an empty slot: the class name as title, the request's values, and a
// close button that dismisses the screen. Records how often playback was started.
class OpenerStandInScreen : public ui::ViewController {
public:
    OpenerStandInScreen(OpenerScreenKind kind, OpenerScreenRequest request);

    OpenerScreenKind kind() const { return kind_; }
    const OpenerScreenRequest& request() const { return request_; }
    int playbackStarts() const { return playbackStarts_; }
    void startPlayback() { ++playbackStarts_; }
    // The close button (dismisses the screen).
    std::shared_ptr<ui::View> closeButton() const { return closeButton_; }

    void loadView() override;

private:
    OpenerScreenKind kind_;
    OpenerScreenRequest request_;
    int playbackStarts_ = 0;
    std::shared_ptr<ui::View> closeButton_;
};
