/*
 * Gives each object its own folder, named from the process id and a counter shared by the whole
 * process, and reads and writes files in it as unchanged bytes.
 */
#include "testing/temp_root.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempRoot::TempRoot() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("model_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Clears what an earlier process with the same id may have left under this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempRoot::~TempRoot() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempRoot::write_file(const std::filesystem::path& relative, const std::string& text) const {
  const auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  if (!out) throw std::runtime_error("cannot write " + full.string());
  out << text;
}

std::string TempRoot::read_file(const std::filesystem::path& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + (path_ / relative).string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
