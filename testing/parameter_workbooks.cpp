/*
 * Builds the CSV sheets of a set of parameter workbooks as text in memory and writes them under
 * base_files. The constructor fills a map keyed by workbook and sheet name with small constant
 * tables, sized by the counts it is given. sheet() replaces an entry of that map, so a change to a
 * sheet has to be made before write() turns the entries into files.
 */
#include "testing/parameter_workbooks.h"

#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// Each number brings its own leading comma, so the caller supplies the first header cell: "year" +
// numbered(1, 3) gives "year,1,2,3". A `last` below `first` gives an empty string.
std::string numbered(int first, int last) {
  std::string s;
  for (int k = first; k <= last; ++k) {
    s += ',';
    s += std::to_string(k);
  }
  return s;
}

// Leading commas as in numbered(), so that a row is its key followed by values() and lines up with
// such a header.
std::string values(int count, const std::string& v = "0") {
  std::string s;
  for (int k = 0; k < count; ++k) {
    s += ',';
    s += v;
  }
  return s;
}

// Every age a test job can reach, so that no profile is imputed, and two
// years, so that profiles extended along the years have a slope.
std::string age_by_year(const std::string& extras, int extra_count, const std::string& value) {
  // `extras` starts with a comma and must name exactly `extra_count` columns, or the rows won't
  // match the header. With ",before,drift", 2 and "1" the first row is "16,1,1,1,1".
  std::string s = "age" + extras + ",2014,2015\n";
  for (int age = 16; age <= 120; ++age)
    s += std::to_string(age) + values(extra_count, value) + values(2, value) + "\n";
  return s;
}

// Demographic tables cover every age a test job can reach, so the mortality
// tables reach the job's last age; births end at 49.
std::string demographic_table(const std::string& value, int last_age = 120) {
  std::string s = "age,lead1,lead2,2015\n";
  for (int age = 0; age <= last_age; ++age) s += std::to_string(age) + values(3, value) + "\n";
  return s;
}

std::string age_by_number(int columns) {
  // A job with no health states asks for 0 columns; one is kept so that the sheet still has a
  // value beside the age.
  if (columns < 1) columns = 1;
  return "age" + numbered(1, columns) + "\n20" + values(columns) + "\n";
}

// Every combination of 1-based keys, the first fastest, with `width` values.
std::string keyed(const std::string& header, const std::vector<int>& counts, int width,
                  const std::string& value) {
  std::ostringstream s;
  s << header << numbered(1, width) << "\n";
  // The row count is the product of the key counts, so a count of 0 leaves the header alone, as
  // does a width below 1.
  long long total = 1;
  for (int c : counts) total *= c;
  if (width < 1) total = 0;
  std::vector<int> key(counts.size(), 1);
  for (long long n = 0; n < total; ++n) {
    for (std::size_t d = 0; d < key.size(); ++d) s << (d ? "," : "") << key[d];
    s << values(width, value) << "\n";
    // Counts up like an odometer: a key that passes its count returns to 1 and the loop carries on
    // to the next key, stopping at the first that stays within its count. Counts {2, 3} give 1,1
    // then 2,1 then 1,2 and so on to 2,3.
    for (std::size_t d = 0; d < key.size() && ++key[d] > counts[d]; ++d) key[d] = 1;
  }
  return s.str();
}

std::string table(int t) { return "table" + std::to_string(t); }

}  // namespace

ParameterWorkbooks::ParameterWorkbooks(ParameterWorkbookCounts c) {
  const std::string leads = ",lead1,lead2", factor = ",before,drift", age_only = ",age_only";
  // Death rates per 100,000; partnership and birth probabilities; expected
  // children of tables 31 and 32.
  for (int t = 1; t <= 42; ++t) {
    const char* value = t <= 2 ? "100" : t <= 30 ? "0.01" : t <= 32 ? "0.5" : "0.1";
    sheet("DEMOGRAPHIC PARAMETERS", table(t), demographic_table(value, t >= 33 ? 49 : 120));
  }

  const std::string fin = "FINANCIAL PARAMETERS";
  // The year tables hold the five years 2011-2015 that their extension needs.
  std::string series = "year,value\n", pairs = "year" + numbered(1, 16) + "\n",
              bands = "year" + numbered(1, 7) + "\nlead1" + values(7, "1") + "\nlead2" +
                      values(7, "1") + "\n";
  // The three texts grow together, one row a year; `bands` already holds its two lead rows and so
  // ends with seven rows against five in the others.
  for (int year = 2011; year <= 2015; ++year) {
    series += std::to_string(year) + ",0.02\n";
    pairs += std::to_string(year) + values(16) + "\n";
    bands += std::to_string(year) + values(7, "1") + "\n";
  }
  for (int t = 1; t <= 9; ++t) sheet(fin, table(t), series);
  sheet(fin, table(10), pairs);
  sheet(fin, table(11), bands);
  for (int t = 12; t <= 17; ++t) sheet(fin, table(t), age_by_year(age_only, 1, "0.05"));
  for (int t = 18; t <= 23; ++t) sheet(fin, table(t), age_by_year(factor, 2, "1"));
  for (int t = 24; t <= 29; ++t) sheet(fin, table(t), age_by_year("", 0, "0"));
  // At least one series column is written even when the counts ask for none, and header and row
  // must use the same bound.
  sheet(fin, "yearly_series", "year" + numbered(1, std::max(c.series, 1)) + "\n2015" +
                                  values(std::max(c.series, 1), "1") + "\n");
  // Each contribution year takes 99 rows, so 2 years make 198. With none the sheet is left out
  // altogether.
  if (c.contribution_years > 0)
    sheet(fin, "pension_contributions", keyed("year,row", {c.contribution_years, 99}, 8, "0"));

  const std::string se = "SELF EMPLOYMENT PARAMETERS";
  sheet(se, table(1), age_by_number(2));
  for (int t = 2; t <= 3; ++t) sheet(se, table(t), age_by_year(factor, 2, "1"));
  // Wage levels and variances: the variances must be positive.
  for (int t = 4; t <= 7; ++t) sheet(se, table(t), age_by_year("", 0, "0.1"));
  for (int t = 1; t <= 12; ++t)
    sheet("EMPLOYEE WAGE PARAMETERS", table(t), age_by_year("", 0, "0.1"));
  const std::string pe = "PUBLIC EMPLOYEE PARAMETERS";
  for (int t = 1; t <= 12; ++t) sheet(pe, table(t), age_by_year("", 0, "0.1"));
  for (int t = 13; t <= 18; ++t) sheet(pe, table(t), age_by_year(factor, 2, "1"));

  const std::string ng = "NONGRADUATE PARAMETERS";
  std::string education = "row,1,2\n";
  for (int r = 1; r <= 42; ++r) education += std::to_string(r) + ",0,0\n";
  sheet(ng, table(1), education);
  sheet(ng, table(2), age_by_number(12));
  for (int t = 3; t <= 10; ++t) sheet(ng, table(t), age_by_year("", 0, "0"));

  const std::string hl = "HEALTH PARAMETERS";
  const int h = c.health_states;
  // Widths follow the number of health states: 3 states give 27 columns here and 54 in table 2,
  // while 0 falls back to a single column in both.
  sheet(hl, table(1), age_by_number(9 * h));
  sheet(hl, table(2), age_by_number(6 * h * h));
  sheet(hl, table(3), age_by_number(12));
  for (int t = 4; t <= 11; ++t) sheet(hl, table(t), age_by_year("", 0, "0"));
  if (h > 0) sheet(hl, "health_pairs", keyed("state1,state2", {h, h}, 2, "1"));

  const std::string mg = "MIGRATION PARAMETERS";
  const int R = c.regions, Na = c.immigration_years, Nb = c.emigration_years, Y = c.origin_types;
  sheet(mg, "region_weights", keyed("band", {13}, R, "1"));
  // The key counts multiply into rows and the last count is the width: 2 regions give 26 rows of
  // two values here.
  sheet(mg, "region_transitions", keyed("band,from_region", {13, R}, R, "0.5"));
  sheet(mg, "immigrant_counts", keyed("band,year,region", {6, Na, R}, Y, "10"));
  sheet(mg, "emigrant_counts", keyed("band,year", {6, Na}, R, "10"));
  sheet(mg, "immigrant_income_shares", keyed("band,origin", {5, Y}, 5, "0.2"));
  sheet(mg, "emigrant_origin_shares", keyed("year", {Nb}, Y, "0.5"));
}

ParameterWorkbooks& ParameterWorkbooks::sheet(const std::string& workbook, const std::string& name,
                                              const std::string& text) {
  // A later call for the same workbook and name wins, including over the constructor's sheets.
  // Empty text keeps the sheet from being written.
  sheets_[{workbook, name}] = text;
  return *this;
}

void ParameterWorkbooks::write(const TempRoot& root, const std::string& set,
                               bool only_missing) const {
  const std::filesystem::path base = std::filesystem::path("base_files") / set;
  // Which workbook folders exist is recorded before anything is written. Checked during the
  // writing, a folder made by its first sheet would count as present and the rest of its sheets
  // would be skipped.
  std::map<std::string, bool> present;
  for (const auto& [key, text] : sheets_)
    present.emplace(key.first, std::filesystem::exists(root.path() / base / key.first));
  // `only_missing` decides by workbook folder and not by sheet: a folder that holds a single sheet
  // gets no others.
  for (const auto& [key, text] : sheets_)
    if (!text.empty() && !(only_missing && present[key.first]))
      root.write_file(base / key.first / (key.second + ".csv"), text);
  // Leaves the set's folder in place even when every sheet was skipped.
  std::filesystem::create_directories(root.path() / base);
}
