// blanktidy's Tidier on in-memory text (bench::header_text(), in pieces of
// 256 KiB), in MB/s of input: trim alone on a file of no known language, and
// trim, fold and expand on a C source (which lex, and fold and expand check
// their own output).
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench_text.h"
#include "blanktidy/tidy.h"

namespace {

class DiscardSink final : public blanktidy::Sink {
 public:
  void write(const char* data, std::size_t n) override {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(n);
  }
};

void tidy(benchmark::State& state, blanktidy::Mode mode, blanktidy::Language language) {
  const std::string& text = bench::header_text();
  constexpr std::size_t kPiece = 256 * 1024;
  for (auto _ : state) {
    blanktidy::Tidier t({mode, {}, false, language});
    DiscardSink out;
    for (std::size_t pos = 0; pos < text.size(); pos += kPiece) {
      t.feed(std::string_view(text).substr(pos, kPiece), out);
    }
    t.finish(out);
    benchmark::DoNotOptimize(t.literal_fault());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

using blanktidy::Language;
using blanktidy::Mode;
BENCHMARK_CAPTURE(tidy, trim_other, Mode::trim, Language::other);
BENCHMARK_CAPTURE(tidy, trim_c, Mode::trim, Language::c_family);
BENCHMARK_CAPTURE(tidy, fold_c, Mode::fold, Language::c_family);
BENCHMARK_CAPTURE(tidy, expand_c, Mode::expand, Language::c_family);

}  // namespace
