// Plain trimming (no Markdown, no bit 7, no --fold or --expand) at memory
// speed: each line is found with memchr and handed on up to its trailing
// blanks, TABs and CRs, of which the CRs stay, in stretches as long as
// possible. The Tidier does the same byte by byte and is this one's oracle in
// the tests. For C and C++ the Tidier also lexes, to leave raw strings and
// line splices ended by a CR alone: a C or C++ file with `R"`, `R\` or `R?`,
// or a backslash or ??/ before a CR (after blanks, TABs, form feeds and
// vertical tabs, if any), goes to the Tidier.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "blanktidy/tidy.h"

namespace blanktidy {

// Whether rules are plain trimming, which FastTrim does.
bool plain_trim(const Rules& rules);

// Looks through a C or C++ file for what only the Tidier trims right.
class LexerNeeded {
 public:
  // Takes the next piece; true once the file needs the Tidier.
  bool feed(std::string_view piece);
  // At the end of the file.
  bool finish() const { return found_; }

 private:
  bool found_ = false;
  bool after_r_ = false;          // the last piece ended in R
  bool after_backslash_ = false;  // ... in a backslash (or ??/) and blanks
  std::uint8_t questions_ = 0;    // ... in one ? or more (up to 2)
};

class FastTrim {
 public:
  // Writes n bytes of the input, from offset at, to out: a run of blanks and
  // TABs held across pieces turns out to be followed by text. Holding only
  // the run's place keeps the memory fixed however long the run is.
  using Reread = std::function<void(std::uint64_t at, std::uint64_t n, Sink& out)>;
  explicit FastTrim(Reread reread) : reread_(std::move(reread)) {}

  // Takes the next piece of the input; writes what is settled to out.
  void feed(std::string_view piece, Sink& out);
  // At the end of the input.
  void finish(Sink& out);

 private:
  static bool trailing(char c) { return c == ' ' || c == '\t' || c == '\r'; }
  void emit(const char* data, std::size_t n, Sink& out);
  void flush(Sink& out);
  void emit_held(Sink& out);
  void emit_crs(std::uint64_t n, Sink& out);

  Reread reread_;
  std::uint64_t offset_ = 0;  // of the piece in the input
  // The blanks, TABs and CRs at the end of the text so far, not yet
  // written, and how many CRs are among them.
  std::uint64_t run_at_ = 0;
  std::uint64_t run_size_ = 0;
  std::uint64_t run_crs_ = 0;
  // A stretch of the piece to be written, grown while emits are adjacent.
  const char* pending_ = nullptr;
  std::size_t pending_size_ = 0;
};

}  // namespace blanktidy
