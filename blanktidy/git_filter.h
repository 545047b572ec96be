// blanktidy as git's long-running filter process (filter.NAME.process): one
// process cleans and smudges every blob of a git command, speaking git's
// pkt-line protocol (version 2) on two file descriptors.
//
// A pkt-line is four hex digits giving its length, themselves included, then
// that many bytes less four of data: at most 65,516. "0000" is a flush packet
// (the end of a list or of a content), "0001" and "0002" are the delimiter and
// response-end packets of other protocols, which the filter protocol never
// sends. Text packets end in LF, which the reader takes off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "blanktidy/options.h"
#include "blanktidy/tidy.h"

namespace blanktidy {

constexpr std::size_t kMaxPacket = 65520;
constexpr std::size_t kMaxPacketData = kMaxPacket - 4;

// A malformed packet, an input that ends inside a packet or a list, a
// command the filter does not know, or a failed write to git: the process
// ends with the message and status 2.
class ProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads pkt-lines from a file descriptor through a buffer.
class PacketReader {
 public:
  enum class Kind { data, flush, delim, response_end, end_of_input };
  explicit PacketReader(int fd);
  ~PacketReader();
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;

  // The next packet; end_of_input only where a packet would begin. Throws
  // ProtocolError for a malformed length (not four hex digits, 0003, more
  // than kMaxPacket) and for an input that ends inside a packet.
  Kind next();
  // The data of the last data packet, valid until the next call of next().
  std::string_view data() const { return data_; }
  // The last data packet as a text line: without its final LF.
  std::string_view line() const;

 private:
  bool fill(std::size_t n);  // n bytes buffered; false at the end of input

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::string_view data_;
};

// Writes pkt-lines to a file descriptor through a buffer; send() writes what
// is buffered. A failed write throws ProtocolError.
class PacketWriter {
 public:
  explicit PacketWriter(int fd) : fd_(fd) {}
  // Bytes as data packets of up to kMaxPacketData each (none for no bytes).
  void data(std::string_view bytes);
  // A text line: text and LF in one packet.
  void line(std::string_view text);
  void flush_packet();
  void send();

 private:
  int fd_;
  std::string buffer_;
};

// An answer above this size is spilled from memory to a temporary file.
constexpr std::size_t kSpillAbove = 4 << 20;

// Answers git on in and out until git closes in (status 0). Each blob is
// filtered by the rules for its pathname, as a file of that name: clean
// applies the options' rules; smudge the reverse of the mode to C and C++
// blobs (fold after --expand, expand after --fold, each with its trim, and
// no --strip-bit7), while other blobs, and every blob when neither mode is
// given, pass unchanged. A binary blob passes unchanged. A blob that
// cannot be handled (a literal fault, a failed temporary file) gets
// status=error and a message on standard error, and the next blob follows.
// A ProtocolError ends the process: its message goes to standard error and
// the status is 2. spill_above is there for the tests.
int git_filter(const Options& options, int in, int out, std::size_t spill_above = kSpillAbove);

// Lets git run on while the process waits for it (SCHED_BATCH where there
// is one): a request that git writes in several pieces then wakes the
// process once, not once for each piece. For the process of --git-filter.
void wait_for_whole_requests();

}  // namespace blanktidy
