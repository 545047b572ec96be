// .editorconfig lookups over a generated tree of 100,000 file paths in 1,110
// directories (10 x 10 x 10 leaves of 100 files each), with .editorconfig
// files in 100 of the directories (root = true at the top, nested, glob
// sections) and without any: blanktidy's resolver with a new cache for each
// pass over the tree, on one thread and on all CPUs, and the EditorConfig C
// library per call, for comparison.
#include <benchmark/benchmark.h>
#include <editorconfig/editorconfig.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "blanktidy/editorconfig.h"

namespace {

namespace fs = std::filesystem;

class Tree {
 public:
  explicit Tree(bool configs) {
    std::string tmpl = (fs::temp_directory_path() / "editorconfig_bench.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root_ = fs::canonical(tmpl).string();
    int written = 0;
    auto config = [&](const std::string& dir, const std::string& text) {
      if (!configs) return;
      std::ofstream out(dir + "/.editorconfig");
      out << text;
      out.close();
      if (!out) std::abort();
      ++written;
    };
    config(root_,
           "root = true\n\n[*]\ntrim_trailing_whitespace = true\ninsert_final_newline = true\n"
           "end_of_line = lf\n\n[*.{c,h}]\nindent_style = space\nindent_size = 4\n\n"
           "[Makefile]\nindent_style = tab\n\n[**/docs/**.md]\ntrim_trailing_whitespace = false\n");
    for (int a = 0; a < 10; ++a) {
      const std::string da = root_ + "/d" + std::to_string(a);
      fs::create_directory(da);
      config(da, "# level 1\n[*.c]\ntab_width = 8\n[t{1..50}.txt]\nend_of_line = crlf\n");
      for (int b = 0; b < 10; ++b) {
        const std::string db = da + "/e" + std::to_string(b);
        fs::create_directory(db);
        if (a * 10 + b < 89) {
          config(db,
                 "[*.[ch]]\nindent_size = 2\n[{x,y}*.md]\nindent_style = tab\n[sub/*]\n"
                 "end_of_line = cr\n");
        }
        for (int c = 0; c < 10; ++c) {
          const std::string dc = db + "/f" + std::to_string(c);
          fs::create_directory(dc);
          for (int f = 0; f < 100; ++f) {
            static const char* const kinds[] = {".c", ".h", ".md", ".txt", ""};
            std::string path = dc;
            path += f % 25 == 0 ? "/Makefile" : "/t";
            if (f % 25 != 0) path += std::to_string(f);
            path += kinds[f % 5];
            paths_.push_back(std::move(path));
          }
        }
      }
    }
    if (configs && written != 100) std::abort();
  }
  ~Tree() { fs::remove_all(root_); }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::string root_;
  std::vector<std::string> paths_;
};

const Tree& tree(bool configs) {
  static const Tree with(true), without(false);
  return configs ? with : without;
}

// Passes over the tree on `threads` threads (0: all CPUs), with a new
// resolver for each pass (cold: each directory's file is read once in it),
// or with one resolver that a first untimed pass filled (warm).
void resolver(benchmark::State& state, bool configs, unsigned threads, bool warm) {
  const std::vector<std::string>& paths = tree(configs).paths();
  if (threads == 0) {
    cpu_set_t set;
    threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }
  state.counters["threads"] = threads;
  auto pass = [&](blanktidy::EditorConfig& ec) {
    auto part = [&](unsigned t) {
      for (std::size_t i = t; i < paths.size(); i += threads) {
        benchmark::DoNotOptimize(ec.lookup(paths[i]));
      }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(part, t);
    part(0);
    for (std::thread& w : workers) w.join();
  };
  blanktidy::EditorConfig filled;
  if (warm) pass(filled);
  for (auto _ : state) {
    if (warm) {
      pass(filled);
    } else {
      blanktidy::EditorConfig ec;
      pass(ec);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}

// The library, one file per call (it reads every .editorconfig above it).
void library(benchmark::State& state, bool configs) {
  const std::vector<std::string>& paths = tree(configs).paths();
  std::size_t i = 0;
  for (auto _ : state) {
    editorconfig_handle h = editorconfig_handle_init();
    benchmark::DoNotOptimize(editorconfig_parse(paths[i].c_str(), h));
    editorconfig_handle_destroy(h);
    i = (i + 7919) % paths.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

const int registered = [] {
  for (const bool warm : {false, true}) {
    for (const unsigned threads : {1u, 0u}) {
      for (const bool configs : {true, false}) {
        const std::string name = std::string("resolver/") + (warm ? "warm" : "cold") +
                                 (threads == 1 ? "_1_thread" : "_all_cpus") +
                                 (configs ? "_with" : "_without") + "_configs";
        benchmark::RegisterBenchmark(name.c_str(), resolver, configs, threads, warm)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      }
    }
  }
  return 0;
}();
BENCHMARK_CAPTURE(library, with_configs, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(library, without_configs, false)->Unit(benchmark::kMicrosecond);

}  // namespace
