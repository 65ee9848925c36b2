#pragma once
// A fresh root directory under the system's temporary folder, removed with the
// object.

#include <filesystem>
#include <string>

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `text` to `relative` under the root, creating its folders.
  void write_file(const std::filesystem::path& relative, const std::string& text) const;
  std::string read_file(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};
