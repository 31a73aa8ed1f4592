// libFuzzer entry of the config target; the property is CheckConfig (properties/Properties.h).
#include "Properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vkp::fuzz::Enforce(vkp::fuzz::CheckConfig(data, size));
  return 0;
}
