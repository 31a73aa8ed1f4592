// libFuzzer entry of the settings target; the property is CheckSettings (properties/Properties.h).
#include "Properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vkp::fuzz::Enforce(vkp::fuzz::CheckSettings(data, size));
  return 0;
}
