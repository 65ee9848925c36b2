/*
 * Writes fixed tables, scaled random draws and repeated copies as CSV files under folders the
 * caller passes in, and looks for a workbook by name through a list of folders. Tables reach the
 * disk through a CsvBuffer, whose counts and values are set before write_table_csv gets it. The
 * draw routine advances both generators it is handed, and the search changes the current directory
 * of the whole process, so a caller that depends on that directory has to restore it.
 */
#include "experiments/developer_tests/file_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <vector>

#include "core/fatal.h"
#include "innovations/standard_normal.h"
#include "numerics/csv_table.h"

namespace {

constexpr int kDrawRows = 5000;
constexpr int kDrawColumns = 5;

}  // namespace

Array2<double> csv_writer_test_table() {
  const double rows[5][4] = {
      {0, 1.235566, 0.00123556613143, 1235.56613143},
      {2, 51.235566, 5.235566343435e-05, 523556.6343435},
      {1, 501.235566, 1.23556613434343e-06, 1235566.13434343},
      {0, 1001.23556633, 1.2355663334134344e-07, 12355663.334134342},
      {2, 15004.235566, 4.2355661343434314e-10, 42355661343.43432},
  };
  Array2<double> table(5, 4);
  // The literal counts from 0 and Array2 from 1: table(3, 2) takes rows[2][1], 501.235566.
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 4; ++j) table(i, j) = rows[i - 1][j - 1];
  return table;
}

void run_csv_writer_test(const std::filesystem::path& folder) {
  CsvBuffer buffer;
  buffer.row_count = 5;
  buffer.column_count = 4;
  buffer.values = csv_writer_test_table();
  write_table_csv(buffer, (folder / "check1.csv").string(), 3, 5);

  const double column[5] = {0, 2, 1, 0, 2};
  CsvBuffer single;
  single.row_count = 5;
  single.column_count = 1;
  single.values.resize(5, 1);
  for (int i = 1; i <= 5; ++i) single.values(i, 1) = column[i - 1];
  write_table_csv(single, (folder / "check2.csv").string(), 3, 5);
}

Array2<double> run_draw_output_test(const std::filesystem::path& model_root,
                                    UniformGenerator& generator, SecondaryUniform& secondary) {
  Array2<double> X(kDrawRows, kDrawColumns);
  Array2<float> Y(kDrawRows, kDrawColumns);
  draw_standard_normal_matrix(generator, X);
  for (int i = 1; i <= kDrawRows; ++i)
    for (int j = 1; j <= kDrawColumns; ++j) {
      X(i, j) *= 1000.0;
      Y(i, j) = 1000.0f * secondary.next();
    }

  const std::filesystem::path path = model_root / "simulations" / "test1.csv";
  {
    // The inner block closes the stream before write_table_csv opens the same path; lines still
    // buffered could otherwise land in the finished table.
    std::ofstream listing(path, std::ios::trunc);
    if (!listing) fatal_stop({"problem opening file test1.csv"});
    // Column after column, one value per line, 13 columns with 5 significant digits.
    char field[32];
    for (const float value : Y.storage()) {
      std::snprintf(field, sizeof field, "%13.5G", static_cast<double>(value));
      listing << field << '\n';
    }
  }

  CsvBuffer buffer;
  buffer.row_count = kDrawRows;
  buffer.column_count = kDrawColumns;
  buffer.values = X;
  write_table_csv(buffer, path.string(), 3, 3);

  return X;
}

std::string csv_save_loop_file_name(int iteration) { return "test_out" + std::to_string(iteration) + ".csv"; }

void run_csv_save_loop_test(Console& console, const std::filesystem::path& model_root, CsvSaveLoopSize size) {
  const std::filesystem::path folder = model_root / "simulations" / "temp";
  CsvBuffer buffer;
  buffer.row_count = size.rows;
  buffer.column_count = size.columns;
  buffer.values.resize(size.rows, size.columns);
  (void)read_table_file(buffer, (folder / "test.csv").string());
  // The workstation's test kept a copy of the table beside the buffer.
  const Array2<double> table = buffer.values;
  // A count of zero or below keeps the condition true on every pass; a count of 3 saves k = 1, 2
  // and 3.
  for (int k = 1; size.iterations <= 0 || k <= size.iterations; ++k) {
    write_table_csv(buffer, (folder / csv_save_loop_file_name(k)).string(), 1);
    console.line("completed saving iteration " + std::to_string(k));
  }
  (void)table;
}

namespace {

std::vector<std::filesystem::path> split_folders(const char* list) {
  std::vector<std::filesystem::path> folders;
  if (list == nullptr) return folders;
  std::string text(list);
  std::size_t at = 0;
  while (at <= text.size()) {
    // With no further colon, find gives npos; capping it at the length keeps end + 1 from wrapping
    // to 0 and restarting the scan. For "/a:/b" the pieces are 0 to 2 and 3 to 5, then at is 6 and
    // the loop ends. Empty pieces, as in "/a::/b", are dropped.
    const std::size_t end = std::min(text.find(':', at), text.size());
    if (end > at) folders.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return folders;
}

}  // namespace

FileSearchResult run_file_search_test(const std::filesystem::path& model_root, const std::string& set) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::current_path(model_root / "base_files" / set / "csv", ec);  // the status is not examined
  FileSearchResult result;
  // Read back after the change, so it names the directory really in force even when the change
  // failed.
  result.current_directory = fs::current_path(ec).string();

  const std::string wanted = "DEMOGRAPHIC PARAMETERSBB.xls";
  std::vector<fs::path> folders;
  // On Linux this link leads to the running program; if it cannot be read, that folder is left out
  // of the search.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back(program.parent_path());
  folders.emplace_back(result.current_directory);
  for (const char* system : {"/usr/local/bin", "/usr/bin", "/bin"}) folders.emplace_back(system);
  for (const fs::path& folder : split_folders(std::getenv("PATH"))) folders.push_back(folder);
  for (const fs::path& folder : split_folders(std::getenv("cwd"))) folders.push_back(folder);
  for (const fs::path& folder : folders) {
    const fs::path candidate = folder / wanted;
    // The error-code form returns false for a folder that cannot be examined, so the search moves
    // on instead of throwing.
    if (fs::exists(candidate, ec)) {
      // A relative entry of PATH or "cwd" is resolved against the directory entered above.
      result.found = fs::absolute(candidate, ec).string();
      break;
    }
  }
  return result;
}
