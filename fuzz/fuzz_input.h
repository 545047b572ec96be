// Reading a fuzzer's bytes as a small header followed by the text to filter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// A finding: abort, so that the fuzzer keeps the input.
inline void check(bool ok) {
  if (!ok) std::abort();
}

// The words as the argument vector a program would see.
inline std::vector<const char*> c_strings(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  return argv;
}

// Takes bytes from the front; past the end every byte reads as 0, so any
// input is a valid header.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() {
    std::uint16_t lo = byte();
    return static_cast<std::uint16_t>(lo | byte() << 8);
  }
  // A word of up to 255 bytes, its length in the first byte. Words are C
  // strings on a command line, so a NUL ends them early.
  std::string word() {
    std::size_t n = byte();
    std::string w;
    for (; n != 0 && pos_ < size_; --n) w.push_back(static_cast<char>(data_[pos_++]));
    return std::string(w.c_str());
  }
  std::string_view rest() const {
    return pos_ < size_
               ? std::string_view(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_)
               : std::string_view();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Chunking of the text: the size of the output buffer (1 to 16 bytes) and up
// to 15 cut points where the input is handed out in a new piece, so that
// every state of a filter crosses a buffer boundary.
struct Chunking {
  std::size_t sink_size = 1;
  std::vector<std::uint16_t> raw_cuts;

  static Chunking read(Reader& r) {
    Chunking c;
    std::uint8_t b = r.byte();
    c.sink_size = (b & 15) + 1u;
    for (int n = b >> 4; n != 0; --n) c.raw_cuts.push_back(r.u16());
    return c;
  }
  // The cut offsets inside a text of the given length.
  std::vector<std::size_t> cuts(std::size_t length) const {
    std::vector<std::size_t> out;
    for (std::uint16_t raw : raw_cuts) out.push_back(raw % (length + 1));
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace fuzzing
