// vkp-meter-sim: the simulated meter on a pseudo-terminal and/or a TCP port.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MeterSim.h"
#include "Options.h"

namespace {

// Flushed at once, so a process reading stdout through a pipe sees each path as it is printed.
void PrintLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "vkp-meter-sim: %s\n", message.c_str());
  return 1;
}

// Applied before any server starts, so the first request already sees them; faults are armed in
// the order given.
void Configure(vkp::sim::Meter& meter, const vkp::sim::Options& options) {
  meter.SetAddress(options.address);
  meter.SetLineTiming(options.timing);
  meter.SetIdentifier(options.identifier);
  for (const auto& fault : options.faults)
    meter.ArmFault(fault.kind, fault.count, fault.param);
}

void ReportCounters(const vkp::sim::Meter& meter) {
  const vkp::sim::Counters c = meter.GetCounters();
  std::fprintf(
      stderr,
      "requests: fn3 %llu, fn16 %llu, fn17 %llu; exceptions %llu, bad CRC %llu, "
      "other address %llu, garbage %llu, partial %llu, failed saves %llu\n",
      static_cast<unsigned long long>(c.fn3), static_cast<unsigned long long>(c.fn16),
      static_cast<unsigned long long>(c.fn17), static_cast<unsigned long long>(c.exceptions),
      static_cast<unsigned long long>(c.bad_crc), static_cast<unsigned long long>(c.other_address),
      static_cast<unsigned long long>(c.garbage),
      static_cast<unsigned long long>(c.partial_dropped),
      static_cast<unsigned long long>(c.saves_failed));
}

}  // namespace

int main(int argc, char** argv) {
  vkp::sim::Options options;
  std::string error;
  // argv[0] is the program name and is skipped.
  if (!vkp::sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fputs(vkp::sim::Usage().c_str(), stderr);
    return Fail(error);
  }
  if (options.help) {
    std::fputs(vkp::sim::Usage().c_str(), stdout);
    return 0;
  }
  // Block the stop signals before any thread starts, so that only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads created later inherit this mask, so neither server thread takes SIGINT or SIGTERM.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto meter = std::make_shared<vkp::sim::Meter>();
  Configure(*meter, options);
  // A state file that fails to load ends the program before any link opens.
  if (!options.state.empty() && !meter->UseStateFile(options.state, &error)) return Fail(error);

  vkp::sim::PtyServer pty(meter);
  vkp::sim::TcpServer tcp(meter);
  if (options.pty) {
    // Set before Start, so the path of a re-created terminal is printed the same way as the first
    // one.
    pty.SetPathListener(PrintLine);
    if (!pty.Start(options.link, &error)) return Fail(error);
    PrintLine(pty.Path());
  }
  if (options.tcp) {
    if (!tcp.Start(options.tcp_port, options.tcp_address, &error)) return Fail(error);
    PrintLine("tcp://" + options.tcp_address + ":" + std::to_string(tcp.Port()));
  }
  int signal = 0;
  // Blocks until SIGINT or SIGTERM arrives; both servers stop before the counters are read, so the
  // counts are final.
  sigwait(&stop_signals, &signal);
  pty.Stop();
  tcp.Stop();
  // Goes to stderr, leaving stdout to the link paths.
  ReportCounters(*meter);
  return 0;
}
