#pragma once
// Builds the parameter workbooks and migration tables of a base-files set for
// tests: every table small and valid for the counts given, any sheet
// replaceable by its own text.

#include <map>
#include <string>

#include "testing/temp_root.h"

struct ParameterWorkbookCounts {
  int health_states = 0;       // HealthOptions element 1
  int regions = 0;             // EconomyOptions element 64
  int immigration_years = 1;   // EconomyOptions 69 - 68 + 1
  int emigration_years = 1;    // EconomyOptions 71 - 70 + 1
  int origin_types = 1;        // EconomyOptions 67 x 66 + 1
  int contribution_years = 0;  // SimulationFrameOptions element 49
  int series = 1;              // series of the yearly-series table
};

class ParameterWorkbooks {
 public:
  explicit ParameterWorkbooks(ParameterWorkbookCounts counts = {});

  // Replaces (or, with an empty text, removes) sheet `sheet` of `workbook`.
  ParameterWorkbooks& sheet(const std::string& workbook, const std::string& sheet,
                            const std::string& text);
  // Writes the set as root/base_files/<set>/; with `only_missing`, only the
  // workbooks whose folders are not there yet.
  void write(const TempRoot& root, const std::string& set = "uk", bool only_missing = false) const;

 private:
  std::map<std::pair<std::string, std::string>, std::string> sheets_;
};
