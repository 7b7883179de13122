#include "PageText.h"

#include <stdio.h>

namespace iotrace {
namespace {

bool Plain(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7f;
}

// A byte of 0x80 and above stands for the Latin-1 character of its value:
// the input's text has no known encoding, and this one shows every byte.
std::string CharacterReference(char c) {
    return "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
}

}  // namespace

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += Plain(c) ? std::string(1, c) : CharacterReference(c);
        }
    }
    return out;
}

std::string ScriptString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (Plain(c) && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&' && c != '\'') {
            out += c;
        } else {
            char escape[8];
            snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        }
    }
    return out + "\"";
}

}  // namespace iotrace
