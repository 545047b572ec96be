/*
 * Frees a spool's descriptor at destruction; a negative one means that nothing is held.
 */
#include "blanktidy/outcome.h"

#include <unistd.h>

namespace blanktidy {

TextSpool::~TextSpool() {
  if (fd >= 0) close(fd);
}

}  // namespace blanktidy
