#include "blanktidy/tidy.h"

#include <algorithm>
#include <array>
#include <utility>

namespace blanktidy {

Language language_for(std::string_view file_name) {
  std::string_view base = file_name.substr(file_name.find_last_of('/') + 1);
  std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Language::other;
  std::string_view ext = base.substr(dot + 1);
  static constexpr std::string_view c_family[] = {"c",   "h",   "cc",  "cp",  "cpp", "cxx",
                                                  "c++", "C",   "hh",  "hpp", "hxx", "h++",
                                                  "inl", "ipp", "tpp", "tcc"};
  for (std::string_view e : c_family) {
    if (ext == e) return Language::c_family;
  }
  if (ext == "md" || ext == "markdown") return Language::markdown;
  return Language::other;
}

namespace {

// A held run of blanks and TABs, exactly as it came, as (byte, count) pairs:
// one pair for a run of one kind, one more for each change between blank and
// TAB.
class ExactRun {
 public:
  void add(char c) {
    if (parts_.empty() || parts_.back().first != c) {
      parts_.emplace_back(c, 1);
    } else {
      ++parts_.back().second;
    }
  }
  void clear() { parts_.clear(); }
  const std::vector<std::pair<char, std::uint64_t>>& parts() const { return parts_; }

 private:
  std::vector<std::pair<char, std::uint64_t>> parts_;
};

}  // namespace

struct Tidier::State {
  explicit State(const Rules& r) : rules(r), markdown(r.language == Language::markdown) {}

  Rules rules;
  bool markdown;

  // Output, written to the sink when full and at the end of each call.
  Sink* sink = nullptr;
  std::array<char, 1 << 14> out{};
  std::size_t out_n = 0;

  // The held run of blanks and TABs, and a CR held after it.
  bool in_run = false;
  std::uint64_t trailing_blanks = 0;  // blanks that end the run
  ExactRun run;
  bool cr_held = false;
  bool line_has_text = false;  // a byte other than blank, TAB and CR since the last LF

  void flush() {
    if (out_n != 0) sink->write(out.data(), out_n);
    out_n = 0;
  }
  void put(char c) {
    if (out_n == out.size()) flush();
    out[out_n++] = c;
  }
  void put_n(char c, std::uint64_t n) {
    while (n != 0) {
      if (out_n == out.size()) flush();
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, out.size() - out_n));
      std::fill_n(out.data() + out_n, k, c);
      out_n += k;
      n -= k;
    }
  }

  void emit_run() {
    for (const auto& [c, n] : run.parts()) put_n(c, n);
    drop_run();
  }
  void drop_run() {
    run.clear();
    in_run = false;
    trailing_blanks = 0;
  }
  // The run ends at a line end: it goes, but a Markdown hard line break keeps
  // two blanks.
  void end_run_at_line_end() {
    if (markdown && line_has_text && trailing_blanks >= 2) put_n(' ', 2);
    drop_run();
  }

  void step(unsigned char c) {
    if (rules.strip_bit7) c &= 0x7F;
    if (cr_held) {
      cr_held = false;
      if (c == '\n') {
        end_run_at_line_end();
        put('\r');
        put('\n');
        line_has_text = false;
        return;
      }
      emit_run();
      put('\r');
      line_has_text = true;
    }
    switch (c) {
      case ' ':
      case '\t':
        in_run = true;
        run.add(static_cast<char>(c));
        trailing_blanks = c == ' ' ? trailing_blanks + 1 : 0;
        return;
      case '\r':
        if (in_run) {
          cr_held = true;
          return;
        }
        break;
      case '\n':
        end_run_at_line_end();
        put('\n');
        line_has_text = false;
        return;
      default:
        break;
    }
    if (in_run) emit_run();
    put(static_cast<char>(c));
    if (c != '\r') line_has_text = true;
  }

  void finish() {
    if (cr_held) {
      cr_held = false;
      emit_run();
      put('\r');
    }
    drop_run();
    flush();
  }
};

Tidier::Tidier(const Rules& rules) : state_(std::make_unique<State>(rules)) {}
Tidier::~Tidier() = default;

void Tidier::feed(std::string_view piece, Sink& out) {
  State& s = *state_;
  s.sink = &out;
  for (char c : piece) s.step(static_cast<unsigned char>(c));
  s.flush();
}

void Tidier::finish(Sink& out) {
  state_->sink = &out;
  state_->finish();
}

const LiteralFault* Tidier::literal_fault() const {
  return nullptr;
}

}  // namespace blanktidy
