// Serial device on Windows: overlapped COM handle, 8N1, reads only what the driver has queued.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#include <windows.h>

#include <atomic>

#include "PortBackends.h"

namespace zmk {

namespace {

constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// What the calls on a port report once its device has gone (a USB adapter pulled out, the far
// end of a virtual port closed).
bool IsGoneError(DWORD error) {
  return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_REMOVED ||
         error == ERROR_ACCESS_DENIED || error == ERROR_OPERATION_ABORTED ||
         error == ERROR_GEN_FAILURE || error == ERROR_NOT_READY ||
         error == ERROR_DEVICE_NOT_CONNECTED;
}

// "COMn" is opened as "\\.\COMn", which works for every port number.
std::string Win32DevicePath(const std::string& name) {
  if (name.size() > 3 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "com") == 0) &&
      name.find_first_not_of("0123456789", 3) == std::string::npos) {
    return "\\\\.\\" + name;
  }
  return name;
}

class Win32Port final : public PortBackend {
 public:
  explicit Win32Port(HANDLE handle)
      : handle_(handle),
        write_event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        read_event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        wait_event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~Win32Port() override;
  Win32Port(const Win32Port&) = delete;
  Win32Port& operator=(const Win32Port&) = delete;

  bool Ready() const { return write_event_ && read_event_ && wait_event_; }
  bool Write(const uint8_t* data, std::size_t size) override;
  int Read(uint8_t* data, std::size_t size) override;
  bool WaitReadable(uint32_t timeout_ms) override;
  void Purge() override { PurgeComm(handle_, kPurgeAll); }
  bool Gone() const override { return gone_.load(); }

 private:
  // Bytes in the driver's input queue; -1 when the device is gone.
  long Queued();
  void Fail(DWORD error) {
    if (IsGoneError(error)) gone_.store(true);
  }
  // Waits for EV_RXCHAR: 1 on an event, 0 on timeout, -1 when the driver cannot wait.
  int WaitCommChar(DWORD timeout_ms);
  bool PollQueue(uint32_t timeout_ms);

  HANDLE handle_;
  HANDLE write_event_;
  HANDLE read_event_;
  HANDLE wait_event_;
  // The event wait's OVERLAPPED and mask live as long as the port: a driver may still write
  // them after the wait was cancelled and reported complete (seen under Wine), which on the
  // stack overwrote the frames of later calls.
  OVERLAPPED wait_ov_{};
  DWORD wait_mask_ = 0;
  std::atomic<bool> gone_{false};
  bool comm_events_failed_ = false;
};

Win32Port::~Win32Port() {
  CloseHandle(handle_);
  for (HANDLE event : {write_event_, read_event_, wait_event_}) {
    if (event) CloseHandle(event);
  }
}

bool Win32Port::Write(const uint8_t* data, std::size_t size) {
  if (size > MAXDWORD) return false;
  OVERLAPPED ov{};
  ov.hEvent = write_event_;
  ResetEvent(write_event_);
  DWORD written = 0;
  if (!WriteFile(handle_, data, static_cast<DWORD>(size), &written, &ov)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING || !GetOverlappedResult(handle_, &ov, &written, TRUE)) {
      Fail(error == ERROR_IO_PENDING ? GetLastError() : error);
      return false;
    }
  }
  return written == size;
}

long Win32Port::Queued() {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(handle_, &errors, &stat)) {
    Fail(GetLastError());
    return gone_.load() ? -1 : 0;
  }
  return static_cast<long>(stat.cbInQue);
}

// An overlapped read with nothing queued may stay pending (Wine), so only queued bytes are read.
int Win32Port::Read(uint8_t* data, std::size_t size) {
  if (gone_.load()) return -1;
  const long queued = Queued();
  if (queued <= 0) return static_cast<int>(queued);
  const std::size_t available = static_cast<std::size_t>(queued);
  const DWORD want = static_cast<DWORD>(size < available ? size : available);
  OVERLAPPED ov{};
  ov.hEvent = read_event_;
  ResetEvent(read_event_);
  DWORD got = 0;
  if (!ReadFile(handle_, data, want, &got, &ov)) {
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING || !GetOverlappedResult(handle_, &ov, &got, TRUE)) {
      Fail(error == ERROR_IO_PENDING ? GetLastError() : error);
      return gone_.load() ? -1 : 0;
    }
  }
  return static_cast<int>(got);
}

int Win32Port::WaitCommChar(DWORD timeout_ms) {
  wait_ov_ = OVERLAPPED{};
  wait_ov_.hEvent = wait_event_;
  ResetEvent(wait_event_);
  wait_mask_ = 0;
  if (WaitCommEvent(handle_, &wait_mask_, &wait_ov_)) return 1;
  if (GetLastError() != ERROR_IO_PENDING) return -1;
  DWORD transferred = 0;
  if (WaitForSingleObject(wait_event_, timeout_ms) == WAIT_OBJECT_0) {
    return GetOverlappedResult(handle_, &wait_ov_, &transferred, FALSE) ? 1 : -1;
  }
  // Ends the pending wait (a new mask completes it) before the next one starts.
  SetCommMask(handle_, EV_RXCHAR);
  CancelIoEx(handle_, &wait_ov_);
  GetOverlappedResult(handle_, &wait_ov_, &transferred, TRUE);
  return 0;
}

bool Win32Port::PollQueue(uint32_t timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    if (Queued() != 0) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(1);
  }
}

// Waits for EV_RXCHAR; where the driver cannot (Wine on a pseudo-terminal) polls the queue.
bool Win32Port::WaitReadable(uint32_t timeout_ms) {
  if (gone_.load() || Queued() != 0) return true;
  if (!comm_events_failed_) {
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
      const int rc = WaitCommChar(left);
      if (rc < 0) {
        comm_events_failed_ = true;
        break;
      }
      if (Queued() != 0) return true;
      if (rc == 0 || left == 0) return false;
    }
  }
  return PollQueue(timeout_ms);
}

}  // namespace

std::unique_ptr<PortBackend> OpenDevicePort(const std::string& name, uint32_t baud) {
  const std::string path = Win32DevicePath(name);
  HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  auto port = std::make_unique<Win32Port>(handle);
  if (!port->Ready()) return nullptr;
  // As the device has always been set up: results of these calls are not examined.
  SetupComm(handle, 1024, 1024);
  PurgeComm(handle, kPurgeAll);
  COMMTIMEOUTS timeouts{};
  GetCommTimeouts(handle, &timeouts);
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  SetCommTimeouts(handle, &timeouts);
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  GetCommState(handle, &dcb);
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  SetCommState(handle, &dcb);
  SetCommMask(handle, EV_RXCHAR);
  return port;
}

}  // namespace zmk
