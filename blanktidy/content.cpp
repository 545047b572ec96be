#include "blanktidy/content.h"

#include <cstdio>

#include "blanktidy/io.h"
#include "blanktidy/rules.h"

namespace blanktidy {

std::string fault_message(const LiteralFault& fault) {
  return "line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column) +
         ": a literal would change (a fault of blanktidy); left alone";
}

namespace {

// Whether a fold or expand of the indentation alone leaves every line of
// text as it is: an expand where no line's indentation holds a TAB, a fold
// (by a stop every two columns or more) where each is TABs and then blanks
// that reach no stop. A line that begins inside a literal counts as any
// other, which can only send a text to the Tidier that needs none.
bool indentation_settled(const Rules& rules, std::string_view text) {
  const bool expand = rules.mode == Mode::expand;
  if (!expand && (!rules.stops.columns.empty() || rules.stops.interval < 2)) return false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t i = at;
    if (!expand) {
      while (i != text.size() && text[i] == '\t') ++i;
    }
    std::size_t blanks = i;
    while (i != text.size() && text[i] == ' ') ++i;
    if (i != text.size() && text[i] == '\t') return false;
    if (!expand && i - blanks >= rules.stops.interval) return false;
    std::size_t lf = text.find('\n', i);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return true;
}

}  // namespace

Engine choose_engine(const std::optional<Rules>& rules, std::string_view start, bool whole,
                     bool can_reread, const std::function<bool(Language)>& lexer_needed) {
  if (!rules || is_binary(start)) return {};
  Engine engine{Engine::Kind::tidier, *rules};
  if (engine.rules.language == Language::other) {
    engine.rules.language = language_for_first_line(start);
  }
  if (!can_reread) return engine;
  Rules trim = engine.rules;
  trim.mode = Mode::trim;
  // An expand of a whole content without a TAB is its trim, and so is a fold
  // or expand of the indentation alone that changes no line's. The content
  // is looked through for that only where its trim goes through a FastTrim:
  // a Tidier of the indentation alone costs no more than one that trims.
  if (!plain_trim(trim)) return engine;
  bool as_trim =
      rules->mode == Mode::trim ||
      (whole && rules->mode == Mode::expand && start.find('\t') == std::string_view::npos) ||
      (whole && rules->indent_only && indentation_settled(*rules, start));
  bool scan = lexed(trim.language) || has_reader(trim.language);
  if (as_trim && (!scan || !lexer_needed(trim.language))) {
    engine = {Engine::Kind::fast_trim, trim};
  }
  return engine;
}

Content::Content(const Engine& engine, Sink& out, FastTrim::Reread reread)
    : out_(out), language_(engine.rules.language) {
  if (engine.kind == Engine::Kind::fast_trim) {
    fast_.emplace(engine.rules, std::move(reread));
  } else if (engine.kind == Engine::Kind::tidier) {
    tidier_.emplace(engine.rules);
  }
}

void Content::feed(std::string_view piece) {
  if (fast_) {
    fast_->feed(piece, out_);
  } else if (tidier_) {
    tidier_->feed(piece, out_);
  } else {
    out_.write(piece.data(), piece.size());
  }
}

Content::End Content::finish(std::string& error, LiteralFault& fault) {
  if (fast_) fast_->finish(out_);
  if (!tidier_) return End::tidied;
  tidier_->finish(out_);
  if (int e = tidier_->spill_error()) {
    error = "temporary file in " P_tmpdir ": " + describe(e);  // tmpfile(3)
    return End::failed;
  }
  if (const LiteralFault* f = tidier_->literal_fault()) {
    fault = *f;
    return End::literal_fault;
  }
  return End::tidied;
}

std::string Content::note() const {
  std::uint64_t line = tidier_ ? tidier_->unread_from() : 0;
  if (line == 0) return {};
  return "line " + std::to_string(line) + " on: not read as " +
         std::string(language_name(language_)) + ", its line ends kept";
}

}  // namespace blanktidy
