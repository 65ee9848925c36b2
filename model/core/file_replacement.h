#pragma once
// Writes a file under a temporary name in the same folder and renames it into
// place on commit, so an interrupted or failed write never leaves a truncated
// file, nor an old file's tail, where a good one was expected. An uncommitted
// replacement removes its temporary file.

#include <filesystem>
#include <fstream>

// The naming, rename and clean-up of a replacement, whatever writes the
// temporary file (a stream, a buffered C file, a file copy). The temporary
// lies in the target's folder, so the rename stays on one file system and
// replaces the target in one step; the process id in its name keeps two runs
// writing the same target apart.
std::filesystem::path replacement_temporary_name(const std::filesystem::path& target);

// Removes the temporary files ("<name>.tmp<pid>") that a run which is no
// longer alive (a killed run) left in the folder of `target`, whatever file
// they were meant to replace; a live run's are kept. Called whenever a file
// of the folder is replaced, so a dead run's debris goes the next time its
// folder is written.
void remove_stale_temporaries(const std::filesystem::path& target);

// A write beyond the process's file size limit (ulimit -f) then fails with
// "File too large", reported and cleaned up as any failed write, instead of
// the signal that would kill the run and leave its temporaries behind.
void report_file_size_limit_as_write_failure();

class ReplacementPath {
 public:
  // Removes the target's stale temporaries first.
  explicit ReplacementPath(std::filesystem::path target);
  // Removes the temporary file unless it was committed.
  ~ReplacementPath();
  ReplacementPath(const ReplacementPath&) = delete;
  ReplacementPath& operator=(const ReplacementPath&) = delete;

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }
  // Renames the finished temporary file into place; false, with the temporary
  // removed, when the rename failed.
  bool commit();
  // Removes the temporary file (nothing is renamed).
  void discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool committed_ = false;
};

class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path target) : path_(std::move(target)) {}
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens the temporary file afresh (binary mode: line ends are written as
  // given); a link of the temporary's name is removed, not followed.
  bool open();
  std::ofstream& stream() { return out_; }
  // Closes the temporary file, which stays under its temporary name until
  // commit; false when a write or the close failed (the temporary is then
  // removed).
  bool finish();
  // Finishes and renames into place; false when a write, the close or the
  // rename failed.
  bool commit();
  // Closes and removes the temporary file.
  void discard();

  const std::filesystem::path& target() const { return path_.target(); }

 private:
  ReplacementPath path_;
  std::ofstream out_;
  bool pending_ = false;
  bool finished_ = false;
};
