/*
 * Opens a file for reading as a C++ stream or a C handle, with one shared check that turns a
 * folder or a failed open into an errno value.
 */
#include "core/input_file.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

int folder_or_open_error(const std::filesystem::path& path, bool opened) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return EISDIR;
  if (opened) return 0;
  return errno != 0 ? errno : ENOENT;
}

}  // namespace

int open_input_file(std::ifstream& in, const std::filesystem::path& path) {
  // Cleared so that an errno left by an earlier call is not returned as this open's reason.
  errno = 0;
  in.open(path, std::ios::binary);
  const int error = folder_or_open_error(path, static_cast<bool>(in));
  if (error != 0) {
    if (in.is_open()) in.close();
    // A folder may have opened without error, so the stream is failed by hand.
    in.setstate(std::ios::failbit);
  }
  return error;
}

std::FILE* open_input_cfile(const std::filesystem::path& path, int& error) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  error = folder_or_open_error(path, file != nullptr);
  if (error != 0 && file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  return file;
}
