/*
 * Translates between a descriptor's byte stream and pkt-lines, with a buffer on each side.
 * PacketReader::next() has fill() gather the four length digits, then the whole packet, and
 * exposes the data as a view into the buffer. PacketWriter appends framed packets to a string;
 * data() sends it once it is large, and otherwise it waits until the caller calls send().
 */
#include "blanktidy/pkt_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "blanktidy/io.h"

namespace blanktidy {
namespace {

constexpr std::size_t kReadBuffer = 4 * kMaxPacket;
constexpr std::size_t kWriteBuffer = 4 * kMaxPacket;
constexpr char kHex[] = "0123456789abcdef";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

PacketReader::PacketReader(int fd) : fd_(fd), buffer_(new char[kReadBuffer]) {}
PacketReader::~PacketReader() = default;

// Unread bytes lie from begin_ to end_. n may not exceed kReadBuffer; moving them to the front
// then makes room, but invalidates views handed out earlier.
bool PacketReader::fill(std::size_t n) {
  if (end_ - begin_ >= n) return true;
  if (kReadBuffer - begin_ < n) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ - begin_ < n) {
    // Reads as much as fits, often several packets. The room is never zero here, so a result of 0
    // means end of input.
    ssize_t k = read(fd_, buffer_.get() + end_, kReadBuffer - end_);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) throw ProtocolError("standard input: " + describe(errno));
    if (k == 0) return false;
    end_ += static_cast<std::size_t>(k);
  }
  return true;
}

PacketReader::Kind PacketReader::next() {
  data_ = {};
  if (!fill(4)) {
    // Nothing left over is a proper end; one to three bytes are a cut-off length.
    if (begin_ == end_) return Kind::end_of_input;
    throw ProtocolError("input ends inside a packet length");
  }
  std::string_view digits(buffer_.get() + begin_, 4);
  std::size_t length = 0;
  for (char c : digits) {
    int d = hex_digit(c);
    if (d < 0) throw ProtocolError("malformed packet length '" + std::string(digits) + "'");
    // "001a" gives 1 * 16 + 10 = 26, so 22 bytes of data.
    length = length * 16 + static_cast<std::size_t>(d);
  }
  if (length < 4) {
    begin_ += 4;
    switch (length) {
      case 0:
        return Kind::flush;
      case 1:
        return Kind::delim;
      case 2:
        return Kind::response_end;
      default:
        throw ProtocolError("malformed packet length '0003'");
    }
  }
  if (length > kMaxPacket) {
    throw ProtocolError("packet of " + std::to_string(length) + " bytes, more than " +
                        std::to_string(kMaxPacket));
  }
  // begin_ still points at the digits, which length includes. This call may move the buffer, so
  // data_ is set only afterwards.
  if (!fill(length)) throw ProtocolError("input ends inside a packet");
  data_ = {buffer_.get() + begin_ + 4, length - 4};
  begin_ += length;
  return Kind::data;
}

std::string_view PacketReader::line() const {
  std::string_view text = data_;
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

void PacketWriter::data(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t n = std::min(bytes.size(), kMaxPacketData);
    std::size_t length = n + 4;
    // Highest digit first: 5 bytes give length 9, written "0009".
    for (int shift = 12; shift >= 0; shift -= 4) buffer_ += kHex[(length >> shift) & 15];
    buffer_.append(bytes.data(), n);
    bytes.remove_prefix(n);
    if (buffer_.size() >= kWriteBuffer) send();
  }
}

void PacketWriter::line(std::string_view text) {
  // Four digits and the LF. A text too long for one packet is split by data().
  std::size_t length = text.size() + 5;
  if (length > kMaxPacket) return data(std::string(text) + '\n');
  for (int shift = 12; shift >= 0; shift -= 4) buffer_ += kHex[(length >> shift) & 15];
  buffer_.append(text).append(1, '\n');
}

void PacketWriter::flush_packet() {
  buffer_ += "0000";
}

void PacketWriter::send() {
  if (!write_all(fd_, buffer_.data(), buffer_.size())) {
    throw ProtocolError("standard output: " + describe(errno));
  }
  buffer_.clear();
}

}  // namespace blanktidy
