// The blank compression filter.
#pragma once

#include "blankfold/tab_stops.h"
#include "common/stream.h"

namespace blankfold {

enum class CompressEnd {
  end_of_input,    // normal end; every pending blank was written
  tab_encountered  // a TAB was read; the blanks before it were written, the TAB was not
};

// Copies in to out, turning each run of blanks outside string literals that
// reaches a stop after two or more blanks into one TAB.
// The plain loop: one byte at a time, every rule in one place.
CompressEnd compress_blanks(const TabStops& tab_stops, common::ByteSource& in,
                            common::ByteSink& out);

// The same filter, working on whole blocks of the input; gives the same bytes
// and the same end as compress_blanks, which is its test oracle.
CompressEnd compress_blanks_fast(const TabStops& tab_stops, common::ByteSource& in,
                                 common::ByteSink& out);

}  // namespace blankfold
