// blankfold: turns runs of blanks that reach a tab stop into TABs.
#include "blankfold/compress.h"
#include "blankfold/tab_stops.h"
#include "common/console.h"

int main(int argc, char** argv) {
  blankfold::TabStops tab_stops;
  if (!blankfold::setup_tab_stops({argv + 1, static_cast<std::size_t>(argc - 1)}, tab_stops)) {
    common::fatal_error("Invalid parameter\n");
  }
  if (blankfold::compress_blanks_fast(tab_stops, common::standard_input(),
                                      common::standard_output()) ==
      blankfold::CompressEnd::tab_encountered) {
    common::fatal_error("Tab encountered\n");
  }
  common::finish();
}
