// git's pkt-line framing: a pkt-line is four hex digits giving its length,
// themselves included, then that many bytes less four of data: at most
// 65,516. "0000" is a flush packet (the end of a list or of a content),
// "0001" and "0002" are the delimiter and response-end packets of other
// protocols, which the filter protocol never sends. Text packets end in LF,
// which the reader takes off.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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

}  // namespace blanktidy
