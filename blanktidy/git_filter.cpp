#include "blanktidy/git_filter.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "blanktidy/content.h"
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
      error_ = describe(errno);
      return;
    }
    memory_.clear();
    if (!write_all(fd_, data, n)) error_ = describe(errno);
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

}  // namespace

int git_filter(const Options& options, int in_fd, int out_fd, std::size_t spill_above) {
  PacketReader in(in_fd);
  PacketWriter out(out_fd);
  Spool spool(spill_above);
  // One for the process: each directory's .editorconfig read once.
  const RuleBook rules(options);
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
      Content blob(rules.for_blob(command == "clean", *pathname), spool);
      for (PacketReader::Kind k; (k = in.next()) != PacketReader::Kind::flush;) {
        if (k == PacketReader::Kind::end_of_input) throw ProtocolError("input ends inside a blob");
        if (k != PacketReader::Kind::data)
          throw ProtocolError("unexpected delimiter packet in a blob");
        blob.feed(in.data());
      }
      std::string message;
      LiteralFault fault;
      switch (blob.finish(message, fault)) {
        case Content::End::literal_fault:
          message = fault_message(fault);
          break;
        case Content::End::failed:
          break;
        default:
          if (!spool.error().empty()) message = "temporary file: " + spool.error();
      }
      if (!message.empty()) {
        std::fprintf(stderr, "blanktidy: %s: %s\n", pathname->c_str(), message.c_str());
        out.line("status=error");
        out.flush_packet();
        out.send();
        continue;
      }
      out.line("status=success");
      out.flush_packet();
      spool.send(out);
      out.flush_packet();
      out.flush_packet();
      out.send();
    }
  } catch (const ProtocolError& e) {
    std::fprintf(stderr, "blanktidy: git filter: %s\n", e.what());
    return 2;
  }
}

}  // namespace blanktidy
