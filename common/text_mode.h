// Text-mode line ends for hosts whose text files end lines with CR LF.
//
// The filters see a line end as a single line feed. Where text ends lines
// with CR LF, the standard streams translate whole blocks as they are read
// and written, and the C run-time's own translation is switched off:
// - input: CR LF arrives as LF, also when the two bytes come from two reads;
//   any other CR, and a CR that is the last byte of the input, arrives as it
//   is; the byte 26 (Ctrl-Z) ends the input, and nothing from it on arrives;
// - output: each LF goes out as CR LF, every other byte as it is (so CR LF
//   written by the program goes out as CR CR LF).
// The code compiles everywhere so that it can be tested on any host.
#pragma once

#include <cstddef>

namespace common {

#ifdef _WIN32
inline constexpr bool kCrLfText = true;
#else
inline constexpr bool kCrLfText = false;
#endif

// The input translation of one stream; it carries a CR that ends one read
// over to the next, where it is dropped if an LF follows.
class TextInput {
 public:
  struct Window {
    unsigned char* begin;
    unsigned char* end;
  };
  // Translates one read in place. The n bytes read are at buffer + 1, and
  // buffer[0] is free for a carried CR; n == 0 means the input ends there
  // (end of file or a failed read). Returns the bytes to hand on, possibly
  // none. After a 26, or n == 0, the stream must not be read again.
  Window translate(unsigned char* buffer, std::size_t n);
  // True once a 26 has been read.
  bool ended() const { return ended_; }

 private:
  bool carried_cr_ = false;
  bool ended_ = false;
};

// Turns each LF of data[0, n) into CR LF in place and returns the new length.
// The buffer must hold n bytes plus one for each LF (2 * n is always enough).
std::size_t expand_line_ends(unsigned char* data, std::size_t n);

}  // namespace common
