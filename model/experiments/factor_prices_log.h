#pragma once
// factor_prices.dat, the log of the general-equilibrium iteration: one line
// per pass, at most 100, of six numbers (trial rate, implied rate, rate gap,
// trial wage factor, implied wage factor, wage gap), each in the 24-character
// real field of the ".dat" files, the five after the first each after one
// blank: 149 characters. The file is written anew, rows 1 to the current
// one, after every pass that adds a row.

#include <filesystem>
#include <string>
#include <vector>

#include "experiments/ces_factor_prices.h"

struct FactorPricesRow {
  FactorPrices trial, implied;
  FactorPrices gap() const { return {implied.rate - trial.rate, implied.wage - trial.wage}; }
};

inline constexpr int kFactorPricesLogRows = 100;

// One line of the log, without its line end.
std::string factor_prices_line(const FactorPricesRow& row);

class FactorPricesLog {
 public:
  explicit FactorPricesLog(std::filesystem::path file) : file_(std::move(file)) {}
  // Adds the row of pass `pass` and writes the file anew; from pass 101 on it
  // does nothing, so the file keeps its 100 lines.
  void record(int pass, const FactorPricesRow& row);
  const std::vector<FactorPricesRow>& rows() const { return rows_; }

 private:
  std::filesystem::path file_;
  std::vector<FactorPricesRow> rows_;
};
