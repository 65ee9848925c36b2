#pragma once
// Test stand-ins for the tax test harnesses: workbooks held in memory behind
// the workbook exchange, and a tax routine that records every call and
// answers with outputs that show which inputs it saw.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "experiments/tax_test_shared.h"

// Workbooks by path: sheet name -> (row, column) -> value; a missing cell is
// blank. Every call is kept.
struct MemoryWorkbooks {
  using Sheet = std::map<std::pair<int, int>, double>;
  using Workbook = std::map<std::string, Sheet>;
  std::map<std::filesystem::path, Workbook> books;
  std::vector<RangeCall> calls;
  std::vector<std::vector<double>> written;  // data of every writing call

  void set(const std::filesystem::path& book, int row, int column, double value) {
    books[book][kTaxTestSheet][{row, column}] = value;
  }
  double get(const std::filesystem::path& book, int row, int column) const {
    const Sheet& sheet = books.at(book).at(kTaxTestSheet);
    const auto cell = sheet.find({row, column});
    return cell == sheet.end() ? 0.0 : cell->second;
  }

  RangeExchange exchange() {
    return [this](const RangeCall& call) { serve(call); };
  }

  void serve(const RangeCall& call) {
    calls.push_back(call);
    const std::size_t n = call.sheet_names.size();
    const auto index = [&](int i, int j, std::size_t k) {
      return static_cast<std::size_t>(i - 1) +
             static_cast<std::size_t>(call.data_rows) *
                 (static_cast<std::size_t>(j - 1) +
                  static_cast<std::size_t>(call.data_columns) * k);
    };
    ASSERT_EQ(call.data.size(), static_cast<std::size_t>(call.data_rows) * call.data_columns * n);
    if (call.mode == RangeCall::Mode::kRead) {
      const Workbook& book = books.at(call.workbook);
      for (std::size_t k = 0; k < n; ++k) {
        const Sheet& sheet = book.at(call.sheet_names[k]);
        for (int i = 1; i <= call.row_counts[k]; ++i)
          for (int j = 1; j <= call.column_counts[k]; ++j) {
            const auto cell =
                sheet.find({call.first_rows[k] + i - 1, call.first_columns[k] + j - 1});
            call.data[index(i, j, k)] = cell == sheet.end() ? 0.0 : cell->second;
          }
      }
      return;
    }
    written.emplace_back(call.data.begin(), call.data.end());
    Workbook copy = books.at(call.workbook);
    for (std::size_t k = 0; k < n; ++k)
      for (int i = 1; i <= call.row_counts[k]; ++i)
        for (int j = 1; j <= call.column_counts[k]; ++j)
          copy[call.sheet_names[k]][{call.first_rows[k] + i - 1, call.first_columns[k] + j - 1}] =
              call.data[index(i, j, k)];
    books[call.save_as] = std::move(copy);
  }
};

// Every call of the recording routine: age, year and the 119 inputs.
struct RecordedTaxCall {
  int age = 0;
  int year = 0;
  std::vector<double> inputs;
};
inline std::vector<RecordedTaxCall>& recorded_tax_calls() {
  static std::vector<RecordedTaxCall> calls;
  return calls;
}

// Output k is k, except output 1, which is slot 3 + slot 15 of the inputs (the
// first amount, wherever it went), and outputs beyond 20, which are 100 + k.
inline void recording_tax_vars(const int* age, const int* year, const int* input_count,
                               const double* inputs, const int*, const double*, const int*,
                               const double*, double* outputs, const int* output_count) {
  recorded_tax_calls().push_back({*age, *year, std::vector<double>(inputs, inputs + *input_count)});
  for (int k = 1; k <= *output_count; ++k) outputs[k - 1] = k <= 20 ? k : 100.0 + k;
  outputs[0] = inputs[2] + inputs[14];
}
