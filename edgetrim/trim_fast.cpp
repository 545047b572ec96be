/*
 * Hands the whole job to trim_blanks, byte by byte.
 */
#include "edgetrim/trim.h"

namespace edgetrim {

void trim_blanks_fast(bool strip_bit7, common::ByteSource& in, common::ByteSink& out) {
  trim_blanks(strip_bit7, in, out);
}

}  // namespace edgetrim
