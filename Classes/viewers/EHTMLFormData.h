#pragma once
// EHTMLFormData: the texts of an electronic form's data file (data/ehtml.xml) and of the script
// that tells the page about a new photo. Pure functions, any thread.
//
// The data file is one line: `<?xml version="1.0" encoding="UTF-8"?><root>`, one element per
// member of the JSON object the page handed over (named after the key, in the object's own key
// order; an object value nests its members, a string value is the text, any other value leaves
// the element empty), then `</root>`. The output is always well-formed XML: text is escaped
// ("&", "<", ">"), characters XML cannot carry become U+FFFD, members whose key is not an XML
// name (without a colon) are skipped, and objects nested deeper than kMaxDepth are left empty.
// The JSON is read leniently: malformed UTF-8 and lone surrogate escapes become U+FFFD before
// parsing; a text that is not JSON, or JSON that is not an object, gives an empty root.

#include <optional>
#include <string>
#include <string_view>

struct EHTMLFormData {
    static constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    static constexpr const char* kPhotoOpen = "<pagephotosrc>";
    static constexpr const char* kPhotoClose = "</pagephotosrc>";
    static constexpr const char* kRootClose = "</root>";
    static constexpr int kMaxDepth = 256;

    // The data file for the page's JSON text.
    static std::string xmlFromJSONText(std::string_view json);

    // The JSON text with malformed UTF-8 and unpaired surrogate escapes replaced by U+FFFD.
    static std::string sanitizedJSONText(std::string_view json);

    // Whether the text is an XML name without a colon.
    static bool isXMLName(std::string_view name);

    // The data file with the photo element naming `newName`: the text between the first
    // "<pagephotosrc>" and the first "</pagephotosrc>" after it is replaced (and answered as the
    // old name), or the element is put before the first "</root>" (no old name). nullopt for the
    // text when it holds neither the element nor "</root>" (the file is left as it is).
    struct PhotoChange {
        std::optional<std::string> text;
        std::optional<std::string> oldName;
    };
    static PhotoChange withPhotoName(const std::string& xml, const std::string& newName);

    // The script that tells the page its new photo: changeImageValue('...'); with the name as an
    // escaped JavaScript string literal.
    static std::string changeImageScript(const std::string& name);

    // Whether an old photo name is a plain file name that may be deleted in the form folder.
    static bool isPlainFileName(const std::string& name);
};
