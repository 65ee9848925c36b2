/*
 * Copies a bundled example into a test's temporary root and then edits the copy, so the example's
 * own files are only read. Job-table edits go through set_job_table_cell, while a settings edit
 * reads the whole sheet as lines, changes them in memory and writes the sheet back. Copying has to
 * come first, because the edits work on workbooks already under the root.
 */
#include "testing/example_root.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> read_lines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void write_lines(const fs::path& file, const std::vector<std::string>& lines) {
  std::ofstream out(file);
  for (const std::string& line : lines) out << line << '\n';
}

}  // namespace

void copy_example_root(const fs::path& example, const TempRoot& root) {
  for (const auto& entry : fs::directory_iterator(example))
    if (entry.is_directory())
      fs::copy(entry.path(), root.path() / entry.path().filename(), fs::copy_options::recursive);
}

void copy_example_with_children(const fs::path& example, const TempRoot& root) {
  // fs::copy creates only the last folder of its target path, so base_files has to exist before uk
  // is copied into it.
  fs::create_directories(root.path() / "base_files");
  fs::copy(example / "base_files" / "uk", root.path() / "base_files" / "uk",
           fs::copy_options::recursive);
  fs::remove(root.path() / "base_files" / "uk" / "fert_probs.dat");
  // The analysis templates: the example analyses its simulated population.
  fs::copy(example / "analysis_files", root.path() / "analysis_files",
           fs::copy_options::recursive);
  for (const char* name : {"Job File1", "Job File2"}) {
    const fs::path job = root.path() / name;
    fs::copy(example / "Job File1", job, fs::copy_options::recursive);
    set_job_table_cell(job, column::ModelOptions, 18, 1);
    set_job_table_cell(job, column::ModelOptions, 19, 1);
    set_job_table_cell(job, column::SimulationFrameOptions, 11, 1995);
    set_job_table_cell(job, column::SimulationFrameOptions, 12, 3);
    for (int record : {column::DemographicOptions, 32})
      for (auto [element, value] : {std::pair{4, 1000.0}, {6, 19.0}, {7, 2.0}, {9, 25.0},
                                    {11, 35.0}})
        set_job_table_cell(job, record, element, value);
  }
  // Both workbooks start as copies of the same Job File1, so this cell and the job name below are
  // all that sets them apart.
  set_job_table_cell(root.path() / "Job File1", column::ModelOptions, 31, 1);
  set_settings_row(root.path() / "Job File2", "job_name", "uk_children");
}

void copy_job_workbook(const TempRoot& root, const std::string& from, const std::string& to) {
  // Without the removal, fs::copy would throw on the first sheet already there. `from` and `to`
  // must differ, since the target goes before the source is read.
  fs::remove_all(root.path() / to);
  fs::copy(root.path() / from, root.path() / to, fs::copy_options::recursive);
}

void set_settings_row(const fs::path& book, const std::string& key, const std::string& cells) {
  const fs::path sheet = book / "settings.csv";
  std::vector<std::string> lines = read_lines(sheet);
  const std::string row = key + "," + cells;
  bool found = false;
  // The comma belongs to the match: key "job" must not replace a "job_name" row. A key that occurs
  // twice has both rows replaced.
  for (std::string& line : lines)
    if (line.rfind(key + ",", 0) == 0) {
      line = row;
      found = true;
    }
  if (!found) lines.push_back(row);
  write_lines(sheet, lines);
}
