// Clang's raw lexer (Lexer::LexFromRawLexer, full tokens, C++ with GNU
// extensions) over the same text as tidy_bench, in MB/s, for its rows to be
// read against: what a compiler's own tokenizer costs on these bytes.
#include <benchmark/benchmark.h>
#include <clang/Basic/LangOptions.h>
#include <clang/Basic/SourceLocation.h>
#include <clang/Lex/Lexer.h>
#include <clang/Lex/Token.h>

#include <string>

#include "bench_text.h"

namespace {

void clang_raw_lexer(benchmark::State& state) {
  const std::string& text = bench::header_text();  // ends in a NUL, as the lexer needs
  clang::LangOptions options;
  options.CPlusPlus = options.CPlusPlus11 = options.CPlusPlus14 = options.CPlusPlus17 = true;
  options.CPlusPlus20 = options.GNUMode = options.Digraphs = options.LineComment = true;
  std::size_t tokens = 0;
  for (auto _ : state) {
    clang::Lexer lexer(clang::SourceLocation(), options, text.data(), text.data(),
                       text.data() + text.size());
    clang::Token token;
    do {
      lexer.LexFromRawLexer(token);
      ++tokens;
    } while (token.isNot(clang::tok::eof));
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(clang_raw_lexer);

}  // namespace
