// The binary probe: its rule on named cases, and its vector scan against
// the byte loop at every byte value, at every place of a vector and its tail.
#include "blanktidy/binary_probe.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace std::string_literals;
using blanktidy::is_binary;
using blanktidy::is_binary_bytes;
using blanktidy::kBinaryProbe;

struct Case {
  const char* name;
  std::string text;
  bool binary;
};

TEST(BinaryProbe, Rule) {
  const std::string page(kBinaryProbe - 1, 'a');
  const Case cases[] = {
      {"empty", "", false},
      {"plain", "int x;\r\n\tgo();\n", false},
      {"nul", "a\0b"s, true},
      {"soh", "a\x01", true},
      {"ack", "\x06", true},
      {"so", "\x0e", true},
      {"dos_end_of_file", "text\r\n\x1a", true},
      {"us", "\x1f", true},
      // What text files hold: bell, backspace, TAB, LF, VT, FF, CR, escape.
      {"text_controls", "\a\b\t\n\v\f\r\x1b[0m", false},
      {"del", "a\x7f", false},
      {"latin1_and_utf8", "caf\xe9 \xc3\xa9 \x80\xff", false},
      {"utf8_mark",
       "\xef\xbb\xbf"
       "a\n",
       false},
      {"utf16le_mark",
       "\xff\xfe"
       "a",
       true},
      {"utf16be_mark",
       "\xfe\xff"
       "a",
       true},
      {"utf32le_mark", "\xff\xfe\0\0"s, true},
      {"utf32be_mark", "\0\0\xfe\xff"s, true},
      {"mark_after_start", "a\xff\xfe", false},
      {"last_byte_looked_at", page + "\x01", true},
      {"past_the_probe", page + "a\x01", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_binary_bytes(c.text), c.binary) << c.name;
    EXPECT_EQ(is_binary(c.text), c.binary) << c.name;
  }
}

// Each byte value alone in text, at each place of the first vectors, of a
// four-vector group and of the tail, in texts of each length around them.
TEST(BinaryProbe, ScanAgreesWithByteLoop) {
  for (std::size_t size : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 127u, 128u, 129u, 200u}) {
    std::string text(size, 'a');
    for (std::size_t at = 0; at < size; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(is_binary(text), is_binary_bytes(text)) << size << " " << at << " " << byte;
      }
      text[at] = 'a';
    }
  }
  // The end of the probe inside a vector, a control byte on either side.
  std::string text(kBinaryProbe + 40, ' ');
  for (std::size_t at = kBinaryProbe - 40; at < text.size(); ++at) {
    text[at] = '\x02';
    ASSERT_EQ(is_binary(text), at < kBinaryProbe) << at;
    text[at] = ' ';
  }
  // Random bytes of every kind, and text with a rare control byte.
  std::mt19937_64 rng(26);
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 9000, 'x');
    for (char& c : s) c = static_cast<char>(round % 2 ? 0x20 + rng() % 0xE0 : rng() % 256);
    if (round % 4 == 1 && !s.empty()) s[rng() % s.size()] = static_cast<char>(rng() % 0x20);
    ASSERT_EQ(is_binary(s), is_binary_bytes(s)) << round;
  }
}

}  // namespace
