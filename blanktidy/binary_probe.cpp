#include "blanktidy/binary_probe.h"

#include <array>
#include <cstdint>

#include "common/byte_vectors.h"

namespace blanktidy {
namespace {

// The control bytes that text does not use: below 0x20, but BEL, BS, TAB,
// LF, VT, FF, CR (0x07-0x0D) and ESC (0x1B), which text files hold (a bell
// or an escape sequence in a script, a form feed between pages).
constexpr std::array<bool, 256> make_binary_bytes() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = !(c >= 0x07 && c <= 0x0D) && c != 0x1B;
  return t;
}
constexpr std::array<bool, 256> kBinaryByte = make_binary_bytes();

bool has_binary_byte_bytes(const unsigned char* p, const unsigned char* e) {
  for (; p != e; ++p) {
    if (kBinaryByte[*p]) return true;
  }
  return false;
}

#define BLANKTOOLS_SCANS "blanktidy/binary_scan.inc"
#include "common/for_each_width.inc"
#undef BLANKTOOLS_SCANS

using HasBinaryByte = bool (*)(const unsigned char*, const unsigned char*);
HasBinaryByte pick() {
#if defined(BLANKTOOLS_AVX2)
  if (__builtin_cpu_supports("avx2")) return avx2::has_binary_byte;
#endif
#if defined(BLANKTOOLS_SSE2)
  return sse2::has_binary_byte;
#else
  return has_binary_byte_bytes;
#endif
}
const HasBinaryByte kHasBinaryByte = pick();

// A byte order mark of UTF-16 or UTF-32 (FF FE, FE FF, FF FE 00 00,
// 00 00 FE FF): its text need hold no other control byte, but a blank and a
// line feed are two or four bytes there, which byte rules would break. The
// UTF-8 mark (EF BB BF) starts a text like any other.
bool wide_mark(std::string_view start) {
  return start.starts_with("\xff\xfe") || start.starts_with("\xfe\xff");
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

bool is_binary(std::string_view start) {
  start = start.substr(0, kBinaryProbe);
  return wide_mark(start) || kHasBinaryByte(bytes_of(start), bytes_of(start) + start.size());
}

bool is_binary_bytes(std::string_view start) {
  start = start.substr(0, kBinaryProbe);
  return wide_mark(start) || has_binary_byte_bytes(bytes_of(start), bytes_of(start) + start.size());
}

}  // namespace blanktidy
