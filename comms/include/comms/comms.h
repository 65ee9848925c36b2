#pragma once
// The workbook library: reads job workbooks and parameter workbooks and sets up
// a job's output directories. A workbook is a folder named as the workbook,
// holding one CSV file per sheet (docs/reference.md gives each workbook's sheets).
// Bad input throws WorkbookError, whose lines name the workbook, sheet, row and
// column at fault.

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace comms {

class WorkbookError : public std::runtime_error {
 public:
  explicit WorkbookError(std::vector<std::string> lines)
      : std::runtime_error(lines.empty() ? "workbook error" : lines.front()),
        lines_(std::move(lines)) {}
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// Longest name a workbook may give (job, base-files set, simulation names).
inline constexpr std::size_t kNameLength = 256;
// Job counter value that says no job workbook is left.
inline constexpr int kNoJobLeft = 1000;

struct ModelParams {
  std::string job_name;
  std::string base_files_set_name;
  std::string innovations_simulation_name;
  std::string base_simulation_name;
  std::string reference_simulation_name;
  std::array<std::string, 4> comparison_job_names;
  std::array<int, 4> comparison_job_bounds{};
  int comparison_job_count = 0;
  // Six values per comparison job, job k's value v at (k - 1) x 6 + v - 1.
  std::array<double, 24> comparison_job_settings{};
  std::array<int, 14> job_settings{};
};

// Reads job workbook `job_file_name` under `root_directory` into `job_table`
// (table_rows x table_columns reals, column by column) and `out`. When the
// workbook does not exist, sets `job_counter` to kNoJobLeft and leaves the rest
// untouched. `load_mode` comes back 1 for a job set up for short-run analysis,
// otherwise 0.
void LOAD_MODELPARAMS(const std::filesystem::path& root_directory,
                      const std::string& job_file_name, ModelParams& out, int& load_mode,
                      int table_columns, int layout_constant, double* job_table,
                      int& job_counter, int settings_count, int table_rows,
                      const std::array<int, 1>& comms_flags);

// Sets up the job's directories: job_directory = root/simulations/<job name>
// with its grids, anals and long_file folders, and a copy of the job workbook
// as the record of the job's settings; grids_directory is the job's own grids
// folder, or the reference simulation's when grids_from_reference is 1.
void JOBFILESSAVE(int load_mode, int grids_from_reference,
                  const std::string& reference_simulation_name,
                  std::filesystem::path& grids_directory, std::filesystem::path& job_directory,
                  const std::filesystem::path& root_directory,
                  const std::filesystem::path& base_files_directory,
                  const std::string& job_file_name, const std::string& job_name);

}  // namespace comms
