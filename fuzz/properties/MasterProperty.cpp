// Modbus master: input = call count (1..4), the calls (7 bytes each), then the line's answers,
// each a flags byte (bit 0: append the right CRC; bit 1: held for the next request, see
// MemoryLine.h; bit 2: 256 more bytes than the length byte says), a length byte and its bytes.
// A call: function selector, address, first register (2), count, buffer slack, attempts.
#include <cstring>
#include <optional>

#include "Input.h"
#include "MemoryLine.h"
#include "Properties.h"
#include "ZmKComPort.h"
#include "ZmkUtils.h"
#include "zmkModBusProtocol.h"

namespace vkp::fuzz {
namespace {

// Fills the caller's buffer so that any write outside the allowed bytes is seen. A write of the
// value 0xA5 itself would go unseen.
constexpr uint8_t kCanary = 0xA5;

struct Call {
  uint8_t function;
  uint8_t address;
  uint16_t first;
  uint16_t count;
  std::size_t buffer;  // function 3: bytes the caller offers
  uint8_t attempts;
};

// Consumes 7 bytes. Function 16 gets 1..123 registers, the others 0..127. The signed slack byte
// shifts the offered buffer, e.g. count 10 with slack 0xF0 (-16) offers 4 bytes, clamped at 0.
// Past the input's end every call is function 3, address 0, count 0, one attempt.
Call ReadCall(Input& in) {
  static constexpr uint8_t kFunctions[] = {3, 16, 17};
  Call c{};
  c.function = kFunctions[in.Byte() % 3];
  c.address = in.Byte() & 0x7F;
  c.first = in.U16();
  const uint8_t count = in.Byte();
  c.count = c.function == 16 ? 1 + count % 123 : count % 128;
  const int slack = static_cast<int8_t>(in.Byte());
  c.buffer = static_cast<std::size_t>(std::max(0, 2 * c.count + slack));
  c.attempts = 1 + in.Byte() % 4;
  return c;
}

Bytes WithCrc(Bytes frame) {
  const uint16_t crc = zmk::Crc16(0xFFFF, frame.data(), static_cast<int>(frame.size()));
  // The CRC goes out low byte first.
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// Recomputes the CRC over all but the last two bytes and compares the whole frame.
bool CrcOk(const Bytes& frame) {
  if (frame.size() < 3) return false;
  return WithCrc(Bytes(frame.begin(), frame.end() - 2)) == frame;
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

// The reply a successful call took: the bytes the master last reported as received.
std::string CheckReply(const Call& c, const std::optional<Bytes>& reply, const Bytes& request) {
  if (!reply) return "success without a reply";
  const Bytes& r = *reply;
  const std::string what = " (request " + Hex(request) + ", reply " + Hex(r) + ")";
  if (!CrcOk(r)) return "reply with a bad CRC taken" + what;
  // A request to address 0 is answered with the meter's own address.
  if (c.address != 0 && r[0] != c.address) return "reply from another address taken" + what;
  // The size check also guards the reads of r[2] and r[3] below.
  if (r.size() < 5 || r[1] != c.function) return "reply to another function taken" + what;
  switch (c.function) {
    case 3:
      // Example: count 3 needs r[2] = 6 and 11 bytes in all.
      if (r[2] != 2 * c.count || r.size() != 5u + 2 * c.count)
        return "reply with another byte count taken" + what;
      break;
    case 16:
      // Compares bytes 1..5 (function, first register, count). Byte 0 may differ for a request to
      // address 0.
      if (r.size() != 8 || !std::equal(r.begin() + 1, r.begin() + 6, request.begin() + 1))
        return "reply that is no echo taken" + what;
      break;
    default:
      // r[3] is the identifier length: 6 bytes of framing around it.
      if (r.size() != r[3] + 6u) return "identifier reply of the wrong length taken" + what;
  }
  return "";
}

std::string RunCall(zmk::TzmkModBusProtocol& master, const MemoryLine& line, const Call& c,
                    std::optional<Bytes>& reply) {
  master.SetNetAddr(c.address);
  master.SetRepeatCount(c.attempts);
  // Lets a success be checked for a new request.
  const std::size_t sent_before = line.Requests().size();
  // Clears a reply from an earlier call so it cannot vouch for this one.
  reply.reset();
  bool ok = false;
  // The master is told c.buffer bytes; the 16 extra bytes are canaries that catch an overrun.
  Bytes buffer(c.buffer + 16, kCanary);
  if (c.function == 3) {
    ok = master.ReadRegisters(c.first, c.count, buffer.data(), c.buffer);
  } else if (c.function == 16) {
    Bytes source(2u * c.count);
    for (std::size_t i = 0; i < source.size(); ++i)
      source[i] = static_cast<uint8_t>(i * 7 + c.first);
    ok = master.WriteRegisters(c.first, c.count, source.data());
  } else {
    // The starting text shows whether a failed call touched id; a failure may leave it or empty
    // it, nothing else.
    std::string id = "unchanged";
    master.GetDevID(id);
    ok = master.LastError() == zmk::kErrOk;
    if (!ok && id != "unchanged" && !id.empty()) return "a failed identification gave a text";
    if (ok) {
      for (unsigned char ch : id) {
        if (ch <= 20) return "identifier with a control code";
      }
    }
  }
  // Only a successful read may fill bytes 0 .. 2 * count - 1, e.g. count 4 frees bytes 0..7 and
  // every later byte must still be the canary.
  const std::size_t filled = ok && c.function == 3 ? 2u * c.count : 0;
  for (std::size_t i = filled; i < buffer.size(); ++i) {
    if (buffer[i] != kCanary) {
      return "the caller's buffer changed at byte " + std::to_string(i) + " of " +
             std::to_string(c.buffer) + (ok ? " after success" : " after a failure");
    }
  }
  if (!ok) return "";
  if (line.Requests().size() == sent_before) return "success without a request";
  const Bytes& request = line.Requests().back();
  if (std::string bad = CheckReply(c, reply, request); !bad.empty()) return bad;
  // The reply's data starts after address, function and byte count, at byte 3.
  if (c.function == 3 &&
      !std::equal(buffer.begin(), buffer.begin() + 2 * c.count, reply->begin() + 3)) {
    return "the caller's bytes are not the reply's data";
  }
  return "";
}

}  // namespace

std::string CheckMaster(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  // One to four calls, then every remaining byte scripts the line.
  const int calls = 1 + in.Byte() % 4;
  std::vector<Call> plan;
  for (int i = 0; i < calls; ++i)
    plan.push_back(ReadCall(in));
  MemoryLine line;
  while (!in.Empty()) {
    const uint8_t flags = in.Byte();
    // Flag 4 adds 256 to the length byte, so one answer can be up to 511 bytes.
    Bytes answer = in.Bytes(in.Byte() + ((flags & 4) ? 256u : 0u));
    line.Push((flags & 1) ? WithCrc(std::move(answer)) : std::move(answer), (flags & 2) != 0);
  }

  zmk::TzmkComPort port;
  // The "sim" name routes the port to the MemoryLine built above, which must exist before Open.
  port.SetPortName("sim:fuzz");
  if (!port.Open()) return "the in-memory port did not open";
  zmk::TzmkModBusProtocol master;
  master.SetComPort(&port);
  master.SetEWrite(true);
  master.SetPacketTimeout(10);
  master.SetByteTimeout(10);
  std::optional<Bytes> reply;
  // Keeps only received frames; each overwrites the last, so reply is the final frame the master
  // read.
  master.SetFrameObserver([&reply](bool sent, const uint8_t* frame, std::size_t n) {
    if (!sent) reply = Bytes(frame, frame + n);
  });
  for (const Call& c : plan) {
    if (std::string bad = RunCall(master, line, c, reply); !bad.empty()) return bad;
  }
  // The port is declared after the line, so on every return path it goes before the line
  // uninstalls its device.
  port.Close();
  return "";
}

}  // namespace vkp::fuzz
