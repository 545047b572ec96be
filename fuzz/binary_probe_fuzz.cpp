// Fuzzes the binary probe: its vector scan against the byte loop, on the
// input placed at any alignment, and across the end of the probe.
#include <cstdint>
#include <string>

#include "blanktidy/binary_probe.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::Reader r(data, size);
  // The header byte: bit 0 puts the text so that it reaches past the end of
  // the probe, the others shift it by up to 127 bytes of plain text.
  std::uint8_t where = r.byte();
  std::string text(where >> 1, 'a');
  if (where & 1) text.assign(blanktidy::kBinaryProbe - 64 - (where >> 1), 'a');
  text += r.rest();
  fuzzing::check(blanktidy::is_binary(text) == blanktidy::is_binary_bytes(text));
  return 0;
}
