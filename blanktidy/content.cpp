#include "blanktidy/content.h"

#include "blanktidy/io.h"
#include "blanktidy/rules.h"

namespace blanktidy {

std::string fault_message(const LiteralFault& fault) {
  return "line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column) +
         ": a literal would change (a fault of blanktidy); left alone";
}

Engine choose_engine(const std::optional<Rules>& rules, std::string_view start, bool whole,
                     bool can_reread, const std::function<bool()>& lexer_needed) {
  if (!rules || is_binary(start)) return {};
  Engine engine{Engine::Kind::tidier, *rules};
  if (!can_reread) return engine;
  Rules trim = *rules;
  if (whole && trim.mode == Mode::expand && start.find('\t') == std::string_view::npos) {
    trim.mode = Mode::trim;
  }
  if (plain_trim(trim) && (!lexed(trim.language) || !lexer_needed())) {
    engine = {Engine::Kind::fast_trim, trim};
  }
  return engine;
}

Content::Content(const Engine& engine, Sink& out, FastTrim::Reread reread) : out_(out) {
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
    error = "temporary file: " + describe(e);
    return End::failed;
  }
  if (const LiteralFault* f = tidier_->literal_fault()) {
    fault = *f;
    return End::literal_fault;
  }
  return End::tidied;
}

}  // namespace blanktidy
