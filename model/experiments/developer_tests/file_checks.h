#pragma once
// Developer test routines of the CSV writer and of file output. The folders
// they write into are passed in (the workstation folders of the original
// tests), so that they can run on a temporary directory.

#include <filesystem>

#include "core/arrays.h"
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
