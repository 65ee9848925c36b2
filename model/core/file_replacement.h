#pragma once
// Writes a file under a temporary name in the same folder and renames it into
// place on commit, so an interrupted or failed write never leaves a truncated
// file, nor an old file's tail, where a good one was expected. An uncommitted
// replacement removes its temporary file.

#include <filesystem>
#include <fstream>

class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens the temporary file (binary mode: line ends are written as given).
  bool open();
  std::ofstream& stream() { return out_; }
  // Closes and renames into place; false when a write, the close or the rename failed.
  bool commit();
  // Closes and removes the temporary file.
  void discard();

  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::ofstream out_;
  bool pending_ = false;
};
