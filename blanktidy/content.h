// The one way a content goes through its rules, for files, standard input
// and git's filter process alike: the engine chosen from its first bytes
// (as it is when binary, a FastTrim where that trims it right, else the
// Tidier), then the content through that engine piece by piece, and at the
// end what the Tidier found wrong.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "blanktidy/binary_probe.h"
#include "blanktidy/fast_trim.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

// The message for a file left alone after a literal fault.
std::string fault_message(const LiteralFault& fault);

// What makes a content, and by which rules.
struct Engine {
  enum class Kind { as_is, fast_trim, tidier };
  Kind kind = Kind::as_is;
  Rules rules;
};

// Chooses the engine of a content by rules (none: it passes as it is) from
// its first bytes, start (kBinaryProbe of them, or all of it when whole).
// A binary content passes as it is. A FastTrim is chosen where the content
// can be read again (can_reread) and the rules are plain trimming; for C,
// C++ and the languages with a LineReader only where lexer_needed, asked
// then with the language (it may read all of the content), says that
// nothing in it needs the Tidier. A content whose name tells no language
// gets that of its #! line (languages.h). Where all of the content is
// known, an expand of a content without a TAB is its trim, and so is a fold
// or expand of the indentation alone where every line's indentation is
// already as it makes it.
Engine choose_engine(const std::optional<Rules>& rules, std::string_view start, bool whole,
                     bool can_reread, const std::function<bool(Language)>& lexer_needed);

// A content made by its engine, piece by piece.
class Content {
 public:
  enum class End { tidied, failed, literal_fault };

  // reread reads bytes of the content again, for a FastTrim.
  Content(const Engine& engine, Sink& out, FastTrim::Reread reread = {});

  void feed(std::string_view piece);
  // At the end: failed with error set (a temporary file of the Tidier),
  // literal_fault with fault set, or tidied.
  End finish(std::string& error, LiteralFault& fault);
  // After finish(): where the language's reader could not follow the
  // content ("line 12 on: not read as Python, its line ends kept"), or
  // nothing.
  std::string note() const;

 private:
  Sink& out_;
  Language language_;
  std::optional<FastTrim> fast_;
  std::optional<Tidier> tidier_;
};

}  // namespace blanktidy
