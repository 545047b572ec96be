// The filter cores on in-memory text: the plain loops beside the block-wise
// fast paths, in MB/s of input, on bench::header_text().
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_text.h"
#include "blankfold/compress.h"
#include "common/stream.h"
#include "edgetrim/trim.h"

namespace {

// Serves a string in slices of at most block bytes by pointing next_ and end_ into it, so no input
// is copied. The string must outlive the source, and block must not be 0, or pos_ would never
// advance.
class BufferSource final : public common::ByteSource {
 public:
  BufferSource(const std::string& data, std::size_t block) : data_(data), block_(block) {}

 private:
  bool refill() override {
    if (pos_ == data_.size()) return false;
    // The last slice may be short: 300000 bytes in blocks of 262144 come as 262144, then 37856,
    // and the third call returns false.
    std::size_t n = data_.size() - pos_ < block_ ? data_.size() - pos_ : block_;
    next_ = reinterpret_cast<const unsigned char*>(data_.data()) + pos_;
    end_ = next_ + n;
    pos_ += n;
    return true;
  }
  const std::string& data_;
  std::size_t block_;
  std::size_t pos_ = 0;
};

// Keeps the last buffer-full only.
class DiscardSink final : public common::ByteSink {
 public:
  DiscardSink() : buffer_(256 * 1024) {
    base_ = next_ = buffer_.data();
    end_ = base_ + buffer_.size();
  }

 private:
  void drain() override {
    // Makes the stored bytes count as used, so that the compiler cannot drop the writes being
    // measured.
    benchmark::DoNotOptimize(base_[0]);
    next_ = base_;
  }
  // Must keep its size after construction, since base_, next_ and end_ point into it.
  std::vector<unsigned char> buffer_;
};

const std::string& text() {
  return bench::header_text();
}

constexpr std::size_t kBlock = 256 * 1024;

// Fold stops at the first TAB, so counting text().size() bytes per pass holds only because
// header_text() has its TABs expanded.
template <auto Fold>
void compress(benchmark::State& state) {
  blankfold::TabStops stops;
  blankfold::set_tab_interval(stops, 8);
  for (auto _ : state) {
    BufferSource in(text(), kBlock);
    DiscardSink out;
    benchmark::DoNotOptimize(Fold(stops, in, out));
    out.flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

template <auto Trim>
void trim(benchmark::State& state) {
  for (auto _ : state) {
    BufferSource in(text(), kBlock);
    DiscardSink out;
    // The benchmark's Arg, 0 or 1, becomes the bool that Trim takes first.
    Trim(state.range(0) != 0, in, out);
    out.flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

BENCHMARK(compress<blankfold::compress_blanks>)->Name("compress_blanks");
BENCHMARK(compress<blankfold::compress_blanks_fast>)->Name("compress_blanks_fast");
BENCHMARK(trim<edgetrim::trim_blanks>)->Name("trim_blanks")->Arg(0)->Arg(1);
BENCHMARK(trim<edgetrim::trim_blanks_fast>)->Name("trim_blanks_fast")->Arg(0)->Arg(1);

}  // namespace
