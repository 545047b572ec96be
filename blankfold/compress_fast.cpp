#include "blankfold/compress.h"

namespace blankfold {

FoldEnd compress_blanks_fast(const TabStops& tab_stops, common::ByteSource& in,
                             common::ByteSink& out) {
  return compress_blanks(tab_stops, in, out);
}

}  // namespace blankfold
