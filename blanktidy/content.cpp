#include "blanktidy/content.h"

#include "blanktidy/io.h"
#include "blanktidy/rules.h"

namespace blanktidy {

bool is_binary(std::string_view start) {
  // A byte order mark of UTF-16 or UTF-32 (FF FE, FE FF, FF FE 00 00,
  // 00 00 FE FF): its text need hold no NUL, but a blank and a line feed
  // are two or four bytes there, which byte rules would break. The UTF-8
  // mark (EF BB BF) starts a text like any other.
  if (start.starts_with("\xff\xfe") || start.starts_with("\xfe\xff")) return true;
  return start.substr(0, kBinaryProbe).find('\0') != std::string_view::npos;
}

std::string fault_message(const LiteralFault& fault) {
  return "line " + std::to_string(fault.line) + ", column " + std::to_string(fault.column) +
         ": a literal would change (a fault of blanktidy); left alone";
}

Content::Content(std::optional<Rules> rules, Sink& out, FastTrim::Reread reread)
    : rules_(std::move(rules)), out_(out), reread_(std::move(reread)) {}

void Content::feed(std::string_view piece, bool last) {
  if (decided_) return pass(piece);
  if (start_.empty() && (piece.size() >= kBinaryProbe || last)) {
    decide(piece);
    return pass(piece);
  }
  start_.append(piece);
  if (start_.size() >= kBinaryProbe || last) {
    decide(start_);
    pass(start_);
    start_.clear();
  }
}

void Content::decide(std::string_view start) {
  decided_ = true;
  binary_ = is_binary(start);
  if (!rules_ || binary_) return;
  if (reread_ && plain_trim(*rules_)) {
    fast_.emplace(*rules_, std::move(reread_));
  } else {
    tidier_.emplace(*rules_);
  }
}

void pass_piece(std::optional<FastTrim>& fast, std::optional<Tidier>& tidier,
                std::string_view piece, Sink& out) {
  if (fast) {
    fast->feed(piece, out);
  } else if (tidier) {
    tidier->feed(piece, out);
  } else {
    out.write(piece.data(), piece.size());
  }
}

void Content::pass(std::string_view piece) {
  pass_piece(fast_, tidier_, piece, out_);
}

Content::End Content::finish(std::string& error, LiteralFault& fault) {
  if (!decided_) feed({}, true);
  if (binary_) return End::binary;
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
