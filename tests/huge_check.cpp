// Streams pseudo-random text of any length through a built program and checks
// its output against the plain loop, without storing either: the same text
// is generated twice, once into the program's standard input and once into
// the plain loop in-process, and the two outputs are compared by length and
// a streaming hash. Also checks that the program's peak resident memory does
// not grow with the input.
//
//   huge_check blankfold|edgetrim PROGRAM text|line|blanks SIZE [ARG...]
//
// text: lines of words, blank runs, quotes, backslashes, slashes, asterisks
// and 8-bit bytes (TABs and carriage returns too for edgetrim); line: the
// same without line feeds, one line of SIZE columns; blanks: SIZE - 1 blanks
// and a letter. SIZE is a byte count with an optional K, M or G (binary).
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "blankfold/compress.h"
#include "blankfold/tab_stops.h"
#include "edgetrim/trim.h"

namespace {

enum class Kind { text, line, blanks };

// The generated input, produced a block at a time.
class TextSource final : public common::ByteSource {
 public:
  TextSource(Kind kind, std::uint64_t size, bool with_tabs)
      : kind_(kind), left_(size), with_tabs_(with_tabs), buffer_(1 << 16) {}

 private:
  bool refill() override {
    if (left_ == 0) return false;
    std::size_t n = 0;
    std::size_t room = buffer_.size() - 24;  // the longest token is 16 bytes
    while (n < room && n < left_) n += token(buffer_.data() + n);
    if (n > left_) n = static_cast<std::size_t>(left_);
    if (kind_ == Kind::blanks && n == left_) buffer_[n - 1] = 'x';
    left_ -= n;
    next_ = buffer_.data();
    end_ = next_ + n;
    return true;
  }

  std::uint64_t random() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

  // Writes one token at p; returns its length (1 to 16).
  std::size_t token(unsigned char* p) {
    if (kind_ == Kind::blanks) {
      std::memset(p, ' ', 16);
      return 16;
    }
    std::uint64_t r = random();
    std::size_t len = ((r >> 4) & 15) + 1;
    switch (r & 15) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        std::memset(p, ' ', len);
        return len;
      case 5:
        if (kind_ == Kind::text) {
          *p = '\n';
          return 1;
        }
        [[fallthrough]];
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
        len = len / 2 + 1;
        for (std::size_t i = 0; i < len; ++i)
          p[i] = static_cast<unsigned char>('a' + (r >> (8 + 2 * i)) % 26);
        return len;
      case 12:
        *p = "\"\\/*"[(r >> 8) & 3];
        return 1;
      case 13:
        *p = "\xa0\x8a\xc1\xff"[(r >> 8) & 3];
        return 1;
      case 14:
        *p = with_tabs_ ? "\t\r"[(r >> 8) & 1] : ';';
        return 1;
      default:
        *p = static_cast<unsigned char>("(){}=,.0123456789"[(r >> 8) % 17]);
        return 1;
    }
  }

  Kind kind_;
  std::uint64_t left_;
  bool with_tabs_;
  std::vector<unsigned char> buffer_;
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// A hash of a byte stream that does not depend on how the stream is cut.
class StreamHash {
 public:
  void update(const unsigned char* p, std::size_t n) {
    length_ += n;
    for (; n != 0 && carry_len_ != 0; --n) add_byte(*p++);
    for (; n >= 8; n -= 8, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      mix(w);
    }
    for (; n != 0; --n) add_byte(*p++);
  }
  std::uint64_t value() const {
    std::uint64_t h = h_;
    h ^= carry_ + (static_cast<std::uint64_t>(carry_len_) << 56);
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ length_;
  }
  std::uint64_t length() const { return length_; }

 private:
  void add_byte(unsigned char c) {
    carry_ |= static_cast<std::uint64_t>(c) << (8 * carry_len_);
    if (++carry_len_ == 8) {
      mix(carry_);
      carry_ = 0;
      carry_len_ = 0;
    }
  }
  void mix(std::uint64_t w) {
    h_ = (h_ ^ w) * 0x100000001B3ULL;
    h_ ^= h_ >> 29;
  }

  std::uint64_t h_ = 0xCBF29CE484222325ULL;
  std::uint64_t carry_ = 0;
  unsigned carry_len_ = 0;
  std::uint64_t length_ = 0;
};

class HashSink final : public common::ByteSink {
 public:
  HashSink() : buffer_(1 << 16) {
    base_ = next_ = buffer_.data();
    end_ = base_ + buffer_.size();
  }
  StreamHash& hash() {
    flush();
    return hash_;
  }

 private:
  void drain() override {
    hash_.update(base_, static_cast<std::size_t>(next_ - base_));
    next_ = base_;
  }
  std::vector<unsigned char> buffer_;
  StreamHash hash_;
};

struct Config {
  bool blankfold = true;
  std::string program;
  Kind kind = Kind::text;
  std::uint64_t size = 0;
  std::vector<std::string> args;
};

struct Outcome {
  StreamHash hash;
  int status = -1;
  long peak_rss_kib = 0;
  double seconds = 0;
};

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

// Runs the program over size bytes of the generated text.
Outcome run_program(const Config& c, std::uint64_t size) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) die("pipe");
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(c.program.c_str())};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::thread feeder([&] {
    TextSource text(c.kind, size, !c.blankfold);
    while (text.fill()) {
      const unsigned char* p = text.begin();
      std::size_t n = static_cast<std::size_t>(text.end() - p);
      ssize_t k = write(in[1], p, n);
      if (k <= 0) break;  // the program went away; its status tells
      text.consume(static_cast<std::size_t>(k));
    }
    close(in[1]);
  });
  Outcome o;
  std::vector<unsigned char> buf(1 << 16);
  for (ssize_t k; (k = read(out[0], buf.data(), buf.size())) != 0;) {
    if (k < 0) die("read");
    o.hash.update(buf.data(), static_cast<std::size_t>(k));
  }
  close(out[0]);
  feeder.join();
  int ws = 0;
  rusage ru{};
  if (wait4(pid, &ws, 0, &ru) != pid) die("wait4");
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  o.peak_rss_kib = ru.ru_maxrss;
  return o;
}

// What the plain loop makes of the same text.
Outcome run_plain(const Config& c) {
  auto start = std::chrono::steady_clock::now();
  TextSource text(c.kind, c.size, !c.blankfold);
  HashSink sink;
  std::vector<const char*> words;
  for (const std::string& a : c.args) words.push_back(a.c_str());
  Outcome o;
  if (c.blankfold) {
    blankfold::TabStops stops;
    if (!blankfold::setup_tab_stops(words, stops)) die("blankfold arguments");
    o.status = blankfold::compress_blanks(stops, text, sink) == blankfold::CompressEnd::end_of_input
                   ? 0
                   : 1;
  } else {
    bool strip_bit7 = false;
    if (edgetrim::check_option(words, strip_bit7) != edgetrim::OptionCheck::ok)
      die("edgetrim arguments");
    edgetrim::trim_blanks(strip_bit7, text, sink);
    o.status = 0;
  }
  o.hash = sink.hash();
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

std::uint64_t parse_size(const char* s) {
  char* end = nullptr;
  std::uint64_t n = std::strtoull(s, &end, 10);
  switch (*end) {
    case 'K':
      return n << 10;
    case 'M':
      return n << 20;
    case 'G':
      return n << 30;
    case '\0':
      return n;
    default:
      die("size");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: huge_check blankfold|edgetrim PROGRAM text|line|blanks SIZE [ARG...]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  Config c;
  c.blankfold = std::string_view(argv[1]) == "blankfold";
  c.program = argv[2];
  std::string_view kind = argv[3];
  c.kind = kind == "line" ? Kind::line : kind == "blanks" ? Kind::blanks : Kind::text;
  c.size = parse_size(argv[4]);
  c.args.assign(argv + 5, argv + argc);

  // The same program over a small input first: the huge run must need no
  // more memory than that, give or take a little.
  Outcome small = run_program(c, 1 << 20);
  Outcome plain;
  std::thread oracle([&] { plain = run_plain(c); });
  Outcome got = run_program(c, c.size);
  oracle.join();

  const double mib = 1 << 20;
  std::printf("%s %s %s: %llu bytes in, %llu bytes out in %.1f s (%.0f MiB/s), status %d\n",
              argv[1], argv[3], argv[4], static_cast<unsigned long long>(c.size),
              static_cast<unsigned long long>(got.hash.length()), got.seconds,
              static_cast<double>(c.size) / mib / got.seconds, got.status);
  std::printf("plain loop in-process: %llu bytes out in %.1f s (%.0f MiB/s)\n",
              static_cast<unsigned long long>(plain.hash.length()), plain.seconds,
              static_cast<double>(c.size) / mib / plain.seconds);
  std::printf("peak resident memory: %ld KiB (1 MiB input: %ld KiB)\n", got.peak_rss_kib,
              small.peak_rss_kib);

  bool ok = true;
  if (got.status != plain.status) {
    std::printf("FAIL: status %d, the plain loop ends with %d\n", got.status, plain.status);
    ok = false;
  }
  if (got.hash.length() != plain.hash.length() || got.hash.value() != plain.hash.value()) {
    std::printf("FAIL: the output differs from the plain loop's\n");
    ok = false;
  }
  if (c.kind == Kind::blanks && !c.blankfold && got.hash.length() != c.size) {
    std::printf("FAIL: a run of blanks followed by a letter was not written in full\n");
    ok = false;
  }
  constexpr long kSlackKib = 1024, kLimitKib = 8192;
  if (got.peak_rss_kib > small.peak_rss_kib + kSlackKib || got.peak_rss_kib > kLimitKib) {
    std::printf("FAIL: peak resident memory grew with the input\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
