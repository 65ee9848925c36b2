#pragma once
// Developer test routines of the workbook library: CSV files read through it
// and three ranges of a test workbook read in one exchange. The folders are
// passed in (the workstation folders of the original tests).

#include <filesystem>

#include "core/arrays.h"

// check1.csv (5 x 4) and check2.csv (5 x 1) at the top of `model_root`; the
// statuses are kept but not judged.
struct CsvReaderTest {
  Array2<double> check1;
  Array2<double> check2;
  int check1_status = 0;
  int check2_status = 0;
};
CsvReaderTest run_csv_reader_test(const std::filesystem::path& model_root);

// Workbook "test excel.xlsx" in `workbook_folder`: sheet "check1" from F10
// (9 x 7), sheet "check2 abb z" from B4 (3 x 8) and from C10 (12 x 4), into one
// 12 x 8 x 3 data array.
Array3<double> run_workbook_read_test(const std::filesystem::path& workbook_folder);
