// blanktidy's Tidier on in-memory text (bench::header_text(), in pieces of
// 256 KiB), in MB/s of input: trim alone on a file of no known language, and
// trim, fold and expand on C and C++ headers (which lex as both, and fold and
// expand check their own output); as one file and as files of 8 KiB. Fold
// also as C++ alone and as C alone.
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

// The text as files of file_size bytes (all of it as one file when 0), each
// with its own Tidier, fed in pieces of 256 KiB.
void tidy(benchmark::State& state, blanktidy::Mode mode, blanktidy::Language language,
          std::size_t file_size) {
  const std::string_view text = bench::header_text();
  constexpr std::size_t kPiece = 256 * 1024;
  if (file_size == 0) file_size = text.size();
  for (auto _ : state) {
    for (std::size_t begin = 0; begin < text.size(); begin += file_size) {
      std::string_view file = text.substr(begin, file_size);
      blanktidy::Tidier t({mode, {}, false, language});
      DiscardSink out;
      for (std::size_t pos = 0; pos < file.size(); pos += kPiece) {
        t.feed(file.substr(pos, kPiece), out);
      }
      t.finish(out);
      benchmark::DoNotOptimize(t.literal_fault());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

using blanktidy::Language;
using blanktidy::Mode;
BENCHMARK_CAPTURE(tidy, trim_other, Mode::trim, Language::other, 0);
BENCHMARK_CAPTURE(tidy, trim_c, Mode::trim, Language::c_or_cpp, 0);
BENCHMARK_CAPTURE(tidy, fold_c, Mode::fold, Language::c_or_cpp, 0);
// Read as C++ alone (a .cpp file), and as C alone.
BENCHMARK_CAPTURE(tidy, fold_cpp, Mode::fold, Language::cpp, 0);
BENCHMARK_CAPTURE(tidy, fold_c_only, Mode::fold, Language::c, 0);
BENCHMARK_CAPTURE(tidy, expand_c, Mode::expand, Language::c_or_cpp, 0);
// As the headers come: files of about 8 KiB.
BENCHMARK_CAPTURE(tidy, trim_c_8k_files, Mode::trim, Language::c_or_cpp, 8192);
BENCHMARK_CAPTURE(tidy, fold_c_8k_files, Mode::fold, Language::c_or_cpp, 8192);

}  // namespace
