#ifndef SRC_DOWNLOAD_DISPLAY_TEXT_H_
#define SRC_DOWNLOAD_DISPLAY_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

/// A text that came from outside (a URL, an error of the transfer) as it may go into a log line
/// or the window: the password of any URL in it masked ("https://user:***@host/"), control
/// bytes shown escaped ("\r", "\n", "\t", else "\xNN"), and, when longer than `limit` bytes,
/// cut there with a mark that it was (" ...[cut]").
std::string displayText(std::string_view text, size_t limit = 300);

#endif  // SRC_DOWNLOAD_DISPLAY_TEXT_H_
