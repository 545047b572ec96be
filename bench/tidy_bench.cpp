// blanktidy's Tidier on in-memory text (bench::header_text(), in pieces of
// 256 KiB), in MB/s of input: trim alone on a file of no known language, and
// trim, fold and expand on C and C++ headers (which lex as both, and fold and
// expand check their own output); as one file and as files of 8 KiB. Fold
// also as C++ alone and as C alone. Beside them the rules for line ends and
// the end of the file (--final-newline with --line-ends=lf or crlf), and
// FastTrim with and without them, which blanktidy uses for files that need
// no lexing.
#include <benchmark/benchmark.h>

#include <string_view>

#include "bench_text.h"
#include "blanktidy/fast_trim.h"
#include "blanktidy/tidy.h"

namespace {

class DiscardSink final : public blanktidy::Sink {
 public:
  void write(const char* data, std::size_t n) override {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(n);
  }
};

constexpr std::size_t kPiece = 256 * 1024;

// The text as files of file_size bytes (all of it as one file when 0), each
// with its own Tidier, fed in pieces of 256 KiB.
void tidy(benchmark::State& state, blanktidy::Rules rules, std::size_t file_size,
          blanktidy::Lexing lexing = blanktidy::Lexing::skip_ahead) {
  const std::string_view text = bench::header_text();
  if (file_size == 0) file_size = text.size();
  for (auto _ : state) {
    for (std::size_t begin = 0; begin < text.size(); begin += file_size) {
      std::string_view file = text.substr(begin, file_size);
      blanktidy::Tidier t(rules, lexing);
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

void fast_trim(benchmark::State& state, blanktidy::Rules rules) {
  const std::string_view text = bench::header_text();
  for (auto _ : state) {
    blanktidy::FastTrim fast(rules, [&](std::uint64_t at, std::uint64_t n, blanktidy::Sink& sink) {
      sink.write(text.data() + at, n);
    });
    DiscardSink out;
    for (std::size_t pos = 0; pos < text.size(); pos += kPiece) {
      fast.feed(text.substr(pos, kPiece), out);
    }
    fast.finish(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

using blanktidy::FinalNewline;
using blanktidy::Language;
using blanktidy::LineEnds;
using blanktidy::Mode;
using blanktidy::Rules;

Rules rules(Mode mode, Language language, LineEnds line_ends = LineEnds::keep) {
  Rules r{mode, {}, false, language};
  if (line_ends != LineEnds::keep) r.final_newline = FinalNewline::exact;
  r.line_ends = line_ends;
  return r;
}

Rules indentation(Mode mode) {
  Rules r = rules(mode, Language::c_or_cpp);
  r.indent_only = true;
  return r;
}

BENCHMARK_CAPTURE(fast_trim, trim_other, rules(Mode::trim, Language::other));
BENCHMARK_CAPTURE(fast_trim, trim_other_ends_lf, rules(Mode::trim, Language::other, LineEnds::lf));
BENCHMARK_CAPTURE(fast_trim, trim_other_ends_crlf,
                  rules(Mode::trim, Language::other, LineEnds::crlf));
BENCHMARK_CAPTURE(tidy, trim_other, rules(Mode::trim, Language::other), 0);
BENCHMARK_CAPTURE(tidy, trim_other_ends_lf, rules(Mode::trim, Language::other, LineEnds::lf), 0);
BENCHMARK_CAPTURE(tidy, trim_other_ends_crlf, rules(Mode::trim, Language::other, LineEnds::crlf),
                  0);
// The same text read as Markdown (paragraphs, indented code, lists).
BENCHMARK_CAPTURE(tidy, trim_markdown, rules(Mode::trim, Language::markdown), 0);
BENCHMARK_CAPTURE(tidy, trim_c, rules(Mode::trim, Language::c_or_cpp), 0);
BENCHMARK_CAPTURE(tidy, trim_c_ends_lf, rules(Mode::trim, Language::c_or_cpp, LineEnds::lf), 0);
BENCHMARK_CAPTURE(tidy, fold_c, rules(Mode::fold, Language::c_or_cpp), 0);
BENCHMARK_CAPTURE(tidy, fold_c_ends_lf, rules(Mode::fold, Language::c_or_cpp, LineEnds::lf), 0);
BENCHMARK_CAPTURE(tidy, trim_c_ends_crlf, rules(Mode::trim, Language::c_or_cpp, LineEnds::crlf), 0);
// Read as C++ alone (a .cpp file), and as C alone.
BENCHMARK_CAPTURE(tidy, fold_cpp, rules(Mode::fold, Language::cpp), 0);
BENCHMARK_CAPTURE(tidy, fold_c_only, rules(Mode::fold, Language::c), 0);
BENCHMARK_CAPTURE(tidy, expand_c, rules(Mode::expand, Language::c_or_cpp), 0);
// The indentation alone (as an .editorconfig's indent_style asks).
BENCHMARK_CAPTURE(tidy, fold_c_indent, indentation(Mode::fold), 0);
BENCHMARK_CAPTURE(tidy, expand_c_indent, indentation(Mode::expand), 0);
// As the headers come: files of about 8 KiB.
BENCHMARK_CAPTURE(tidy, trim_c_8k_files, rules(Mode::trim, Language::c_or_cpp), 8192);
BENCHMARK_CAPTURE(tidy, fold_c_8k_files, rules(Mode::fold, Language::c_or_cpp), 8192);
// With the plain lexer, which steps every byte (as before the skip-ahead path).
BENCHMARK_CAPTURE(tidy, trim_c_plain_lexer, rules(Mode::trim, Language::c_or_cpp), 0,
                  blanktidy::Lexing::bytes);
BENCHMARK_CAPTURE(tidy, fold_c_plain_lexer, rules(Mode::fold, Language::c_or_cpp), 0,
                  blanktidy::Lexing::bytes);

}  // namespace
