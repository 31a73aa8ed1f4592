// libFuzzer entry of the meter target; the property is CheckMeter (properties/Properties.h).
#include "Properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vkp::fuzz::Enforce(vkp::fuzz::CheckMeter(data, size));
  return 0;
}
