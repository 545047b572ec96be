// A fast test of whether the trim would leave a file as it is, so that a
// clean file needs no Tidier: no blank or TAB before a line end (LF, or the CR
// of CR LF) and none as the last byte. It answers for plain trimming only
// (no Markdown, no bit 7, no --fold or --expand); the Tidier is its oracle.
#pragma once

#include <string_view>

#include "blanktidy/tidy.h"

namespace blanktidy {

// Whether rules are plain trimming, for which TrimmedScan answers.
bool plain_trim(const Rules& rules);

class TrimmedScan {
 public:
  // Takes the next piece; false once the trim would change something.
  bool feed(std::string_view piece);
  // At the end of the file: whether the trim leaves it as it is.
  bool finish() const { return clean_ && !blank(last_); }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t'; }
  bool clean_ = true;
  char before_last_ = '\0';  // the last two bytes so far
  char last_ = '\0';
};

}  // namespace blanktidy
