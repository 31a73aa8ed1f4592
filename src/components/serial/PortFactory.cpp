#include <mutex>

#include "PortBackends.h"

namespace zmk {

namespace {

struct InProcessRegistry {
  std::mutex mutex;
  InProcessDeviceFactory factory;
};

InProcessRegistry& Registry() {
  static InProcessRegistry registry;
  return registry;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// An empty factory makes later "sim" opens return null.
void SetInProcessDeviceFactory(InProcessDeviceFactory factory) {
  InProcessRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.factory = std::move(factory);
}

std::unique_ptr<PortBackend> OpenPortBackend(const std::string& name, uint32_t baud) {
  if (name == "sim" || StartsWith(name, "sim:")) {
    InProcessDeviceFactory factory;
    {
      InProcessRegistry& registry = Registry();
      std::lock_guard<std::mutex> lock(registry.mutex);
      // The copy is taken under the lock and called outside it, so a factory runs without holding
      // the mutex.
      factory = registry.factory;
    }
    return factory ? factory(name, baud) : nullptr;
  }
  if (StartsWith(name, "tcp://")) return OpenTcpPort(name.substr(6));
  if (name.empty()) return nullptr;
  return OpenDevicePort(name, baud);
}

bool SplitHostPort(const std::string& address, std::string& host, std::string& port) {
  std::string::size_type colon;
  if (!address.empty() && address.front() == '[') {
    const auto close = address.find(']');
    if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':') {
      return false;
    }
    host = address.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = address.rfind(':');
    if (colon == std::string::npos) return false;
    host = address.substr(0, colon);
    // An unbracketed host that contains a colon, like "::1:502", is rejected.
    if (host.find(':') != std::string::npos) return false;
  }
  port = address.substr(colon + 1);
  if (host.empty() || port.empty()) return false;
  // The port must be digits only and at most five of them before stoul runs, so stoul cannot
  // throw; "0" and "70000" then fail the range check.
  return port.find_first_not_of("0123456789") == std::string::npos && port.size() <= 5 &&
         std::stoul(port) >= 1 && std::stoul(port) <= 65535;
}

}  // namespace zmk
