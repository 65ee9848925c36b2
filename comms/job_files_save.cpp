/*
 * Builds a job's directory tree under the simulations folder and leaves a copy of the job workbook
 * in it. JOBFILESSAVE checks the job name before using it in a path, makes the folders, picks the
 * grids directory and copies the workbook last. Folder making and file copying go through the
 * helpers of file_system.h.
 */
#include <filesystem>
#include <system_error>

#include "comms/comms.h"
#include "file_system.h"

namespace fs = std::filesystem;

namespace comms {
namespace {

// The name becomes a single path component, so ".." is refused anywhere in it: "a..b" fails too. A
// name of 256 characters passes here, though the file system may still refuse it when the folder
// is made.
void check_path_name(const std::string& what, const std::string& name) {
  if (name.empty() || name == "." || name.size() > kNameLength ||
      name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
    throw WorkbookError(
        {"the " + what + " \"" + name + "\" cannot name a directory under simulations",
         "a name must be 1 to 256 characters, not \".\", without path separators or \"..\""});
}

// The job's settings as they were run: a copy of every sheet of the job
// workbook, each replaced whole. The copy's folder is never a link, so the
// copy stays under the job's directory.
void save_job_workbook(const fs::path& source, const fs::path& copy) {
  std::error_code ec;
  // symlink_status looks at the link itself, not at what it points to. When nothing is there yet,
  // the test is false and a first copy goes ahead.
  if (fs::is_symlink(fs::symlink_status(copy, ec)))
    throw WorkbookError(
        {"unable to save the job settings to \"" + copy.string() + "\"",
         "it is a link; the copy of the job workbook is written only into a folder of its own"});
  make_folder(copy);
  fs::directory_iterator it(source, ec), end;
  if (ec) file_system_error("unable to read the job workbook", source, ec);
  for (; it != end; it.increment(ec)) {
    if (ec) file_system_error("unable to read the job workbook", source, ec);
    // Subfolders are skipped. Nothing deletes sheets from the copy, so one since dropped from the
    // workbook stays there.
    const bool sheet = it->is_regular_file(ec);
    if (ec) file_system_error("unable to read", it->path(), ec);
    if (sheet) copy_file_replacing(it->path(), copy / it->path().filename());
  }
  // A failed increment makes the iterator equal to end, so a listing that breaks off leaves the
  // loop just as a finished one does; ec tells them apart.
  if (ec) file_system_error("unable to read the job workbook", source, ec);
}

}  // namespace

void JOBFILESSAVE(int /*load_mode*/, int grids_from_reference,
                  const std::string& reference_simulation_name,
                  std::filesystem::path& grids_directory, std::filesystem::path& job_directory,
                  const std::filesystem::path& root_directory,
                  const std::filesystem::path& /*base_files_directory*/,
                  const std::string& job_file_name, const std::string& job_name) {
  check_path_name("job name", job_name);
  const auto simulations = root_directory / "simulations";
  job_directory = simulations / job_name;
  for (const char* sub : {"grids", "anals", "long_file"}) make_folder(job_directory / sub);
  if (grids_from_reference == 1) {
    // Checked only when used, so the reference name may be blank for a job with its own grids.
    check_path_name("reference simulation name", reference_simulation_name);
    grids_directory = simulations / reference_simulation_name / "grids";
    make_folder(grids_directory);
  } else {
    grids_directory = job_directory / "grids";
  }
  save_job_workbook(root_directory / job_file_name, job_directory / job_file_name);
}

}  // namespace comms
