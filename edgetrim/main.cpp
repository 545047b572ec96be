// edgetrim: removes the blanks at the end of every line.
#include "common/console.h"
#include "edgetrim/trim.h"

int main(int argc, char** argv) {
  bool strip_bit7 = false;
  switch (edgetrim::check_option({argv + 1, static_cast<std::size_t>(argc - 1)}, strip_bit7)) {
    case edgetrim::OptionCheck::too_many_arguments:
      // Neither error case has a break, so fatal_error must not return; otherwise control would
      // run on into the next case.
      common::fatal_error("Too many arguments\n");
    case edgetrim::OptionCheck::invalid_option:
      common::fatal_error("Invalid option\n");
    case edgetrim::OptionCheck::ok:
      break;
  }
  // The option is settled before the first byte is read.
  edgetrim::trim_blanks_fast(strip_bit7, common::standard_input(), common::standard_output());
  common::finish();
}
