// The blank folding filter.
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
// The plain loop: one byte at a time, every rule in one place.
FoldEnd fold_blanks(const TabStops& tab_stops, common::ByteSource& in, common::ByteSink& out);

// The same filter, working on whole blocks of the input; gives the same bytes
// and the same end as fold_blanks, which is its test oracle.
FoldEnd fold_blanks_fast(const TabStops& tab_stops, common::ByteSource& in, common::ByteSink& out);

}  // namespace blankfold
