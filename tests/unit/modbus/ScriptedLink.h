// A scripted in-process device for the Modbus master's tests: records every request written
// and answers each one from a script (or a responder once the script is used up).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zmk::test {

using Bytes = std::vector<uint8_t>;

// The device's reaction to one request.
struct Answer {
  Bytes bytes;            // sent back, in order
  uint32_t delay_ms = 0;  // before the first byte
  uint32_t gap_ms = 0;    // between bytes
  bool gone = false;      // the device goes away on taking the request
};

// "01 03 0A" -> {0x01, 0x03, 0x0A}.
Bytes Hex(const std::string& text);

// The frame with its CRC (low byte first) appended.
Bytes WithCrc(Bytes frame);
Answer Reply(Bytes frame_without_crc, uint32_t delay_ms = 0, uint32_t gap_ms = 0);
Answer Raw(Bytes bytes);
Answer Silence();
Answer GoneOnRequest();

// A register map answering functions 3 and 16 (exception 2 for registers it lacks) and
// function 17 with `identifier`.
class RegisterDevice {
 public:
  std::map<uint16_t, uint16_t> regs;
  Bytes identifier = {'D', 'L', 'X', '-', '1', '2', '.', '0', '4'};
  Answer operator()(const Bytes& request);
};

class ScriptedLink {
 public:
  // Installs itself as the in-process device factory ("sim..." port names) until destroyed.
  ScriptedLink();
  ~ScriptedLink();
  ScriptedLink(const ScriptedLink&) = delete;
  ScriptedLink& operator=(const ScriptedLink&) = delete;

  void Push(Answer answer);
  void Push(std::initializer_list<Answer> answers);
  // Answers requests once the script is used up; without one the device is silent.
  void SetResponder(std::function<Answer(const Bytes& request)> responder);
  // Bytes already waiting in the input queue (a stale reply).
  void QueueInput(const Bytes& bytes);
  // Makes the next count writes fail (the device stays; nothing reaches it).
  void FailWrites(int count);
  // Makes the next Open fail.
  void FailOpen(bool fail);

  const std::vector<Bytes>& Requests() const;
  // "P" for each purge, "W" for each write, "X" for each failed write, in order.
  const std::string& Events() const;
  int Opens() const;

 private:
  std::shared_ptr<struct LinkState> state_;
};

}  // namespace zmk::test
