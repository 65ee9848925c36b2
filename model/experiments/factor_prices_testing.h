#pragma once
// The lines of a factor_prices.dat as rows of six numbers, each line checked
// for its fixed width.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<double>> factor_price_rows(const std::string& log) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.size(), 149u);
    std::istringstream fields(line);
    std::vector<double> row(6);
    for (double& x : row) fields >> x;
    rows.push_back(row);
  }
  return rows;
}
