// Configuration images for tests: every byte the same, or seeded random bytes.
#pragma once

#include <cstdint>
#include <random>

#include "ConfigImage.h"

namespace vkp::test {

inline config::ConfigImage FilledImage(uint8_t byte) {
  config::ConfigImage image;
  image.fill(byte);
  return image;
}

inline config::ConfigImage RandomImage(unsigned seed) {
  config::ConfigImage image;
  std::mt19937 random(seed);
  for (uint8_t& byte : image)
    byte = random() & 0xFF;
  return image;
}

}  // namespace vkp::test
