#pragma once
// Range exchange with workbooks and the reading of CSV files.
//
// A workbook is a folder of CSV sheets (see comms.h). A range is a rectangle of
// one sheet: its top-left cell (row 1, column 1 is the sheet's A1), its rows
// and columns. A set of n ranges comes with a data array of
// data_rows x data_columns x n reals, column-major: element (i, j, k) is cell
// (i, j) of range k counted from the range's top-left cell. No range may be
// larger than data_rows x data_columns.
//
// Modes:
//   0 fill a template: the workbook at `workbook_path` is copied whole to
//     `save_as_path` (an earlier workbook there is replaced), the ranges are
//     written into the copy, and the template stays as it was;
//   1 read: the cells of every range go into the data array, a blank or
//     missing cell as 0; `save_as_path` is not used;
//   2 write back: the ranges are written into the workbook itself, which is
//     saved under its own name (`save_as_path` empty or the workbook itself).
// A read and a write-back into the same workbook pass the same workbook and
// save-as path, so the direction cannot be told from those: the write-back is
// mode 2 here, where the original call passes mode 1.
//
// Cells are written in the shortest form that reads back as the same real.
// Every other cell of a sheet keeps its text. A sheet is written under a
// temporary name and renamed into place, and a filled copy is built in a
// temporary folder and renamed into place, so a failed exchange never leaves a
// half-written workbook where a good one was.
//
// Failures (a missing workbook or sheet, a range past the data array, a cell
// read that is not a number, a file that cannot be written) throw
// WorkbookError naming the workbook, the sheet and the cell.

#include <filesystem>
#include <span>
#include <string>

#include "comms/comms.h"

namespace comms {

inline constexpr int kExcelFillTemplate = 0;
inline constexpr int kExcelRead = 1;
inline constexpr int kExcelWriteBack = 2;

void EXCEL_COMMS(const std::filesystem::path& workbook_path,
                 const std::filesystem::path& save_as_path, int mode, int range_count,
                 std::span<const std::string> sheet_names, std::span<const int> first_rows,
                 std::span<const int> first_columns, std::span<const int> row_counts,
                 std::span<const int> column_counts, int data_rows, int data_columns,
                 std::span<double> data);

// Reads the first `rows` lines of the CSV file at `path`, the first `columns`
// values of each, into `data` (rows x columns, column-major); values after
// the first `columns` of a line are not read. Status: 0 when every value was
// read; kCsvOpenFailed when the file cannot be opened; kCsvShort when the file
// has fewer lines, or a line fewer values, than asked (the values read stay,
// the rest of the array is 0); kCsvBadValue when a wanted cell is not a number
// (the array is then left at 0 from that cell on).
inline constexpr int kCsvOpenFailed = 1;
inline constexpr int kCsvShort = 2;
inline constexpr int kCsvBadValue = 3;
void CSV_FILE_READ(const std::filesystem::path& path, std::span<double> data, int rows,
                   int columns, int& status);

}  // namespace comms
