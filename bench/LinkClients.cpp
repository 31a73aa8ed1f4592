/*
 * Puts two Modbus RTU masters behind LinkClient: the zmk protocol over its own com port, and a
 * libmodbus RTU context using 8 data bits, no parity and 1 stop bit. A shared template opens
 * either one and returns null if it fails to open. ReadTraffic identifies the device and reads the
 * 480-register area into a local byte image. WriteTraffic reads that image, writes it back in
 * 8-register blocks, then rewrites the 4 clock registers. ReadTrafficSize and WriteTrafficSize
 * count the bytes of those same transactions, so they must change whenever the block constants or
 * the loops change.
 */
#include "LinkClients.h"

#include <modbus.h>

#include <array>

#include "ZmKComPort.h"
#include "zmkModBusProtocol.h"

namespace bench {
namespace {

// Must be a multiple of both block sizes: the loops always ask for a full block, so a remainder
// would run past the image's 960 bytes. 480 / 96 gives 5 reads and 480 / 8 gives 60 writes.
constexpr uint16_t kAreaRegisters = 480;
// 96 registers are 192 data bytes per read, inside the 125-register array of
// LibmodbusClient::Read.
constexpr uint16_t kReadBlock = 96;
constexpr uint16_t kWriteBlock = 8;
// Registers 283..286 lie inside the area (block 280..287), so WriteTraffic writes the clock twice:
// once in the block pass and once on its own.
constexpr uint16_t kClockFirst = 283;
constexpr uint16_t kClockRegisters = 4;

// Both masters get the same generous timeouts: a loaded machine must not turn a slow byte into a
// failed run. The timeouts do not pace a run that succeeds.
class ZmkClient : public LinkClient {
 public:
  // Not virtual: it is called only through OpenClient on the concrete type. The port is named and
  // the master bound to it before the port opens.
  bool Open(const std::string& path, uint32_t baud, uint8_t addr) {
    port_.SetPortName(path);
    port_.SetBaudRate(baud);
    master_.SetComPort(&port_);
    master_.SetNetAddr(addr);
    master_.SetPacketTimeout(1000);
    master_.SetByteTimeout(500);
    master_.SetRepeatCount(8);
    master_.SetEWrite(true);
    return port_.Open();
  }
  // Runs whether or not Open succeeded. port_ is closed first, then master_ (declared later) is
  // destroyed before port_, which it points to.
  ~ZmkClient() override { port_.Close(); }
  bool Identify() override {
    std::string id;
    master_.GetDevID(id);
    // Success needs both a clean last error and a non-empty identifier.
    return master_.LastError() == zmk::kErrOk && !id.empty();
  }
  bool Read(uint16_t first, uint16_t count, uint8_t* dest) override {
    // The capacity passed is exactly 2 * count bytes, so dest must hold at least that.
    return master_.ReadRegisters(first, count, dest, 2u * count);
  }
  bool Write(uint16_t first, uint16_t count, const uint8_t* source) override {
    // source must hold 2 * count bytes, high byte first.
    return master_.WriteRegisters(first, count, source);
  }

 private:
  zmk::TzmkComPort port_;
  zmk::TzmkModBusProtocol master_;
};

class LibmodbusClient : public LinkClient {
 public:
  bool Open(const std::string& path, uint32_t baud, uint8_t addr) {
    // A null context means libmodbus refused the parameters; Open then fails before touching ctx_
    // further.
    ctx_ = modbus_new_rtu(path.c_str(), static_cast<int>(baud), 'N', 8, 1);
    if (ctx_ == nullptr) return false;
    modbus_set_slave(ctx_, addr);
    // A 1 s response timeout and a 0.5 s byte timeout.
    modbus_set_response_timeout(ctx_, 1, 0);
    modbus_set_byte_timeout(ctx_, 0, 500000);
    return modbus_connect(ctx_) == 0;
  }
  // ctx_ stays null only when modbus_new_rtu failed. After a failed connect it is non-null and is
  // freed here.
  ~LibmodbusClient() override {
    if (ctx_ == nullptr) return;
    modbus_close(ctx_);
    modbus_free(ctx_);
  }
  bool Identify() override {
    uint8_t id[MODBUS_MAX_PDU_LENGTH];
    // modbus_report_slave_id returns the byte count or -1, so only a non-empty reply counts.
    return modbus_report_slave_id(ctx_, sizeof id, id) > 0;
  }
  bool Read(uint16_t first, uint16_t count, uint8_t* dest) override {
    // 125 registers is the largest count this array holds, so count must not exceed it. Example:
    // register 0x1234 becomes dest bytes 0x12, 0x34.
    std::array<uint16_t, 125> regs{};
    if (modbus_read_registers(ctx_, first, count, regs.data()) != count) return false;
    for (uint16_t i = 0; i < count; ++i) {
      dest[2 * i] = static_cast<uint8_t>(regs[i] >> 8);
      dest[2 * i + 1] = static_cast<uint8_t>(regs[i] & 0xFF);
    }
    return true;
  }
  bool Write(uint16_t first, uint16_t count, const uint8_t* source) override {
    // 123 registers is the largest count this array holds. Source bytes 0x12, 0x34 become register
    // 0x1234.
    std::array<uint16_t, 123> regs{};
    for (uint16_t i = 0; i < count; ++i)
      regs[i] = static_cast<uint16_t>(source[2 * i] << 8 | source[2 * i + 1]);
    return modbus_write_registers(ctx_, first, count, regs.data()) == count;
  }

 private:
  modbus_t* ctx_ = nullptr;
};

// If Open fails, the client is destroyed here and its destructor releases whatever was opened.
template <class C>
std::unique_ptr<LinkClient> OpenClient(const std::string& path, uint32_t baud, uint8_t addr) {
  auto client = std::make_unique<C>();
  if (!client->Open(path, baud, addr)) return nullptr;
  return client;
}

// Identification comes first and any failure stops the traffic. Block k lands at image byte 2 *
// first, e.g. the block at register 96 starts at byte 192.
bool ReadArea(LinkClient& client, uint8_t* image) {
  if (!client.Identify()) return false;
  for (uint16_t first = 0; first < kAreaRegisters; first += kReadBlock) {
    if (!client.Read(first, kReadBlock, image + 2 * first)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<LinkClient> OpenZmkClient(const std::string& path, uint32_t baud, uint8_t addr) {
  return OpenClient<ZmkClient>(path, baud, addr);
}

std::unique_ptr<LinkClient> OpenLibmodbusClient(const std::string& path, uint32_t baud,
                                                uint8_t addr) {
  return OpenClient<LibmodbusClient>(path, baud, addr);
}

bool ReadTraffic(LinkClient& client) {
  // The image is only a scratch buffer; just success is reported.
  std::array<uint8_t, 2 * kAreaRegisters> image{};
  return ReadArea(client, image.data());
}

bool WriteTraffic(LinkClient& client) {
  std::array<uint8_t, 2 * kAreaRegisters> image{};
  // Writes back exactly what was read, so the device's contents are unchanged by a successful run.
  if (!ReadArea(client, image.data())) return false;
  for (uint16_t first = 0; first < kAreaRegisters; first += kWriteBlock) {
    if (!client.Write(first, kWriteBlock, image.data() + 2 * first)) return false;
  }
  // Clock bytes come from image offset 566, the bytes read earlier for registers 283..286.
  return client.Write(kClockFirst, kClockRegisters, image.data() + 2 * kClockFirst);
}

// Identification: a 4-byte request and a reply of identifier plus 6 bytes. Each read: an 8-byte
// request and a 5 + 192 = 197-byte reply. With an identifier of 10 bytes that is 20 + 5 * 205 =
// 1045 bytes in 6 transactions.
TrafficSize ReadTrafficSize(std::size_t identifier_length) {
  TrafficSize size;
  size.Add(4, 6 + identifier_length);
  for (uint16_t first = 0; first < kAreaRegisters; first += kReadBlock)
    size.Add(8, 5 + 2u * kReadBlock);
  return size;
}

// Each write: a 9 + 16 = 25-byte request and an 8-byte echo, 60 of them giving 1980 bytes. The
// clock write adds 17 + 8 bytes, so Write exceeds Read by 2005 bytes and 61 transactions.
TrafficSize WriteTrafficSize(std::size_t identifier_length) {
  TrafficSize size = ReadTrafficSize(identifier_length);
  for (uint16_t first = 0; first < kAreaRegisters; first += kWriteBlock)
    size.Add(9 + 2u * kWriteBlock, 8);
  size.Add(9 + 2u * kClockRegisters, 8);
  return size;
}

}  // namespace bench
