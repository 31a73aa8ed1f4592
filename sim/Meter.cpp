/*
 * Serves a simulated meter's registers to links and to test code, with every public call taken
 * under one mutex before it reaches the shared State. Wire requests enter through Handle, which
 * checks the CRC and the address. Reply then dispatches on the function code to the read, write or
 * identifier builders, and the fault set may reshape the reply last. Reads take the stored bank
 * values and let the device overlay live ones. Writes store the values, let the device react to
 * them, and save the bank and the device snapshot to the state file when one is set.
 */
#include "Meter.h"

#include <bit>
#include <filesystem>

#include "Device.h"
#include "Faults.h"
#include "Registers.h"
#include "Rtu.h"
#include "ZmkUtils.h"

namespace vkp::sim {
namespace {

// Keeps the function-17 byte count, which is the identifier length plus one, within a single byte:
// 240 + 1 = 241.
constexpr std::size_t kMaxIdentifier = 240;

}  // namespace

struct Meter::State {
  RegisterBank bank;
  Device device;
  uint8_t address = 0;
  std::string identifier;  // Windows-1251
  LineTiming timing;
  FaultSet faults;
  Counters counters;
  std::string state_path;
  std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };

  std::vector<uint16_t> Read(uint16_t first, uint16_t count);
  void Write(uint16_t first, const uint16_t* values, uint16_t count);
  bool Save(std::string* error);
  std::vector<uint8_t> ReplyRead(const uint8_t* frame);
  std::vector<uint8_t> ReplyWrite(const uint8_t* frame, std::size_t size);
  std::vector<uint8_t> ReplyIdentifier(const uint8_t* frame);
  std::vector<uint8_t> Reply(const uint8_t* frame, std::size_t size);
};

// Copies the stored values first, then lets the device replace the live registers it owns. A read
// therefore returns the same values whether it comes from the wire or from ReadRegisters.
std::vector<uint16_t> Meter::State::Read(uint16_t first, uint16_t count) {
  std::vector<uint16_t> values(count);
  for (uint16_t i = 0; i < count; ++i)
    values[i] = bank.Get(static_cast<uint16_t>(first + i));
  device.Overlay(bank, first, values, now());
  return values;
}

// Stores every value before calling AfterWrite, so the device sees the whole write at once rather
// than one register at a time. A save failure is only counted in saves_failed and is not reported
// to the writer.
void Meter::State::Write(uint16_t first, const uint16_t* values, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    bank.Set(static_cast<uint16_t>(first + i), values[i]);
  device.AfterWrite(bank, first, count, now());
  if (!state_path.empty() && !Save(nullptr)) ++counters.saves_failed;
}

bool Meter::State::Save(std::string* error) {
  if (state_path.empty()) {
    if (error) *error = "no state file";
    return false;
  }
  // The file holds the bank together with the device's snapshot at the current time, so a later
  // UseStateFile can restore both.
  return WriteFileAtomic(state_path, bank.Serialize(device.Save(now())), error);
}

// The request is the address, the function, the first register (2 bytes), the count (2 bytes) and
// the CRC. For a count of 3, the reply is the address, the function, a byte count of 6, six data
// bytes and the CRC.
std::vector<uint8_t> Meter::State::ReplyRead(const uint8_t* frame) {
  const uint16_t first = rtu::Get16(frame + 2);
  const uint16_t count = rtu::Get16(frame + 4);
  if (count == 0 || count > rtu::kMaxReadCount) {
    return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalValue);
  }
  if (!RegisterBank::Holds(first, count)) {
    return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalAddress);
  }
  std::vector<uint8_t> reply{frame[0], frame[1], static_cast<uint8_t>(2 * count)};
  for (uint16_t v : Read(first, count))
    rtu::Put16(reply, v);
  rtu::AppendCrc(reply);
  return reply;
}

// The request is the address, the function, the first register, the count, the byte count, the
// data and the CRC, so its size must be 9 plus the byte count. For a count of 2 the byte count is
// 4 and the frame is 13 bytes. The reply echoes the first 6 bytes of the request.
std::vector<uint8_t> Meter::State::ReplyWrite(const uint8_t* frame, std::size_t size) {
  const uint16_t first = rtu::Get16(frame + 2);
  const uint16_t count = rtu::Get16(frame + 4);
  if (count == 0 || count > rtu::kMaxWriteCount || frame[6] != 2 * count || size != 9u + frame[6]) {
    return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalValue);
  }
  if (!RegisterBank::Holds(first, count)) {
    return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalAddress);
  }
  std::vector<uint16_t> values(count);
  for (uint16_t i = 0; i < count; ++i)
    values[i] = rtu::Get16(frame + 7 + 2 * i);
  Write(first, values.data(), count);
  std::vector<uint8_t> reply(frame, frame + 6);
  rtu::AppendCrc(reply);
  return reply;
}

// The data starts with the identifier length, so the byte count is that length plus one. The
// default identifier "VKP-ZRN v1.23\r\n" is 15 bytes, which gives a byte count of 16 followed by
// the byte 15. The size of the request frame is not checked here.
std::vector<uint8_t> Meter::State::ReplyIdentifier(const uint8_t* frame) {
  const auto n = static_cast<uint8_t>(identifier.size());
  std::vector<uint8_t> reply;
  reply.reserve(n + 6u);
  for (uint8_t b : {frame[0], frame[1], static_cast<uint8_t>(n + 1), n})
    reply.push_back(b);
  for (char c : identifier)
    reply.push_back(static_cast<uint8_t>(c));
  rtu::AppendCrc(reply);
  return reply;
}

// Each function counter is bumped before the size is validated, so a malformed request of a known
// function is still counted. A read must be exactly 8 bytes (6 header bytes plus the CRC). A write
// must reach at least frame[6] and the CRC before ReplyWrite reads them.
std::vector<uint8_t> Meter::State::Reply(const uint8_t* frame, std::size_t size) {
  switch (frame[1]) {
    case rtu::kReadHolding:
      ++counters.fn3;
      if (size != 8) return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalValue);
      return ReplyRead(frame);
    case rtu::kWriteMultiple:
      ++counters.fn16;
      if (size < 9) return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalValue);
      return ReplyWrite(frame, size);
    case rtu::kReportId:
      ++counters.fn17;
      return ReplyIdentifier(frame);
    default:
      return rtu::ExceptionReply(frame[0], frame[1], rtu::kIllegalFunction);
  }
}

// The identifier is kept in Windows-1251, the encoding sent on the wire. The device starts from
// the fresh bank at the current time source.
Meter::Meter() : state_(std::make_unique<State>()) {
  state_->identifier = zmk::Utf8ToCp1251(kDefaultIdentifier);
  state_->device.Start(state_->bank, state_->now());
}

Meter::~Meter() = default;

void Meter::SetAddress(uint8_t address) {
  std::lock_guard lock(mutex_);
  // An address above 247 leaves the current one unchanged, without any error.
  if (address <= 247) state_->address = address;
}

uint8_t Meter::Address() const {
  std::lock_guard lock(mutex_);
  return state_->address;
}

void Meter::SetIdentifier(std::string_view utf8) {
  // The conversion runs outside the lock. Truncation cuts at a byte count, which is also a
  // character count because the encoding is single-byte.
  std::string bytes = zmk::Utf8ToCp1251(utf8);
  if (bytes.size() > kMaxIdentifier) bytes.resize(kMaxIdentifier);
  std::lock_guard lock(mutex_);
  state_->identifier = std::move(bytes);
}

std::string Meter::Identifier() const {
  std::lock_guard lock(mutex_);
  return zmk::Cp1251ToUtf8(state_->identifier);
}

void Meter::SetLineTiming(const LineTiming& timing) {
  std::lock_guard lock(mutex_);
  state_->timing = timing;
}

LineTiming Meter::GetLineTiming() const {
  std::lock_guard lock(mutex_);
  return state_->timing;
}

std::optional<std::vector<uint16_t>> Meter::ReadRegisters(uint16_t first, uint16_t count) {
  std::lock_guard lock(mutex_);
  // Only the range the bank holds is checked here; the wire's per-request count limit does not
  // apply to this call.
  if (!RegisterBank::Holds(first, count)) return std::nullopt;
  return state_->Read(first, count);
}

bool Meter::WriteRegisters(uint16_t first, const std::vector<uint16_t>& values) {
  // Rejects sizes that would wrap when narrowed to a 16-bit count.
  if (values.size() > 0xFFFF) return false;
  const auto count = static_cast<uint16_t>(values.size());
  std::lock_guard lock(mutex_);
  if (!RegisterBank::Holds(first, count)) return false;
  state_->Write(first, values.data(), count);
  return true;
}

std::optional<uint16_t> Meter::Register(uint16_t r) {
  const auto values = ReadRegisters(r, 1);
  if (!values) return std::nullopt;
  return values->front();
}

bool Meter::SetRegister(uint16_t r, uint16_t value) {
  return WriteRegisters(r, {value});
}

std::optional<int32_t> Meter::Int32(uint16_t r) {
  const auto values = ReadRegisters(r, 2);
  if (!values) return std::nullopt;
  // The first register is the high half: registers 0x1234 and 0x5678 give 0x12345678.
  return static_cast<int32_t>(static_cast<uint32_t>((*values)[0]) << 16 | (*values)[1]);
}

bool Meter::SetInt32(uint16_t r, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  // Splits into the high half first; -1 becomes 0xFFFF, 0xFFFF.
  return WriteRegisters(r, {static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits)});
}

std::optional<float> Meter::Float(uint16_t r) {
  const auto bits = Int32(r);
  if (!bits) return std::nullopt;
  return std::bit_cast<float>(*bits);
}

bool Meter::SetFloat(uint16_t r, float value) {
  return SetInt32(r, std::bit_cast<int32_t>(value));
}

void Meter::ArmFault(Fault kind, int count, uint32_t param) {
  std::lock_guard lock(mutex_);
  state_->faults.Arm(kind, count, param);
}

void Meter::ClearFault(Fault kind) {
  std::lock_guard lock(mutex_);
  state_->faults.Clear(kind);
}

void Meter::ClearFaults() {
  std::lock_guard lock(mutex_);
  state_->faults.ClearAll();
}

int Meter::FaultRemaining(Fault kind) const {
  std::lock_guard lock(mutex_);
  return state_->faults.Remaining(kind);
}

Counters Meter::GetCounters() const {
  std::lock_guard lock(mutex_);
  return state_->counters;
}

void Meter::ResetCounters() {
  std::lock_guard lock(mutex_);
  state_->counters = Counters{};
}

bool Meter::UseStateFile(const std::string& path, std::string* error) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // The file is parsed into local objects and committed only after deserialization succeeds, so a
  // failure leaves the registers and the previous path untouched. A missing file is accepted:
  // nothing is loaded, and the first write creates it.
  if (std::filesystem::exists(path, ec)) {
    const auto bytes = ReadWholeFile(path, error);
    if (!bytes) return false;
    RegisterBank bank;
    DeviceState device;
    if (!bank.Deserialize(*bytes, &device, error)) return false;
    state_->bank = bank;
    state_->device.Restore(device, state_->now());
  } else if (ec) {
    if (error) *error = "cannot check " + path + ": " + ec.message();
    return false;
  }
  state_->state_path = path;
  return true;
}

bool Meter::SaveState(std::string* error) {
  std::lock_guard lock(mutex_);
  return state_->Save(error);
}

void Meter::SetTimeSource(std::function<SteadyClock::time_point()> now) {
  if (!now) return;
  std::lock_guard lock(mutex_);
  // Reads the old clock before the swap, so Rebase can carry the device's time across to the new
  // source without a jump.
  const auto old_now = state_->now();
  state_->now = std::move(now);
  state_->device.Rebase(old_now, state_->now());
}

void Meter::SetNoise(double relative, uint32_t seed) {
  std::lock_guard lock(mutex_);
  state_->device.LiveReadings().SetNoise(relative, seed);
}

void Meter::SetReferences(double ohms, double milliamps) {
  std::lock_guard lock(mutex_);
  state_->device.LiveReadings().SetReferences(ohms, milliamps);
}

// Bad or null frames and frames for other addresses produce an empty Answer and only bump a
// counter. Address 0 is answered whatever the meter's own address is.
Answer Meter::Handle(const uint8_t* frame, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (!frame || !rtu::CrcOk(frame, size)) {
    ++state_->counters.bad_crc;
    return {};
  }
  if (frame[0] != 0 && frame[0] != state_->address) {
    ++state_->counters.other_address;
    return {};
  }
  std::vector<uint8_t> reply = state_->Reply(frame, size);
  // Exception replies carry the function code with its high bit set.
  if (reply[1] & 0x80) ++state_->counters.exceptions;
  // Faults act last, only on an answer that was actually built for this meter.
  return state_->faults.Apply(std::move(reply));
}

void Meter::CountBadCrc() {
  std::lock_guard lock(mutex_);
  ++state_->counters.bad_crc;
}

void Meter::CountGarbage() {
  std::lock_guard lock(mutex_);
  ++state_->counters.garbage;
}

void Meter::CountPartialDropped() {
  std::lock_guard lock(mutex_);
  ++state_->counters.partial_dropped;
}

}  // namespace vkp::sim
