#pragma once
// What a web page may read from local files: nothing, one file, or one folder and everything
// below it. Every web view holds one; it is set by each load (see WebView.h) and enforced
// twice: the navigation policy refuses file navigations outside it, and a content rule list
// handed to the engine blocks every file load outside it (subresources, frames, scripts).
//
// Paths are compared lexically after "." and ".." components are resolved; symbolic links
// are not followed. Only "file:///path" and "file://localhost/path" URLs name local files;
// a file URL with another host names nothing that may be read.
//
// A plain value; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

class WebReadAccess {
public:
    // No local file may be read.
    static WebReadAccess none() { return WebReadAccess(); }
    // The file or folder that `fileURL` names: a URL ending in "/" names a folder, as does one
    // that names an existing folder on disk. nullopt when the text is no local file URL.
    static std::optional<WebReadAccess> forURL(std::string_view fileURL);
    // The folder the file or folder named by `fileURL` lies in (a folder URL: that folder).
    static std::optional<WebReadAccess> forFolderOf(std::string_view fileURL);

    bool isNone() const { return path_.empty(); }
    bool isFolder() const { return folder_; }
    // The standardized path of the file or folder ("" for none).
    const std::string& path() const { return path_; }

    // True when `url` is a file URL naming this file, or a file or folder inside this folder.
    // Other schemes are not governed here and answer false as well.
    bool allowsURL(std::string_view url) const;
    bool allowsPath(std::string_view standardizedPath) const;

    // The engine's content rule list (JSON): block every "file:" load except those this
    // access allows.
    std::string contentRuleListJSON() const;

    bool operator==(const WebReadAccess&) const = default;

    // Local path of a "file:" URL, percent-decoded and standardized; query and fragment are
    // dropped. nullopt for other schemes, other hosts, relative paths and bad escapes
    // (an escaped "/" or NUL is bad: it would change which file is named).
    static std::optional<std::string> pathFromFileURL(std::string_view url);
    // "file://" and the path, escaped the way the engine writes URLs.
    static std::string fileURLFromPath(std::string_view absolutePath);

private:
    WebReadAccess() = default;
    WebReadAccess(std::string path, bool folder) : path_(std::move(path)), folder_(folder) {}

    std::string path_;
    bool folder_ = false;
};

}  // namespace ui
