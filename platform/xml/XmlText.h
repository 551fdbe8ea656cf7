#pragma once
// Pieces of XML markup written as text, for the small record files the system writes by hand
// (one line, the elements in a fixed order): character data with the characters XML requires
// escaped, and CDATA sections.
//
// Pure functions; any thread.

#include <string>
#include <string_view>

namespace ns {

// The text as character data: "&", "<", ">", '"' and "'" written as entity references.
std::string xmlEscapedText(std::string_view text);
// The text inside a CDATA section ("<![CDATA[" ... "]]>"). A text that itself holds "]]>" is
// split over two sections between its two brackets ("a]]>b" is "<![CDATA[a]]]><![CDATA[]>b]]>"),
// so that it reads back unchanged; any other text is wrapped as it stands.
std::string xmlCDataSection(std::string_view text);

}  // namespace ns
