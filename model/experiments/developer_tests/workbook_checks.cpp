/*
 * Reads two CSV files and three workbook ranges into arrays sized beforehand, leaving the contents
 * for the caller to check.
 */
#include "experiments/developer_tests/workbook_checks.h"

#include <array>

#include "jobs/workbook_exchange.h"

CsvReaderTest run_csv_reader_test(const std::filesystem::path& model_root) {
  CsvReaderTest result;
  result.check1.resize(5, 4);
  result.check2.resize(5, 1);
  result.check1_status = read_csv_file(model_root / "check1.csv", result.check1);
  result.check2_status = read_csv_file(model_root / "check2.csv", result.check2);
  return result;
}

Array3<double> run_workbook_read_test(const std::filesystem::path& workbook_folder) {
  // Each range gives sheet, first row, first column, rows and columns; the array's 12 x 8 layers
  // fit the longest and the widest.
  const std::array<WorkbookRange, 3> ranges{
      {{"check1", 10, 6, 9, 7}, {"check2 abb z", 4, 2, 3, 8}, {"check2 abb z", 10, 3, 12, 4}}};
  Array3<double> data(12, 8, 3);
  exchange_workbook_ranges(workbook_folder / "test excel.xlsx", {}, WorkbookExchange::kRead, ranges,
                           data);
  return data;
}
