// One run of a command: the parsed request, the terminal host, and device operations set up
// with the line options (retries, trace).
#pragma once

#include <memory>
#include <string>

#include "Cli.h"
#include "ConfigImage.h"
#include "Editor.h"
#include "Operations.h"
#include "Request.h"
#include "TerminalHost.h"

namespace vkp::cli {

// Device operations whose master's LastError the host adds to error messages while they live.
class OperationsHandle {
 public:
  OperationsHandle(std::unique_ptr<ops::DeviceOperations> ops, TerminalHost& host);
  ~OperationsHandle();
  OperationsHandle(const OperationsHandle&) = delete;
  OperationsHandle& operator=(const OperationsHandle&) = delete;
  ops::DeviceOperations* operator->() const { return ops_.get(); }
  ops::DeviceOperations& operator*() const { return *ops_; }

 private:
  std::unique_ptr<ops::DeviceOperations> ops_;
  TerminalHost& host_;
};

class Session {
 public:
  Session(const cli::Request& request, Environment& env);

  const cli::Request& Request() const { return request_; }
  Environment& Env() { return env_; }
  TerminalHost& Host() { return host_; }

  // Port, speed and address of the command line.
  ops::ConnectionSettings Settings() const;
  // Device operations on the caller's image and editor, with the line options applied; error
  // messages carry the LastError of their master.
  OperationsHandle Operations(config::ConfigImage& image, editor::Editor& editor);

  // An image from a file or, for "meter", from the meter. 0, or the exit status of the failure
  // (reported on err).
  int LoadImage(const std::string& source, config::ConfigImage& image);
  // An image from a .cx4 file; 0 or kExitFile (reported on err).
  int LoadFile(const std::string& path, config::ConfigImage& image);
  // The meter's configuration area through the operations' Read; 0 or an exit status.
  int ReadMeter(config::ConfigImage& image);
  // kExitUsage with a message when no port was given.
  int RequirePort();

  // The status of an operation that ended with `outcome`: 0 after kDone without an error
  // message, kExitUsage for an unanswered question, 1 otherwise.
  int StatusOf(ops::Outcome outcome) const;

 private:
  const cli::Request& request_;
  Environment& env_;
  TerminalHost host_;
};

}  // namespace vkp::cli
