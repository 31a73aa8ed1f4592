// Link benchmark: the traffic of one Read and one Write against the simulated meter on a
// pseudo-terminal paced at the line speed, timed for TzmkModBusProtocol and for libmodbus,
// each as a ratio to the wire-time limit (10 bit times a byte plus the meter's turnarounds).
// A pseudo-terminal delays only what the meter sends, so a second limit counts the replies
// alone: it is the floor a run can actually reach here.
//
//   bench_link [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "LinkClients.h"
#include "MeterSim.h"
#include "ZmkUtils.h"

namespace {

constexpr uint8_t kAddress = 1;
constexpr uint32_t kTurnaroundMs = 1;

using Opener = std::unique_ptr<bench::LinkClient> (*)(const std::string&, uint32_t, uint8_t);
using Traffic = bool (*)(bench::LinkClient&);

// One timed run of the traffic on a freshly opened client (the port is exclusive, so the two
// masters take turns); negative when the port fails to open or the traffic fails.
double RunSeconds(Opener open, Traffic traffic, const std::string& path, uint32_t baud) {
  auto client = open(path, baud, kAddress);
  if (!client) return -1;
  const auto start = std::chrono::steady_clock::now();
  if (!traffic(*client)) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// Runs of the two masters interleaved, so that a change in the machine's load hits both.
bool MedianSeconds(Traffic traffic, const std::string& path, uint32_t baud, int repetitions,
                   double& zmk, double& lib) {
  std::vector<double> zmk_runs;
  std::vector<double> lib_runs;
  for (int i = 0; i < repetitions; ++i) {
    zmk_runs.push_back(RunSeconds(bench::OpenZmkClient, traffic, path, baud));
    lib_runs.push_back(RunSeconds(bench::OpenLibmodbusClient, traffic, path, baud));
    if (zmk_runs.back() < 0 || lib_runs.back() < 0) {
      std::fprintf(stderr, "%s failed at %u bit/s\n", zmk_runs.back() < 0 ? "zmk" : "libmodbus",
                   baud);
      return false;
    }
  }
  zmk = Median(zmk_runs);
  lib = Median(lib_runs);
  return true;
}

double WireSeconds(uint64_t bytes, uint64_t transactions, uint32_t baud) {
  return static_cast<double>(bytes) * 10.0 / baud +
         static_cast<double>(transactions) * kTurnaroundMs / 1000.0;
}

struct Row {
  const char* name;
  Traffic traffic;
  bench::TrafficSize size;
};

bool RunBaud(vkp::sim::Meter& meter, const std::string& path, uint32_t baud, int repetitions) {
  meter.SetLineTiming({baud, kTurnaroundMs, false});
  const std::size_t id_length = zmk::Utf8ToCp1251(meter.Identifier()).size();
  const Row rows[] = {
      {"Read", bench::ReadTraffic, bench::ReadTrafficSize(id_length)},
      {"Write", bench::WriteTraffic, bench::WriteTrafficSize(id_length)},
  };
  for (const Row& row : rows) {
    const double limit = WireSeconds(row.size.bytes, row.size.transactions, baud);
    const double paced = WireSeconds(row.size.reply_bytes, row.size.transactions, baud);
    double zmk = 0;
    double lib = 0;
    if (!MedianSeconds(row.traffic, path, baud, repetitions, zmk, lib)) return false;
    std::printf("%-6u %-5s %5llu %4llu %8.1f %8.1f | %8.1f %6.3f %6.3f | %8.1f %6.3f %6.3f\n", baud,
                row.name, static_cast<unsigned long long>(row.size.bytes),
                static_cast<unsigned long long>(row.size.transactions), limit * 1000, paced * 1000,
                zmk * 1000, zmk / limit, zmk / paced, lib * 1000, lib / limit, lib / paced);
    std::fflush(stdout);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  auto meter = std::make_shared<vkp::sim::Meter>();
  meter->SetAddress(kAddress);
  vkp::sim::PtyServer server(meter);
  std::string error;
  if (!server.Start("", &error)) {
    std::fprintf(stderr, "simulated meter: %s\n", error.c_str());
    return 1;
  }
  std::printf("median of %d runs; limit = 10 bit times a byte + %u ms turnaround a transaction\n",
              repetitions, kTurnaroundMs);
  std::printf("%-6s %-5s %5s %4s %8s %8s | %8s %6s %6s | %8s %6s %6s\n", "baud", "op", "bytes",
              "txn", "limit_ms", "paced_ms", "zmk_ms", "/limit", "/paced", "libmb_ms", "/limit",
              "/paced");
  for (uint32_t baud : {115200u, 9600u}) {
    if (!RunBaud(*meter, server.Path(), baud, repetitions)) return 1;
  }
  return 0;
}
