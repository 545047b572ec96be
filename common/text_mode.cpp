#include "common/text_mode.h"

namespace common {

TextInput::Window TextInput::translate(unsigned char* buffer, std::size_t n) {
  unsigned char* in = buffer + 1;
  unsigned char* const in_end = in + n;
  unsigned char* begin = in;
  if (carried_cr_) {
    carried_cr_ = false;
    if (n == 0 || *in != '\n') {
      buffer[0] = '\r';
      begin = buffer;
    }
  }
  unsigned char* out = in;
  for (; in != in_end; ++in) {
    unsigned char c = *in;
    if (c == 26) {
      ended_ = true;
      break;
    }
    if (c == '\r') {
      if (in + 1 == in_end) {
        carried_cr_ = true;
        break;
      }
      if (in[1] == '\n') continue;
    }
    *out++ = c;
  }
  return {begin, out};
}

std::size_t expand_line_ends(unsigned char* data, std::size_t n) {
  std::size_t line_feeds = 0;
  for (std::size_t i = 0; i != n; ++i) line_feeds += data[i] == '\n';
  // From the back, so that every byte moves once; where the two ends meet,
  // no line feed is left before them.
  unsigned char* from = data + n;
  unsigned char* to = from + line_feeds;
  while (from != to) {
    unsigned char c = *--from;
    *--to = c;
    if (c == '\n') *--to = '\r';
  }
  return n + line_feeds;
}

}  // namespace common
