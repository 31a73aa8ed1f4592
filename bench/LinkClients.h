// The two Modbus masters the link benchmark compares, behind one small interface, and the
// device traffic of one Read and one Write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

class LinkClient {
 public:
  virtual ~LinkClient() = default;
  virtual bool Identify() = 0;
  // Registers in wire order: high byte first.
  virtual bool Read(uint16_t first, uint16_t count, uint8_t* dest) = 0;
  virtual bool Write(uint16_t first, uint16_t count, const uint8_t* source) = 0;
};

// TzmkModBusProtocol over TzmkComPort; libmodbus's RTU context. Null when the port fails.
std::unique_ptr<LinkClient> OpenZmkClient(const std::string& path, uint32_t baud, uint8_t addr);
std::unique_ptr<LinkClient> OpenLibmodbusClient(const std::string& path, uint32_t baud,
                                                uint8_t addr);

// Bytes on the line and transactions of one traffic, for the wire-time limit.
struct TrafficSize {
  uint64_t bytes = 0;        // requests and replies
  uint64_t reply_bytes = 0;  // replies only: what the meter's paced side sends
  uint64_t transactions = 0;
  void Add(std::size_t request, std::size_t reply) {
    bytes += request + reply;
    reply_bytes += reply;
    ++transactions;
  }
};

// Identifier, then the configuration area in 5 blocks of 96 registers.
bool ReadTraffic(LinkClient& client);
// ReadTraffic, then the area back in 60 blocks of 8 registers and the 4-register clock.
bool WriteTraffic(LinkClient& client);
TrafficSize ReadTrafficSize(std::size_t identifier_length);
TrafficSize WriteTrafficSize(std::size_t identifier_length);

}  // namespace bench
