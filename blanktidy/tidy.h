// The text rules of blanktidy, on a stream of bytes.
//
// A Tidier takes a file's bytes in pieces of any size and writes the tidied
// bytes to a sink. It holds no more than a bounded amount of the text: runs
// of whitespace are held as counts, so memory does not grow with the size of
// a file or the length of a line.
//
// Every file is trimmed: blanks and TABs before each line end (LF, or CR LF
// whose CR stays) and at the end of the file are removed. Markdown keeps a
// hard line break (two blanks). For C and C++ sources, Mode::fold and
// Mode::expand then refold the whitespace outside literals; literals
// (strings, characters, raw strings, header names, pp-numbers with digit
// separators) are copied byte for byte, and the Tidier checks that the
// literals of its own output, lexed again, are those of its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace blanktidy {

enum class Mode { trim, fold, expand };

// How a file's name chooses its rules.
enum class Language { c_family, markdown, other };
Language language_for(std::string_view file_name);

// Tab stops: every `interval` columns (stops at 1 + interval, 1 + 2 * interval,
// ..., without end), or, when `columns` is not empty, exactly those columns
// (counted from 1, ascending, no stop past the last).
struct Stops {
  std::uint64_t interval = 8;
  std::vector<std::uint64_t> columns;
};

struct Rules {
  Mode mode = Mode::trim;
  Stops stops;
  bool strip_bit7 = false;
  Language language = Language::other;
};

class Sink {
 public:
  virtual void write(const char* data, std::size_t n) = 0;

 protected:
  ~Sink() = default;
};

// Where the literals of the output first differ from those of the input.
struct LiteralFault {
  std::uint64_t line = 0;    // from 1, in the input
  std::uint64_t column = 0;  // from 1, in bytes
};

class Tidier {
 public:
  explicit Tidier(const Rules& rules);
  ~Tidier();
  Tidier(const Tidier&) = delete;
  Tidier& operator=(const Tidier&) = delete;

  // Takes the next piece of the file; writes what is settled to out.
  void feed(std::string_view piece, Sink& out);
  // At the end of the file: writes what is still held.
  void finish(Sink& out);
  // After finish(): set when the literals of the output are not those of the
  // input (a fault of this program); the caller then leaves the file alone.
  const LiteralFault* literal_fault() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace blanktidy
