#include <filesystem>
#include <system_error>

#include "comms/comms.h"

namespace comms {
namespace {

void make_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir))
    throw WorkbookError({"unable to create the directory " + dir.string(), ec.message()});
}

void check_path_name(const std::string& what, const std::string& name) {
  if (name.empty() || name.size() > kNameLength || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
    throw WorkbookError({"the " + what + " \"" + name + "\" cannot name a directory under simulations",
                         "a name must be 1 to 256 characters, without path separators or \"..\""});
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
  for (const char* sub : {"grids", "anals", "long_file"}) make_directory(job_directory / sub);
  if (grids_from_reference == 1) {
    check_path_name("reference simulation name", reference_simulation_name);
    grids_directory = simulations / reference_simulation_name / "grids";
    make_directory(grids_directory);
  } else {
    grids_directory = job_directory / "grids";
  }
  // The job's settings as they were run: a copy of the job workbook.
  const auto source = root_directory / job_file_name;
  const auto copy = job_directory / job_file_name;
  std::error_code ec;
  std::filesystem::create_directories(copy, ec);
  for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
    if (!entry.is_regular_file()) continue;
    std::filesystem::copy_file(entry.path(), copy / entry.path().filename(),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) throw WorkbookError({"unable to save the job settings to " + copy.string(), ec.message()});
  }
}

}  // namespace comms
