// Simulated meter: input = meter address, identifier length and bytes, then segments of line
// bytes, each a header byte (length in bits 0..5; bit 6: a silence before it; bit 7: append
// the right CRC and also hand the segment to the meter directly, past the framer).
#include <algorithm>
#include <chrono>

#include "Framer.h"
#include "Input.h"
#include "Meter.h"
#include "Properties.h"
#include "Rtu.h"
#include "ZmkUtils.h"

namespace vkp::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// Recomputes the CRC over the body and compares it with the whole frame.
bool GoodCrc(const Bytes& frame) {
  if (frame.size() < 3) return false;
  Bytes body(frame.begin(), frame.end() - 2);
  sim::rtu::AppendCrc(body);
  return body == frame;
}

// Big-endian, as on the wire.
uint16_t Get16(const Bytes& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// A 5-byte exception reply must carry code 1 for an unknown function. For functions 3, 16 and 17
// it must carry only the address or value code.
std::string CheckException(const Bytes& q, const Bytes& r) {
  if (r.size() != 5) return "exception reply of the wrong length";
  const bool known = q[1] == 3 || q[1] == 16 || q[1] == 17;
  if (!known && r[2] != sim::rtu::kIllegalFunction) return "unknown function without exception 1";
  if (known && r[2] != sim::rtu::kIllegalAddress && r[2] != sim::rtu::kIllegalValue)
    return "exception code " + std::to_string(r[2]) + " to a known function";
  return "";
}

std::string CheckData(const Bytes& q, const Bytes& r, std::size_t identifier) {
  switch (q[1]) {
    case 3: {
      const uint16_t count = Get16(q, 4);
      // A read request is exactly 8 bytes with a count of 1..127. The reply is 5 + 2 * count
      // bytes.
      if (q.size() != 8 || count == 0 || count > 127) return "bad read request answered";
      if (r[2] != 2 * count || r.size() != 5u + 2 * count) return "read reply of wrong length";
      return "";
    }
    case 16: {
      const uint16_t count = Get16(q, 4);
      // Example count 2: q[6] must be 4 and the request 13 bytes. The reply echoes the first 6
      // request bytes.
      if (q.size() < 9 || count == 0 || count > 123 || q[6] != 2 * count || q.size() != 9u + q[6]) {
        return "bad write request answered";
      }
      if (r.size() != 8 || !std::equal(r.begin(), r.begin() + 6, q.begin()))
        return "write reply is no echo";
      return "";
    }
    case 17:
      // r[3] is the identifier length and r[2] counts it plus one byte.
      if (r.size() < 6 || r[3] != identifier || r[2] != r[3] + 1 || r.size() != r[3] + 6u)
        return "identifier reply of the wrong form";
      return "";
    default:
      return "unknown function answered without an exception";
  }
}

std::string CheckAnswer(sim::Meter& meter, const Bytes& q, std::size_t identifier) {
  const sim::Answer a = meter.Handle(q.data(), q.size());
  // No fault is ever armed here, so any drop or delay is itself a violation.
  if (a.drop_link || a.delay_ms != 0) return "a fault without one armed";
  const Bytes& r = a.bytes;
  // Broadcast 0 or the meter's own address, in a frame of at least 4 bytes.
  const bool addressed = q.size() >= 4 && (q[0] == 0 || q[0] == meter.Address());
  // A frame with a bad CRC or another address must get no reply at all.
  if (!GoodCrc(q) || !addressed) return r.empty() ? "" : "answered a frame meant to be ignored";
  if (r.size() < 5) return "reply shorter than 5 bytes";
  if (!GoodCrc(r)) return "reply with a bad CRC";
  if (r[0] != q[0]) return "reply from another address";
  // A reply counts as an exception when it is 5 bytes long, or when the request's function already
  // had bit 7 set, so that r[1] equals q[1] either way.
  std::string bad =
      r[1] == (q[1] | 0x80) && (r.size() == 5 || (q[1] & 0x80))
          ? CheckException(q, r)
          : (r[1] == q[1] ? CheckData(q, r, identifier) : "reply to another function");
  return bad.empty() ? "" : bad + " (request of " + std::to_string(q.size()) + " bytes)";
}

}  // namespace

std::string CheckMeter(const uint8_t* data, std::size_t size) {
  Input in(data, size);
  sim::Meter meter;
  // A fixed clock: time moves only through the explicit silences below.
  const auto start = sim::SteadyClock::time_point() + std::chrono::hours(1);
  meter.SetTimeSource([start] { return start; });
  meter.SetNoise(0, 1);
  // Any byte 0..255 is taken as the address.
  meter.SetAddress(in.Byte());
  const Bytes id = in.Bytes(in.Byte());
  meter.SetIdentifier(std::string(id.begin(), id.end()));
  // The identifier goes out in Windows-1251, at most 240 bytes.
  const std::size_t identifier =
      std::min<std::size_t>(zmk::Utf8ToCp1251(std::string(id.begin(), id.end())).size(), 240);

  // The 5 ms silences below are longer than the 2 ms given to the framer.
  sim::RequestFramer framer(std::chrono::milliseconds(2));
  auto now = start;
  while (!in.Empty()) {
    const uint8_t header = in.Byte();
    // Header bits 0..5 give a length of 0..63.
    Bytes segment = in.Bytes(header & 0x3F);
    if (header & 0x80) sim::rtu::AppendCrc(segment);
    if (header & 0x40) now += std::chrono::milliseconds(5);
    const auto result = framer.Push(segment.data(), segment.size(), now);
    for (const Bytes& frame : result.frames) {
      const int length = sim::rtu::RequestLength(frame.data(), frame.size());
      // The framer's frame must be exactly one request, by its declared length, with a good CRC.
      if (length < 0 || static_cast<std::size_t>(length) != frame.size() || !GoodCrc(frame))
        return "the framer passed a frame that is no whole request";
      if (std::string bad = CheckAnswer(meter, frame, identifier); !bad.empty()) return bad;
    }
    // Direct hand-over checks the meter on the segment itself, whose CRC was just appended.
    if (header & 0x80) {
      if (std::string bad = CheckAnswer(meter, segment, identifier); !bad.empty())
        return bad + " (direct)";
    }
  }
  return "";
}

}  // namespace vkp::fuzz
