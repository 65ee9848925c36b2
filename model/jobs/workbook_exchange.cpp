/*
 * Translates the model's range descriptions and arrays into the workbook library's flat argument
 * lists, and turns the errors it throws into fatal stops. Both functions hand over the array's own
 * storage, so values read land directly in the caller's array.
 */
#include "jobs/workbook_exchange.h"

#include <vector>

#include "comms/workbook_exchange.h"
#include "core/fatal.h"

void exchange_workbook_ranges(const std::filesystem::path& workbook,
                              const std::filesystem::path& save_as, WorkbookExchange direction,
                              std::span<const WorkbookRange> ranges, Array3<double>& data) {
  const auto n = static_cast<int>(ranges.size());
  // Range k uses page k, so too few pages is a programming error; spare pages are accepted.
  if (data.extent(3) < n) internal_error("workbook exchange with fewer data pages than ranges");
  // Parallel lists: the same position in each describes the same range.
  std::vector<std::string> sheets;
  std::vector<int> first_rows, first_columns, rows, columns;
  for (const WorkbookRange& r : ranges) {
    sheets.push_back(r.sheet);
    first_rows.push_back(r.first_row);
    first_columns.push_back(r.first_column);
    rows.push_back(r.rows);
    columns.push_back(r.columns);
  }
  // Any direction other than fill or read ends up as write back.
  const int mode = direction == WorkbookExchange::kFillTemplate ? comms::kExcelFillTemplate
                   : direction == WorkbookExchange::kRead        ? comms::kExcelRead
                                                                 : comms::kExcelWriteBack;
  try {
    comms::EXCEL_COMMS(workbook, save_as, mode, n, sheets, first_rows, first_columns, rows,
                       columns, static_cast<int>(data.extent(1)), static_cast<int>(data.extent(2)),
                       std::span<double>(data.data(), static_cast<std::size_t>(data.size())));
  } catch (const comms::WorkbookError& error) {
    fatal_stop(error.lines());
  }
}

// Only a thrown error stops the run; a nonzero status goes back to the caller, who must check it.
int read_csv_file(const std::filesystem::path& path, Array2<double>& data) {
  int status = 0;
  try {
    comms::CSV_FILE_READ(path, std::span<double>(data.data(), static_cast<std::size_t>(data.size())),
                         static_cast<int>(data.extent(1)), static_cast<int>(data.extent(2)),
                         status);
  } catch (const comms::WorkbookError& error) {
    fatal_stop(error.lines());
  }
  return status;
}
