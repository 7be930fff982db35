#include "download/display_text.h"

#include <cstdio>

namespace {

// The text with the password of each "scheme://user:password@host" in it replaced by "***".
std::string withoutPasswords(std::string_view text) {
  std::string out;
  for (size_t scheme = text.find("://"); scheme != std::string_view::npos;
       scheme = text.find("://")) {
    const size_t start = scheme + 3;
    const size_t end = text.find_first_of("/?# \t\r\n", start);
    const std::string_view authority = text.substr(start, end - start);
    const size_t at = authority.rfind('@');
    const size_t colon = authority.substr(0, at).find(':');
    out += text.substr(0, start);
    if (at != std::string_view::npos && colon != std::string_view::npos) {
      out += authority.substr(0, colon + 1);
      out += "***";
      out += authority.substr(at);
    } else {
      out += authority;
    }
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return out += text;
}

}  // namespace

std::string displayText(std::string_view text, size_t limit) {
  std::string shown;
  for (const char c : withoutPasswords(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else {
      char escaped[5];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  if (shown.size() > limit) {
    shown.resize(limit);
    shown += " ...[cut]";
  }
  return shown;
}
