// The blank compression filter.
#pragma once

#include "blankfold/tab_stops.h"
#include "common/stream.h"

namespace blankfold {

enum class FoldEnd {
  end_of_input,    // normal end; every pending blank was written
  tab_encountered  // a TAB was read; the blanks before it were written, the TAB was not
};

// Copies in to out, turning each run of blanks outside string literals that
// reaches a stop after two or more blanks into one TAB.
FoldEnd compress_blanks(const TabStops& tab_stops, common::ByteSource& in, common::ByteSink& out);

}  // namespace blankfold
