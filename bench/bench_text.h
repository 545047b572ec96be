// The text the micro-benchmarks run on: the system's C headers with TABs
// expanded (read once at start), or a generated stand-in when there are none.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline const std::string& header_text() {
  static const std::string t = [] {
    std::string s;
    if (FILE* f = popen("find /usr/include -name '*.h' -type f 2>/dev/null | sort | head -n 2000 |"
                        " xargs cat 2>/dev/null | expand | head -c 16000000",
                        "r")) {
      char buf[65536];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) != 0;) s.append(buf, n);
      pclose(f);
    }
    while (s.size() < 1000000) s += "    int x = 1;        /* a \"comment\" */\n  f(\"a   b\");\n";
    return s;
  }();
  return t;
}

}  // namespace bench
