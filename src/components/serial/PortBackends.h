// Backends behind OpenPortBackend; internal to the serial component.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZmKComPort.h"

namespace zmk {

// The platform's serial device: a path or "COMn" (POSIX), "COMn" or "\\.\COMn" (Windows).
std::unique_ptr<PortBackend> OpenDevicePort(const std::string& name, uint32_t baud);

// RTU over TCP; address is "host:port" or "[v6-address]:port".
std::unique_ptr<PortBackend> OpenTcpPort(const std::string& address);

// Splits "host:port" or "[v6]:port"; false when either part is missing.
bool SplitHostPort(const std::string& address, std::string& host, std::string& port);

#ifndef _WIN32
// "COMn" (n >= 1) gives /dev/ttyS<n-1>; "COM0" gives "", other names come back unchanged.
std::string PosixDevicePath(const std::string& name);
#endif

}  // namespace zmk
