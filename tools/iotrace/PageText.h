#ifndef TOOLS_IOTRACE_PAGETEXT_H
#define TOOLS_IOTRACE_PAGETEXT_H

#include <string>

namespace iotrace {

// `text` as HTML text or attribute value.
std::string HtmlEscaped(const std::string& text);

// `text` as a JavaScript string literal, quotes included, that is safe
// inside a <script> element: no '<', '>', '&', quote, control character
// or non-ASCII byte appears as itself (bytes of 0x80 and above stand for
// the Latin-1 character of their value).
std::string ScriptString(const std::string& text);

// The style sheet and the script of the page.
extern const char PAGE_STYLE[];
extern const char* const PAGE_SCRIPT[];

}  // namespace iotrace

#endif
