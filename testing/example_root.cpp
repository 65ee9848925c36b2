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

void copy_job_workbook(const TempRoot& root, const std::string& from, const std::string& to) {
  fs::remove_all(root.path() / to);
  fs::copy(root.path() / from, root.path() / to, fs::copy_options::recursive);
}

void set_settings_row(const fs::path& book, const std::string& key, const std::string& cells) {
  const fs::path sheet = book / "settings.csv";
  std::vector<std::string> lines = read_lines(sheet);
  const std::string row = key + "," + cells;
  bool found = false;
  for (std::string& line : lines)
    if (line.rfind(key + ",", 0) == 0) {
      line = row;
      found = true;
    }
  if (!found) lines.push_back(row);
  write_lines(sheet, lines);
}
