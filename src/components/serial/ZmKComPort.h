// Serial-port component: one port, opened 8N1 at BaudRate, single-byte non-blocking reads,
// whole-frame writes, an optional receive thread with events on the owner's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zmk {

// One open device behind TzmkComPort. Implementations: POSIX tty, Win32 COM, TCP, in-process.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Writes every byte and waits until they have been handed to the device; false on failure.
  virtual bool Write(const uint8_t* data, std::size_t size) = 0;
  // Never blocks: bytes read (0 when nothing is queued), or -1 when the device is gone.
  virtual int Read(uint8_t* data, std::size_t size) = 0;
  // Waits up to timeout_ms for input. True as soon as a byte is queued or the device is gone.
  virtual bool WaitReadable(uint32_t timeout_ms) = 0;
  // Drops queued input and pending output.
  virtual void Purge() = 0;
  // True once the device has gone away (adapter unplugged, peer closed the connection).
  virtual bool Gone() const = 0;
};

// Creates the backend of an in-process device (the port name "sim" and "sim:<anything>").
using InProcessDeviceFactory =
    std::function<std::unique_ptr<PortBackend>(const std::string& name, uint32_t baud)>;
// Registers the factory for in-process devices; an empty function removes it.
void SetInProcessDeviceFactory(InProcessDeviceFactory factory);

// Opens the device a port name selects: "sim..." (in process), "tcp://host:port",
// "COMn" or "\\.\COMn" (Windows), anything else a device path (POSIX). Null on failure.
std::unique_ptr<PortBackend> OpenPortBackend(const std::string& name, uint32_t baud);

class TzmkCustomComPort;

using TOnReceiveByteEvent =
    std::function<void(TzmkCustomComPort* Sender, uint8_t ByteVal, uint32_t ThreadTick)>;
using TOnReceiveTimeout = std::function<void(TzmkCustomComPort* Sender, uint32_t ThreadTick)>;

class TzmkComPortRcvThread;

class TzmkCustomComPort {
 public:
  TzmkCustomComPort();
  virtual ~TzmkCustomComPort();
  TzmkCustomComPort(const TzmkCustomComPort&) = delete;
  TzmkCustomComPort& operator=(const TzmkCustomComPort&) = delete;

  bool IsOpen() const { return backend_ != nullptr; }
  std::string Version() const { return "v1.00"; }

  uint8_t ComPort() const { return com_port_; }
  void SetComPort(uint8_t value) { com_port_ = value; }
  uint32_t BaudRate() const { return baud_rate_; }
  void SetBaudRate(uint32_t value) { baud_rate_ = value; }
  // Device name; when empty the device is "\\.\COM" + ComPort (Windows) or "COM" + ComPort.
  const std::string& PortName() const { return port_name_; }
  void SetPortName(std::string value) { port_name_ = std::move(value); }
  // The name Open uses: PortName, or the COM device of ComPort.
  std::string DevicePath() const;

  uint32_t ThreadInterval() const { return thread_interval_; }
  void SetThreadInterval(uint32_t value);  // clamped to 10..10000
  uint32_t ThreadByteTimeout() const { return thread_byte_timeout_; }
  void SetThreadByteTimeout(uint32_t value);  // clamped to 10..1000
  bool ReceiveInThread() const { return receive_in_thread_; }
  void SetReceiveInThread(bool value) { receive_in_thread_ = value; }
  const TOnReceiveByteEvent& OnReceiveByte() const { return on_receive_byte_; }
  void SetOnReceiveByte(TOnReceiveByteEvent handler) { on_receive_byte_ = std::move(handler); }
  const TOnReceiveTimeout& OnReceiveTimeout() const { return on_receive_timeout_; }
  void SetOnReceiveTimeout(TOnReceiveTimeout handler) { on_receive_timeout_ = std::move(handler); }

  // How the receive thread reaches the owner's thread. When set, the thread queues each event
  // call, invokes the notifier (from the receive thread) and waits until the owner has run
  // RunPendingCalls on its own thread. When unset, handlers run on the receive thread.
  // The thread takes the notifier, the handlers and both intervals at Open. A handler run by
  // RunPendingCalls may call Close. A handler on the receive thread (no notifier) that calls
  // Close only stops the thread; the owner's next Close releases the port. No handler may
  // destroy the component. A notification that arrives after Close finds nothing to run.
  void SetSyncNotifier(std::function<void()> notifier);
  // Runs the queued event calls; call on the owner's thread.
  void RunPendingCalls();

  // Opens the device of DevicePath at BaudRate. On a port that is already open it closes it
  // first and opens it again, so the current properties take effect.
  bool Open();
  // Stops the receive thread (running its pending calls meanwhile) and releases the device.
  void Close();
  // Drops queued input and pending output; nothing on a closed port.
  void Purge();
  // Writes one byte and waits for its completion; false on a closed port.
  bool WriteByte(uint8_t byte);
  // Takes one queued byte without waiting; false when none is queued, on a closed port, and
  // while ReceiveInThread is on (then the port is not touched).
  bool ReadByte(uint8_t& byte);

  // Writes a whole frame in one write and waits for its completion.
  bool WriteBlock(const uint8_t* data, std::size_t size);
  // Waits up to timeout_ms for a received byte; true when one is queued (or the port is gone).
  // False at once on a closed port and while ReceiveInThread is on.
  bool WaitInput(uint32_t timeout_ms);
  // True when the open device has gone away (adapter unplugged, connection dropped).
  bool IsGone() const;

  // A flag that another thread may set to stop the waits: while it is set WaitInput returns
  // false at once, and a wait in progress ends within kCancelSliceMs. Null: no flag. The flag
  // must outlive its use here; set it from the thread that uses the port.
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }
  bool CancelRequested() const { return cancel_ != nullptr && cancel_->load(); }
  static constexpr uint32_t kCancelSliceMs = 40;

 private:
  friend class TzmkComPortRcvThread;
  std::unique_ptr<PortBackend> backend_;
  std::unique_ptr<TzmkComPortRcvThread> thread_;
  uint8_t com_port_ = 1;
  uint32_t baud_rate_ = 9600;
  std::string port_name_;
  uint32_t thread_interval_ = 100;
  uint32_t thread_byte_timeout_ = 10;
  bool receive_in_thread_ = false;
  TOnReceiveByteEvent on_receive_byte_;
  TOnReceiveTimeout on_receive_timeout_;
  std::shared_ptr<struct SyncQueue> sync_;
  std::function<void()> sync_notifier_;
  const std::atomic<bool>* cancel_ = nullptr;

  void StopThread();
};

class TzmkComPort : public TzmkCustomComPort {};

}  // namespace zmk
