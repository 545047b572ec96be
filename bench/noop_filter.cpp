// The limit row of bench/git_filter_run.sh: git's long-running filter
// process (version 2, clean and smudge) that answers every blob with its own
// bytes and does nothing else. Each blob's content packets are kept as they
// came, length headers and all, behind the status of the answer, and the
// whole answer goes back in one write. It waits for git as blanktidy's does
// (SCHED_BATCH), so that the two differ in their work alone. A filter
// process cannot cost git less than this.
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "noop_filter: %s\n", what);
  std::exit(2);
}

class Reader {
 public:
  // The next packet, length header included; "" at the end of the input.
  std::string_view next() {
    if (!fill(4)) {
      if (begin_ != end_) fail("input ends inside a packet length");
      return {};
    }
    std::size_t length = 0;
    for (int i = 0; i < 4; ++i) {
      char c = buffer_[begin_ + i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) fail("malformed packet length");
      length = length * 16 + static_cast<std::size_t>(d);
    }
    if (length < 4) length = 4;
    if (length > kMaxPacket) fail("packet too long");
    if (!fill(length)) fail("input ends inside a packet");
    std::string_view packet(buffer_ + begin_, length);
    begin_ += length;
    return packet;
  }

 private:
  static constexpr std::size_t kMaxPacket = 65520;
  static constexpr std::size_t kSize = 4 * kMaxPacket;

  bool fill(std::size_t n) {
    if (end_ - begin_ >= n) return true;
    if (kSize - begin_ < n) {
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    while (end_ - begin_ < n) {
      ssize_t k = read(0, buffer_ + end_, kSize - end_);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) fail("read failed");
      if (k == 0) return false;
      end_ += static_cast<std::size_t>(k);
    }
    return true;
  }

  char buffer_[kSize];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

bool flush(std::string_view packet) {
  return packet == "0000";
}

// A text packet: its length, the text and LF.
void line(std::string& out, std::string_view text) {
  char length[5];
  std::snprintf(length, sizeof length, "%04zx", text.size() + 5);
  out.append(length, 4).append(text).append(1, '\n');
}

void send(const std::string& out) {
  for (std::size_t at = 0; at < out.size();) {
    ssize_t k = write(1, out.data() + at, out.size() - at);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) fail("write failed");
    at += static_cast<std::size_t>(k);
  }
}

// The packets of a list up to its flush packet.
template <typename Each>
void list(Reader& in, Each each) {
  for (std::string_view p; !flush(p = in.next());) {
    if (p.empty()) fail("input ends inside a list");
    each(p.substr(4));
  }
}

Reader in;

}  // namespace

int main() {
#ifdef SCHED_BATCH
  sched_param param{};
  sched_setscheduler(0, SCHED_BATCH, &param);
#endif
  std::string out;
  list(in, [](std::string_view) {});  // git-filter-client and the versions
  line(out, "git-filter-server");
  line(out, "version=2");
  out += "0000";
  send(out);
  out.clear();
  list(in, [&](std::string_view text) {
    if (text == "capability=clean\n" || text == "capability=smudge\n") {
      text.remove_suffix(1);
      line(out, text);
    }
  });
  out += "0000";
  send(out);
  const std::string success = [] {
    std::string s;
    line(s, "status=success");
    return s + "0000";
  }();
  for (;;) {
    std::string_view first = in.next();
    if (first.empty()) return 0;
    if (!flush(first)) list(in, [](std::string_view) {});  // the command's keys
    out = success;
    for (std::string_view p; !flush(p = in.next());) {
      if (p.empty()) fail("input ends inside a blob");
      out.append(p);
    }
    out += "00000000";  // the end of the content, and of the status list
    send(out);
  }
}
