// Small file helpers: UTF-8 paths, folder creation, whole-file reads and atomic writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vkp::config {

// A path from UTF-8 text, and back (the same on every platform).
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The reason of a failed file operation in Russian, e.g. "нет прав доступа"; a code without a
// Russian text gives its number and the system's own text.
std::string SystemErrorText(const std::error_code& ec);

// Creates `folder` and every missing folder above it. False, with a reason in *error, when it
// cannot be created or exists as something other than a folder.
bool EnsureFolder(const std::filesystem::path& folder, std::string* error = nullptr);

// Writes `bytes` to a temporary file in the target's folder, flushes it, then renames it over
// `path`. On failure the target is left as it was, the temporary file is removed and false is
// returned with a reason in *error.
bool WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     std::string* error = nullptr);

// Reads at most `max_bytes` from the start of a file. False, with a reason in *error, when the
// file cannot be opened or read.
bool ReadFilePrefix(const std::filesystem::path& path, std::size_t max_bytes,
                    std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace vkp::config
