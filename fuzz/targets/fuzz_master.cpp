// libFuzzer entry of the master target; the property is CheckMaster (properties/Properties.h).
#include "Properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vkp::fuzz::Enforce(vkp::fuzz::CheckMaster(data, size));
  return 0;
}
