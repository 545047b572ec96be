#include "blanktidy/git_filter.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "blanktidy/content.h"
#include "blanktidy/fast_trim.h"
#include "blanktidy/files.h"
#include "blanktidy/rules.h"

namespace blanktidy {
namespace {

// An answer being built: in memory up to a limit, beyond it in a temporary
// file that no name refers to.
class Spool final : public Sink {
 public:
  explicit Spool(std::size_t limit) : limit_(limit) {}
  ~Spool() { reset(); }
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void write(const char* data, std::size_t n) override {
    if (!error_.empty()) return;
    size_ += n;
    if (fd_ < 0 && memory_.size() + n <= limit_) {
      memory_.append(data, n);
      return;
    }
    if (fd_ < 0) {
      fd_ = open_spool(error_);
      if (fd_ < 0) return;
    }
    if (!memory_.empty() && !write_all(fd_, memory_.data(), memory_.size())) {
      error_ = "temporary file: " + describe(errno);
      return;
    }
    memory_.clear();
    if (!write_all(fd_, data, n)) error_ = "temporary file: " + describe(errno);
  }

  const std::string& error() const { return error_; }

  // The whole answer as data packets.
  void send(PacketWriter& out) {
    if (fd_ < 0) return out.data(memory_);
    std::unique_ptr<char[]> buffer(new char[kMaxPacketData]);
    for (std::uint64_t at = 0; at < size_;) {
      ssize_t k = pread(fd_, buffer.get(), kMaxPacketData, static_cast<off_t>(at));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0)
        throw ProtocolError("temporary file: " +
                            (k < 0 ? describe(errno) : "shorter than written"));
      out.data({buffer.get(), static_cast<std::size_t>(k)});
      at += static_cast<std::uint64_t>(k);
    }
  }

  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    memory_.clear();
    if (memory_.capacity() > limit_) memory_.shrink_to_fit();
    size_ = 0;
    error_.clear();
  }

 private:
  std::size_t limit_;
  std::string memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string error_;
};

// One blob's content and its answer. The content is held in memory while
// it fits in the limit (or in kBinaryProbe, where that is more); at its end
// the answer is made from it in one go: the bytes themselves when they pass
// unchanged (a binary blob, or no rules), a FastTrim for plain trimming (as
// for a file), the Tidier otherwise. A blob that does not fit goes on
// through the Tidier to the spool piece by piece, so that memory stays
// bounded. The buffer is the process's, kept from blob to blob.
class Blob {
 public:
  Blob(std::optional<Rules> rules, std::string& held, std::size_t limit, Spool& out)
      : rules_(std::move(rules)), held_(held), limit_(std::max(limit, kBinaryProbe)), out_(out) {
    held_.clear();
  }

  void feed(std::string_view piece) {
    if (streaming_) return pass(piece);
    held_.append(piece);
    if (held_.size() > limit_) {
      // Too large to hold: the held bytes, a piece more than the limit at
      // most, tell whether it is binary and go on their way.
      streaming_ = true;
      decide();
      pass(held_);
      held_.clear();
    }
  }

  // Finishes the answer; false with a message when the blob cannot be
  // handled.
  bool finish(std::string& message) {
    if (!streaming_) {
      decide();
      if (!content_) return true;  // the held bytes are the answer
      pass(held_);
    }
    if (content_) {
      LiteralFault fault;
      switch (content_->finish(message, fault)) {
        case Content::End::failed:
          return false;
        case Content::End::literal_fault:
          message = fault_message(fault);
          return false;
        case Content::End::tidied:
          break;
      }
    }
    if (!out_.error().empty()) {
      message = out_.error();
      return false;
    }
    return true;
  }

  // After a successful finish(): the answer as data packets.
  void send(PacketWriter& out) {
    if (!streaming_ && !content_) return out.data(held_);
    out_.send(out);
  }

 private:
  // Chooses what makes the answer, as for a file: a whole blob in memory
  // can be read again for a FastTrim (and looked through first for C and
  // C++); one that did not fit goes through the Tidier.
  void decide() {
    const bool whole = !streaming_;
    Engine engine = choose_engine(rules_, held_, whole, whole, [this](Language language) {
      LexerNeeded scan(language);
      return scan.feed(held_) || scan.finish();
    });
    if (engine.kind == Engine::Kind::as_is) return;
    content_.emplace(engine, out_, [this](std::uint64_t at, std::uint64_t n, Sink& sink) {
      sink.write(held_.data() + at, static_cast<std::size_t>(n));
    });
  }

  void pass(std::string_view piece) {
    if (content_) {
      content_->feed(piece);
    } else {
      out_.write(piece.data(), piece.size());
    }
  }

  std::optional<Rules> rules_;
  std::string& held_;
  std::size_t limit_;
  Spool& out_;
  bool streaming_ = false;
  std::optional<Content> content_;
};

// The next text line of a list, or nothing at its flush packet.
std::optional<std::string_view> list_line(PacketReader& in, const char* list) {
  switch (in.next()) {
    case PacketReader::Kind::data:
      return in.line();
    case PacketReader::Kind::flush:
      return std::nullopt;
    case PacketReader::Kind::end_of_input:
      throw ProtocolError(std::string("input ends inside the ") + list);
    default:
      throw ProtocolError(std::string("unexpected delimiter packet in the ") + list);
  }
}

void handshake(PacketReader& in, PacketWriter& out) {
  std::optional<std::string_view> welcome = list_line(in, "welcome");
  if (welcome != "git-filter-client") {
    throw ProtocolError("expected 'git-filter-client', not '" + std::string(welcome.value_or("")) +
                        "'");
  }
  bool version2 = false;
  while (std::optional<std::string_view> l = list_line(in, "versions"))
    version2 |= *l == "version=2";
  if (!version2) throw ProtocolError("git offers no protocol version 2");
  out.line("git-filter-server");
  out.line("version=2");
  out.flush_packet();
  out.send();
  std::vector<std::string> capabilities;
  while (std::optional<std::string_view> l = list_line(in, "capabilities")) {
    if (*l == "capability=clean" || *l == "capability=smudge") capabilities.emplace_back(*l);
  }
  for (const std::string& c : capabilities) out.line(c);
  out.flush_packet();
  out.send();
}

int serve(const Options& options, int in_fd, int out_fd, std::size_t spill_above) {
  PacketReader in(in_fd);
  PacketWriter out(out_fd);
  Spool spool(spill_above);
  // One for the process: each directory's .editorconfig read once.
  const RuleBook rules(options);
  std::string held;
  try {
    handshake(in, out);
    for (;;) {
      PacketReader::Kind first = in.next();
      if (first == PacketReader::Kind::end_of_input) return 0;
      if (first != PacketReader::Kind::data) throw ProtocolError("expected a command");
      std::string command;
      std::optional<std::string> pathname;
      // Other keys (ref, treeish, blob, can-delay) say nothing to the rules.
      for (std::optional<std::string_view> l = in.line(); l; l = list_line(in, "command")) {
        if (l->starts_with("command=")) command = l->substr(8);
        if (l->starts_with("pathname=")) pathname = l->substr(9);
      }
      if (command != "clean" && command != "smudge") {
        throw ProtocolError("unknown command '" + command + "'");
      }
      if (!pathname) throw ProtocolError("command without a pathname");

      spool.reset();
      // Memory that runs out before the answer starts fails the blob alone:
      // the rest of it is read, and git told so.
      bool in_blob = true, answering = false;
      auto next_packet = [&] {
        PacketReader::Kind k = in.next();
        if (k == PacketReader::Kind::end_of_input) throw ProtocolError("input ends inside a blob");
        if (k != PacketReader::Kind::data && k != PacketReader::Kind::flush)
          throw ProtocolError("unexpected delimiter packet in a blob");
        in_blob = k != PacketReader::Kind::flush;
        return in_blob;
      };
      std::string message;
      try {
        Blob blob(rules.for_blob(command == "clean", *pathname), held, spill_above, spool);
        while (next_packet()) blob.feed(in.data());
        if (!blob.finish(message)) {
          std::fprintf(stderr, "blanktidy: %s: %s\n", pathname->c_str(), message.c_str());
          out.line("status=error");
          out.flush_packet();
          out.send();
          continue;
        }
        answering = true;
        out.line("status=success");
        out.flush_packet();
        blob.send(out);
        out.flush_packet();
        out.flush_packet();
        out.send();
      } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "blanktidy: %s: %s\n", pathname->c_str(), kOutOfMemory);
        // Part of an answer may be on its way: the process ends.
        if (answering) return 2;
        while (in_blob) next_packet();
        out.line("status=error");
        out.flush_packet();
        out.send();
      }
    }
  } catch (const ProtocolError& e) {
    std::fprintf(stderr, "blanktidy: git filter: %s\n", e.what());
    return 2;
  }
}

}  // namespace

int git_filter(const Options& options, int in_fd, int out_fd, std::size_t spill_above) {
  try {
    return serve(options, in_fd, out_fd, spill_above);
  } catch (const std::bad_alloc&) {
    // Outside a blob (the handshake, a command): the process ends.
    std::fputs("blanktidy: git filter: out of memory\n", stderr);
    return 2;
  }
}

void wait_for_whole_requests() {
  // A batch process is not run ahead of the one that woke it, so git's
  // writes of one request are in the pipe when the process reads. A
  // failure changes nothing but the speed.
#ifdef SCHED_BATCH
  sched_param param{};
  sched_setscheduler(0, SCHED_BATCH, &param);
#endif
}

}  // namespace blanktidy
