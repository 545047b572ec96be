// The one way a content goes through its rules, for files, standard input
// and git's filter process alike: held until its first kBinaryProbe bytes
// tell whether it is binary (then it passes as it is), then through a
// FastTrim where the rules are plain trimming and the caller can read the
// content again, else through a Tidier; at the end, what the Tidier found
// wrong.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "blanktidy/fast_trim.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// A NUL byte in this many first bytes makes a file binary: left alone; so
// does a UTF-16 or UTF-32 byte order mark at its start.
constexpr std::size_t kBinaryProbe = 8000;
// Whether a file that starts with these bytes (kBinaryProbe of them, or the
// whole file when it is shorter) is binary.
bool is_binary(std::string_view start);

// The message for a file left alone after a literal fault.
std::string fault_message(const LiteralFault& fault);

// Hands a piece to the FastTrim or else the Tidier, whichever there is, or
// else unchanged to out.
void pass_piece(std::optional<FastTrim>& fast, std::optional<Tidier>& tidier,
                std::string_view piece, Sink& out);

class Content {
 public:
  enum class End { tidied, binary, failed, literal_fault };

  // Without rules the content passes unchanged. reread, when given, reads
  // bytes of the content again for a FastTrim (without it the Tidier does
  // plain trimming too).
  Content(std::optional<Rules> rules, Sink& out, FastTrim::Reread reread = {});

  // Takes the next piece; last when no more follow (so that a short content
  // is probed without a copy).
  void feed(std::string_view piece, bool last = false);
  // At the end: binary (it passed as it was), failed with error set (a
  // temporary file of the Tidier), literal_fault with fault set, or tidied.
  End finish(std::string& error, LiteralFault& fault);

 private:
  void decide(std::string_view start);
  void pass(std::string_view piece);

  std::optional<Rules> rules_;
  Sink& out_;
  FastTrim::Reread reread_;
  bool decided_ = false;
  bool binary_ = false;
  std::string start_;  // held until the probe has its bytes
  std::optional<FastTrim> fast_;
  std::optional<Tidier> tidier_;
};

}  // namespace blanktidy
