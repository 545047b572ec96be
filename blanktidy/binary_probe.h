// Whether a content is binary, from its first bytes: the probe that leaves
// a binary file, input or blob alone (content.h chooses by it).
#pragma once

#include <cstddef>
#include <string_view>

namespace blanktidy {

// The first bytes looked at, as git looks at them for its own rule.
constexpr std::size_t kBinaryProbe = 8000;

// Whether a content that starts with these bytes (kBinaryProbe of them, or
// the whole content when it is shorter; more are not looked at) is binary:
// it starts with a UTF-16 or UTF-32 byte order mark, or it holds a control
// byte that text does not use. Those are the bytes below 0x20 but TAB, LF,
// VT, FF, CR, BS, BEL and ESC: NUL among them, and the DOS end-of-file mark
// Ctrl-Z (0x1A) too. DEL (0x7F) and the bytes 0x80-0xFF are text.
// A vector scan where the machine has one.
bool is_binary(std::string_view start);

// The same, byte by byte: the scan's oracle.
bool is_binary_bytes(std::string_view start);

}  // namespace blanktidy
