#pragma once
// The model's door to the workbook library's range exchange and CSV reading
// (the loading entries are in jobs/comms_interface.h). Kept in a library of its
// own, on nothing but the core, so that the analyses and the test harnesses
// reach it without depending on the job loop. A workbook error becomes a fatal
// stop with the library's lines.

#include <filesystem>
#include <span>
#include <string>

#include "core/arrays.h"

// The three directions of an exchange: fill a copy of a template workbook and
// save it under another name, read ranges of a workbook, write ranges back
// into a workbook saved under its own name.
enum class WorkbookExchange { kFillTemplate, kRead, kWriteBack };

struct WorkbookRange {
  std::string sheet;
  int first_row = 1;     // row 1 is the sheet's first row
  int first_column = 1;  // column 1 is column A
  int rows = 0;
  int columns = 0;
};

// One exchange of `ranges` with the workbook; `data` is data_rows x
// data_columns x ranges.size() (page k holds range k in its leading corner).
// With kRead the data come back from the cells; otherwise they go into them.
void exchange_workbook_ranges(const std::filesystem::path& workbook,
                              const std::filesystem::path& save_as, WorkbookExchange direction,
                              std::span<const WorkbookRange> ranges, Array3<double>& data);

// Reads the first rows x columns values of a CSV file into `data` (its extents
// give rows and columns); returns the library's status, 0 when every value was
// read.
int read_csv_file(const std::filesystem::path& path, Array2<double>& data);
