// Links of the simulated meter that a real port reaches: a pseudo-terminal and a TCP server
// (RTU framing over TCP, as a serial-to-Ethernet gateway). Each runs one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Meter.h"

namespace vkp::sim {

class PtyServer {
 public:
  explicit PtyServer(std::shared_ptr<Meter> meter);
  ~PtyServer();  // stops
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  // Creates the pseudo-terminal and starts answering. With link_path, a symlink there points
  // to the terminal's end (replaced if it exists). False with a reason on failure.
  bool Start(const std::string& link_path = "", std::string* error = nullptr);
  void Stop();  // closes the terminal and removes the symlink
  // Path of the terminal's end a client opens. A dropped link makes a fresh terminal, so the
  // path may change; the symlink follows it.
  std::string Path() const;
  // Called (from the link thread) with the new path after a dropped link.
  void SetPathListener(std::function<void(const std::string&)> listener);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class TcpServer {
 public:
  explicit TcpServer(std::shared_ptr<Meter> meter);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Listens on bind_address:port (port 0 picks a free one). One client at a time; a new
  // connection replaces the current one. False with a reason on failure.
  bool Start(uint16_t port = 0, const std::string& bind_address = "127.0.0.1",
             std::string* error = nullptr);
  void Stop();
  uint16_t Port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vkp::sim
