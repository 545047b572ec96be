// Buffered byte streams.
//
// The filters read one byte at a time with ByteSource::get() and write with
// ByteSink::put(). Both work on a buffer directly and call the virtual refill
// or drain only when the buffer is empty or full, so a byte costs a compare
// and a load or store. The same classes carry in-memory streams for tests and
// file-descriptor streams for the programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common {

// End of input: a value outside 0..255, so that the byte 255 is ordinary.
inline constexpr int kEof = -1;

class ByteSink;

class ByteSource {
 public:
  // The next byte (0..255), or kEof at end of input.
  int get() { return next_ != end_ ? *next_++ : underflow(); }

  // The unread bytes of the buffer, for callers that work on whole blocks.
  const unsigned char* begin() const { return next_; }
  const unsigned char* end() const { return end_; }
  void consume(std::size_t n) { next_ += n; }
  // Makes at least one byte available; false at end of input.
  bool fill() { return next_ != end_ || refill(); }

 protected:
  ByteSource() = default;
  ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  // Called with the buffer empty: sets next_/end_ to a non-empty window and
  // returns true, or returns false at end of input (and on every later call).
  virtual bool refill() = 0;

  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;

 private:
  int underflow() { return refill() ? *next_++ : kEof; }
};

class ByteSink {
 public:
  void put(unsigned char c) {
    if (next_ == end_) drain();
    *next_++ = c;
  }
  void write(const unsigned char* data, std::size_t n);
  // Writes n copies of c (runs of blanks are counted, never stored).
  void fill(unsigned char c, std::uint64_t n);
  // For writers that store straight into the buffer: where the next byte
  // goes when at least n bytes are free from there on, else nullptr (then
  // put, write or fill as usual). commit(to) makes [that place, to) output.
  unsigned char* reserve(std::size_t n) {
    return static_cast<std::size_t>(end_ - next_) >= n ? next_ : nullptr;
  }
  void commit(unsigned char* to) { next_ = to; }
  // Hands everything buffered to the destination.
  void flush() {
    if (next_ != base_) drain();
  }

 protected:
  ByteSink() = default;
  ~ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;

  // Hands [base_, next_) to the destination and leaves room in the buffer
  // (next_ == base_ afterwards).
  virtual void drain() = 0;

  unsigned char* base_ = nullptr;
  unsigned char* next_ = nullptr;
  unsigned char* end_ = nullptr;
};

inline void ByteSink::write(const unsigned char* data, std::size_t n) {
  while (n != 0) {
    if (next_ == end_) drain();
    std::size_t room = static_cast<std::size_t>(end_ - next_);
    std::size_t k = n < room ? n : room;
    std::memcpy(next_, data, k);
    next_ += k;
    data += k;
    n -= k;
  }
}

inline void ByteSink::fill(unsigned char c, std::uint64_t n) {
  while (n != 0) {
    if (next_ == end_) drain();
    std::uint64_t room = static_cast<std::uint64_t>(end_ - next_);
    std::size_t k = static_cast<std::size_t>(n < room ? n : room);
    std::memset(next_, c, k);
    next_ += k;
    n -= k;
  }
}

}  // namespace common
