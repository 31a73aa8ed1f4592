// Configuration file: input = the file's bytes.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Cli.h"
#include "ConfigFile.h"
#include "Editor.h"
#include "FileIo.h"
#include "Properties.h"
#include "RegisterMap.h"

#include <unistd.h>

namespace vkp::fuzz {
namespace {

namespace fs = std::filesystem;
using config::ConfigImage;

// Work files live in memory where the system offers it (/dev/shm).
const fs::path& WorkFolder() {
  // Built once per process. The process id in the name keeps parallel fuzz processes off each
  // other's work files. create_directories throws if it cannot create the folder.
  static const fs::path folder = [] {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    // ec keeps is_directory from throwing; without /dev/shm the system temp folder is used.
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    fs::path f = base / ("vkp-fuzz-config-" + std::to_string(getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

// A plain write: the atomic save's flush to disk would cost more than everything else.
bool Save(const fs::path& path, const uint8_t* data, std::size_t size) {
  // trunc keeps a shorter input from inheriting the previous input's tail bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // True only when both the write and the flush left the stream good.
  return static_cast<bool>(out.flush());
}

// Image bytes that some field of the map is written from the editor.
const std::vector<bool>& WrittenBytes() {
  // Marks bytes [byte, byte + byte_count) of each field flagged written. at() throws if a field
  // reaches past kImageSize.
  static const std::vector<bool> written = [] {
    std::vector<bool> w(config::kImageSize, false);
    for (const config::RegisterField& f : config::kRegisterMap) {
      if (!f.written) continue;
      for (std::size_t b = f.byte; b < f.byte + f.byte_count; ++b)
        w.at(b) = true;
    }
    return w;
  }();
  return written;
}

bool IsUtf8(const std::string& text) {
  // nlohmann's dump throws on a string that is not valid UTF-8, so the exception is the verdict.
  try {
    (void)nlohmann::json(text).dump();
    return true;
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the command in-process with empty stdin, capturing both output streams. The Data folder
// sits inside the work folder.
CliRun Run(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  cli::Environment env{in, out, err, false, WorkFolder() / "Data", zmk::NowLocal};
  const int status = cli::RunCli(args, env);
  return {status, out.str(), err.str()};
}

// A command on files that loaded: status 0, UTF-8 text, JSON that parses when asked for.
std::string CheckCommand(const std::vector<std::string>& args, bool json) {
  const CliRun r = Run(args);
  // args[0] is the command name, e.g. "vkpcfg diff --json".
  const std::string what = "vkpcfg " + args[0] + (json ? " --json" : "");
  if (r.status != 0) return what + " failed: " + r.err;
  if (!IsUtf8(r.out) || !IsUtf8(r.err)) return what + " wrote text that is not UTF-8";
  if (!json) return "";
  try {
    // Any JSON value would parse; the command must give an object.
    if (!nlohmann::json::parse(r.out).is_object()) return what + " gave no JSON object";
  } catch (const nlohmann::json::exception& e) {
    return what + " gave JSON that does not parse: " + e.what();
  }
  return "";
}

// Round trips the image through the editor into a copy of itself. Bytes inside written fields may
// change; any other byte that changes is a violation. written is handed back for the diff checks.
std::string CheckEditor(const ConfigImage& image, ConfigImage& written) {
  editor::Editor editor;
  editor.ImageToEditor(image);
  written = image;
  editor.EditorToImage(written);
  const std::vector<bool>& in_field = WrittenBytes();
  for (std::size_t b = 0; b < image.size(); ++b) {
    if (!in_field[b] && written[b] != image[b])
      return "the editor changed byte " + std::to_string(b) + ", which no field writes";
  }
  return "";
}

}  // namespace

std::string CheckConfig(const uint8_t* data, std::size_t size) {
  // a holds the fuzz input and b the editor's round trip of it.
  const fs::path a = WorkFolder() / "a.cx4";
  const fs::path b = WorkFolder() / "b.cx4";
  if (!Save(a, data, size)) return "cannot write the work file";

  ConfigImage image{};
  // 0x5A prefill makes any touch by a loader that refuses the file visible in the comparison with
  // untouched.
  image.fill(0x5A);
  const ConfigImage untouched = image;
  const config::FileStatus loaded = config::LoadConfigFile(a, image);
  // A file shorter than the register area must be refused by the loader, which must leave the
  // image untouched. The CLI must also fail without stdout.
  if (size < config::kRegisterAreaBytes) {
    if (loaded || image != untouched) return "a file too short was taken";
    const CliRun r = Run({"show", "--json", config::PathToUtf8(a)});
    if (r.status == 0 || !r.out.empty()) return "vkpcfg show took a file too short";
    return "";
  }
  if (!loaded) return "a file long enough was refused: " + loaded.message;
  // Image bytes past the file's end must read 0, and file bytes past kImageSize are dropped.
  const std::size_t kept = std::min(size, config::kImageSize);
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (image[i] != (i < kept ? data[i] : 0)) return "the image is not the file's bytes";
  }

  ConfigImage written{};
  if (std::string bad = CheckEditor(image, written); !bad.empty()) return bad;
  if (!Save(b, written.data(), written.size())) return "cannot write the work file";

  const std::string pa = config::PathToUtf8(a);
  const std::string pb = config::PathToUtf8(b);
  // show and diff each in JSON and text form. diff compares the input with the editor's round
  // trip.
  for (const auto& [args, json] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"show", "--json", pa}, true},
           {{"show", pa}, false},
           {{"diff", "--json", pa, pb}, true},
           {{"diff", pa, pb}, false},
       }) {
    if (std::string bad = CheckCommand(args, json); !bad.empty()) return bad;
  }
  return "";
}

}  // namespace vkp::fuzz
