#include "blankfold/compress.h"

#include <cstdint>

namespace blankfold {
namespace {

// Everything reaches the output through emit_char, which remembers the last
// byte written for the escape and comment rules: a backslash that was itself
// escaped (an even run of backslashes) is remembered as 0.
struct Emitter {
  common::ByteSink& out;
  unsigned char last_written = 0;

  void emit_char(unsigned char c) {
    last_written = last_written == '\\' ? 0 : c;
    out.put(c);
  }
};

}  // namespace

CompressEnd compress_blanks(const TabStops& tab_stops, common::ByteSource& in,
                            common::ByteSink& out) {
  Emitter e{out};
  std::uint64_t column = 1;     // column of the next input byte
  std::uint64_t run_start = 1;  // column - run_start blanks are pending
  bool in_string = false;
  std::int64_t comment_depth = 0;  // "/*" minus "*/" outside strings; may go below 0

  for (;;) {
    int c = in.get();
    if (c == ' ' && !in_string) {
      ++column;
      if (tab_stops.is_stop(column)) {
        e.emit_char(column - run_start > 1 ? '\t' : ' ');
        run_start = column;
      }
      continue;
    }
    for (; run_start != column; ++run_start) e.emit_char(' ');
    if (c == common::kEof) return CompressEnd::end_of_input;
    if (c == '\t') return CompressEnd::tab_encountered;
    if (comment_depth == 0 && e.last_written != '\\' && c == '"') in_string = !in_string;
    if (!in_string) {
      if (e.last_written == '/' && c == '*') {
        ++comment_depth;
      } else if (e.last_written == '*' && c == '/') {
        --comment_depth;
      }
    }
    e.emit_char(static_cast<unsigned char>(c));
    column = c == '\n' ? 1 : column + 1;
    run_start = column;
  }
}

}  // namespace blankfold
