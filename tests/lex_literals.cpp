// For the comparison with clang's tokenizer (lex_vs_clang.py):
//   lex_literals FILE...       prints "= FILE", then "BEGIN END" (byte offsets)
//                              for each literal the lexer finds in it
//   lex_literals --cases DIR   writes the hard cases of lex_cases.h to DIR
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "blanktidy/languages/lex.h"
#include "lex_cases.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--cases") == 0) {
    int n = 0;
    for (const testing_support::LexCase& c : testing_support::lex_cases()) {
      std::ofstream(std::string(argv[2]) + "/case_" + std::to_string(n++) + ".cpp",
                    std::ios::binary)
          << c.text;
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "lex_literals: %s: cannot open\n", argv[i]);
      return 2;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("= %s\n", argv[i]);
    blanktidy::Lexer lexer(
        [](void*, const blanktidy::Literal& l) {
          std::printf("%llu %llu\n", static_cast<unsigned long long>(l.begin),
                      static_cast<unsigned long long>(l.end));
        },
        nullptr);
    lexer.feed(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  return 0;
}
