#pragma once
// Developer test routines of the CSV writer and of file output. The folders
// they write into are passed in (the workstation folders of the original
// tests), so that they can run on a temporary directory.

#include <filesystem>

#include <string>

#include "core/arrays.h"
#include "core/console.h"
#include "experiments/developer_tests/secondary_uniform.h"
#include "innovations/uniform_generator.h"

// The number table of the CSV writer test, 5 lines of 4 fields.
Array2<double> csv_writer_test_table();

// check1.csv (the number table) and check2.csv (0, 2, 1, 0, 2 one per line)
// in `folder`, both with 5 significant digits.
void run_csv_writer_test(const std::filesystem::path& folder);

// 5000 x 5 standard normal draws (the run's generator, re-seeded) times 1000
// written to simulations/test1.csv under `model_root` with 3 significant
// digits, after a one-value-per-line listing of 5000 x 5 secondary-generator
// values that it replaces. A file that cannot be opened ends the program with
// "problem opening file test1.csv". Returns the draws as written.
Array2<double> run_draw_output_test(const std::filesystem::path& model_root,
                                    UniformGenerator& generator, SecondaryUniform& secondary);

// Reads simulations/temp/test.csv under `model_root` into a table of
// rows x columns (the workstation's 93,426 x 103; a shorter file leaves the
// rest 0, as the reader's status is not examined) and writes it again and
// again as whole numbers to test_out1.csv, test_out2.csv, ... in the same
// folder, each followed by "completed saving iteration k". The workstation's
// loop runs until the program is ended from outside (iterations 0); a test
// asks for a few.
struct CsvSaveLoopSize {
  int rows = 93426;
  int columns = 103;
  int iterations = 0;  // 0: without end
};
void run_csv_save_loop_test(Console& console, const std::filesystem::path& model_root,
                            CsvSaveLoopSize size = {});

// The name of iteration k's copy: test_out followed by k in as many digits as
// it has.
std::string csv_save_loop_file_name(int iteration);

// Makes the csv folder of reference-population set `set` under base_files of
// `model_root` the current directory (a failure is passed over) and searches
// for "DEMOGRAPHIC PARAMETERSBB.xls": first where the system looks for a
// program's files (the program's own folder, the current directory, the
// system folders /usr/local/bin, /usr/bin and /bin, then the folders of
// PATH), then in the folders listed in the environment variable "cwd"
// (separated by ':'). Returns the current directory read back and the full
// path of the first match (blank when there is none).
struct FileSearchResult {
  std::string current_directory;
  std::string found;
};
FileSearchResult run_file_search_test(const std::filesystem::path& model_root, const std::string& set = "uk");
