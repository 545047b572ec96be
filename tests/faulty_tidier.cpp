// A Tidier that drops every blank and finds a literal fault at the first '@'
// of its input, for a blanktidy that shows how the program handles a fault of
// its text rules.
#include <string>

#include "blanktidy/tidy.h"

namespace blanktidy {

struct Tidier::State {
  LiteralFault at;  // line 0: no '@' yet
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

Tidier::Tidier(const Rules&, Lexing) : state_(std::make_unique<State>()) {}
Tidier::~Tidier() = default;

void Tidier::feed(std::string_view piece, Sink& out) {
  for (char c : piece) {
    if (c == '@' && state_->at.line == 0) state_->at = {state_->line, state_->column};
    state_->column = c == '\n' ? 1 : state_->column + 1;
    state_->line += c == '\n';
    if (c != ' ') out.write(&c, 1);
  }
}

void Tidier::finish(Sink&) {}

const LiteralFault* Tidier::literal_fault() const {
  return state_->at.line != 0 ? &state_->at : nullptr;
}

int Tidier::spill_error() const {
  return 0;
}

std::uint64_t Tidier::unread_from() const {
  return 0;
}

std::size_t Tidier::held_memory() const {
  return 0;
}

}  // namespace blanktidy
