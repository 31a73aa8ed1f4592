/*
 * Turns a property's violation text into a printed message and an abort.
 */
#include <cstdio>
#include <cstdlib>

#include "Properties.h"

namespace vkp::fuzz {

void Enforce(const std::string& violation) {
  if (violation.empty()) return;
  std::fprintf(stderr, "\n*** property violated: %s\n", violation.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace vkp::fuzz
