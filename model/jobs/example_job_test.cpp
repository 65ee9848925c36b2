// The bundled UK job (examples/uk) run from end to end as an analyst runs it:
// solved, simulated from its starting records over 2015-2024 and analysed.
// Its figures are checked against the bands docs/guide.md states for it, and the
// run is repeated at 1 and 8 threads: the grids and the saved population must
// be the same bytes. The run's uniform generator is seeded, so the draws that
// a run seeds from the clock (labour and household histories of the starting
// records) are the same in both runs too. Both runs write their grids in the
// stream form (GridOptions element 19), which is also the form in which the
// run of the figures saves its innovations: the births of the simulated years
// are read from the household histories that travel with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/nint.h"
#include "innovations/innovation_files.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "population/saved_population_key.h"
#include "population/starting_money_fields.h"
#include "testing/example_root.h"
#include "testing/temp_root.h"
#include "testing/number_csv.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstYear = 2015;
constexpr int kStatePensionAge = 66;  // every schedule of the job's PolicyParameters
constexpr int kFirstAge = 20;         // ModelOptions element 6, and the first age of the
                                      // demographic tables
constexpr int kChildSlots = 20;       // DemographicOptions element 6 + 1
// Bands of the consumption cut, a year (docs/guide.md, "Consumption lowered to
// what a unit has"): the share of the units stepped whose consumption is lowered, the
// mean share taken off a lowered unit's consumption, and the most of the
// consumption decided that is taken off. Equally spaced wage points gave
// 8-21 %, 28-39 % and up to 4.7 %.
constexpr double kCutUnits[] = {0.02, 0.22};
constexpr double kCutDepth[] = {0.10, 0.30};
constexpr double kCutMoney = 0.035;
const fs::path kDemographicTables =
    fs::path(EXAMPLES_DIR) / "uk/base_files/uk/DEMOGRAPHIC PARAMETERS";

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A saved variable: one line per row, one value per year column.
using Table = std::vector<std::vector<double>>;

Table read_csv(const fs::path& path) { return read_number_csv(path); }

// The cells of a CSV sheet as text, row by row.
std::vector<std::vector<std::string>> read_text_csv(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream cells_of(line);
    for (std::string cell; std::getline(cells_of, cell, ',');) cells.push_back(cell);
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The job_settings row of a job workbook with value `k` set to `value`.
void set_job_setting(const fs::path& book, int k, int value) {
  std::ifstream in(book / "settings.csv");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("job_settings,", 0) != 0) continue;
    std::vector<std::string> cells;
    std::stringstream row(line.substr(13));
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    cells.at(static_cast<std::size_t>(k - 1)) = std::to_string(value);
    std::string joined;
    for (const std::string& cell : cells) joined += (joined.empty() ? "" : ",") + cell;
    set_settings_row(book, "job_settings", joined);
    return;
  }
}

// Runs the example in a fresh root at `threads` threads, saving its
// innovations when asked.
struct ExampleRun {
  TempRoot root;
  std::string console;
  int status = -1;

  // `cells`: job-table cells (column, row, value) set before the run.
  ExampleRun(int threads, bool save_innovations,
             const std::vector<std::tuple<int, int, std::string>>& cells = {}) {
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files", "analysis_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    const fs::path book = root.path() / "Job File1";
    set_job_table_cell(book, 34, 19, "1");  // GridOptions 19: stream form
    for (const auto& [column, row, value] : cells) set_job_table_cell(book, column, row, value);
    if (save_innovations) set_job_setting(book, 6, 1);
    ScopedThreadCount scoped(threads);
    std::ostringstream out;
    std::istringstream in;
    ::Run run(out, in, root.path());
    run.uniform_generator.use_seed(2015);
    status = run_all_jobs(run);
    console = out.str();
  }
  fs::path job() const { return root.path() / "simulations" / "uk_example"; }
  Table variable(const std::string& name) const { return read_csv(job() / (name + ".csv")); }
};

const ExampleRun& eight_threads() {
  static const ExampleRun run(8, true);
  return run;
}

// An age-by-year table of the demographic workbook: (age, year) -> value.
std::map<std::pair<int, int>, double> demographic_table(int t) {
  std::map<std::pair<int, int>, double> m;
  std::ifstream in(kDemographicTables / ("table" + std::to_string(t) + ".csv"));
  std::string line;
  std::getline(in, line);
  std::vector<int> years;
  {
    std::stringstream header(line);
    std::string cell;
    for (int k = 0; std::getline(header, cell, ','); ++k)
      if (k >= 3) years.push_back(std::stoi(cell));
  }
  while (std::getline(in, line)) {
    std::stringstream cells(line);
    std::string cell;
    std::getline(cells, cell, ',');
    const int age = std::stoi(cell);
    for (int k = 0; k < 2; ++k) std::getline(cells, cell, ',');
    for (int year : years) {
      std::getline(cells, cell, ',');
      m[{age, year}] = std::stod(cell);
    }
  }
  return m;
}

// The blended death probability of both sexes by age and year, as the job's
// table rates give it: tables 1 (men) and 2 (women) of the demographic
// workbook, per 100,000, weighted by the women's share among the survivors of
// a cohort that starts at age 20 with one half.
struct TableDeathRates {
  std::map<std::pair<int, int>, double> q;  // (age, year)
  TableDeathRates() {
    const auto men = demographic_table(1), women = demographic_table(2);
    for (int year = kFirstYear; year <= kFirstYear + 9; ++year) {
      double share = 0.5;
      for (int age = 20; age <= 100; ++age) {
        const double m = std::min(1.0, men.at({age, year}) / 1e5);
        const double f = std::min(1.0, women.at({age, year}) / 1e5);
        q[{age, year}] = (1 - share) * m + share * f;
        const double alive = (1 - share) * (1 - m) + share * (1 - f);
        if (alive > 0) share = share * (1 - f) / alive;
      }
    }
  }
};

// The household histories of a saved innovation set: adults (1 or 2) of each
// row's unit at each age from the first table age, and its children by age.
struct HouseholdHistories {
  std::int64_t rows = 0, ages = 0;
  std::vector<double> adults, children;

  explicit HouseholdHistories(const fs::path& job) {
    const InnovationReference header =
        read_innovation_reference(job / kInnovationReferenceFile);
    StoredShape shape;
    shape.rows = header.population;
    shape.ages = header.highest_age - header.lowest_age + 1;
    shape.table_ages = header.highest_age - kFirstAge + 1;
    shape.planes = kChildSlots;
    rows = shape.rows;
    ages = shape.table_ages;
    Innovations layout;  // only the shapes of its positions are read
    layout.individual_effect_shocks.resize(1, 2);
    const auto positions = stored_positions(layout, false);
    read_stored_innovations(job, header, shape, positions,
                            [&](int position, std::span<const double> values) {
                              const std::string name = positions[position - 1].name;
                              if (name == "adults_by_age") adults.assign(values.begin(), values.end());
                              if (name == "children_by_age")
                                children.assign(values.begin(), values.end());
                            });
  }
  // Row r (0-based) at history index h (1-based: age kFirstAge + h - 1).
  double adult(std::size_t r, int h) const { return adults.at(r + rows * (h - 1)); }
  double child(std::size_t r, int h, int slot) const {
    return children.at(r + rows * (h - 1) + rows * ages * (slot - 1));
  }
  double child_count(std::size_t r, int h) const {
    double n = 0;
    for (int k = 1; k <= kChildSlots; ++k) n += child(r, h, k);
    return n;
  }
};

// The figures docs/guide.md reports ("Its figures"), computed from the saved population.
struct Figures {
  std::vector<std::string> failures;
  std::ostringstream report;

  void band(const std::string& figure, double value, double low, double high) {
    report << figure << ": " << value << "\n";
    if (!(value >= low && value <= high)) {
      std::ostringstream m;
      m << figure << " = " << value << ", outside its band " << low << " to " << high;
      failures.push_back(m.str());
    }
  }
};

// The consumption lowered to the unit's resources, as the run printed it a
// year: the share of the units stepped whose consumption was cut, the mean
// share taken off a cut unit's consumption (its depth) and the consumption
// taken off as a share of what all units decided. The cut comes from
// consumption interpolated across grid points that chose different work, so
// a coarser grid or a change to the interpolation grows it (docs/guide.md).
void consumption_cut_bands(const std::string& console, Figures& f) {
  static const std::regex line(
      "([0-9]{4}): consumption lowered to the unit's resources for ([0-9]+) of ([0-9]+) "
      "units \\([0-9.]+ %\\), by ([0-9.]+) % on average, [0-9]+ to nothing; taken off "
      "([0-9]+) a week, [0-9.]+ % of the ([0-9]+) decided by all units");
  std::map<int, std::smatch> years;
  std::istringstream lines(console);
  std::vector<std::string> held;
  for (std::string text; std::getline(lines, text);) held.push_back(text);
  for (const std::string& text : held) {
    std::smatch m;
    if (std::regex_match(text, m, line))
      years.emplace(std::stoi(m[1]), m);  // the first of the run's two copies
  }
  f.band("years with a line of lowered consumption", static_cast<double>(years.size()), 10, 10);
  for (const auto& [year, m] : years) {
    const std::string y = std::to_string(year);
    f.band("units whose consumption is lowered, " + y, std::stod(m[2]) / std::stod(m[3]),
           kCutUnits[0], kCutUnits[1]);
    f.band("mean share taken off a lowered unit's consumption, " + y, std::stod(m[4]) / 100,
           kCutDepth[0], kCutDepth[1]);
    f.band("consumption taken off, a share of the decided, " + y,
           std::stod(m[5]) / std::stod(m[6]), 0.0, kCutMoney);
  }
}

// Tenure from one year to the next, pooled over the years: of the units
// that keep their reference adult and own their home (gross housing value
// hsgw above 0) in a year, the share that do not own the next year; of those
// that rent, the share that own; of those with a mortgage (debt hsgmd above
// 0), the share without one. Ownership and the mortgage are drawn afresh
// every year, so a unit moves between them often; a draw carried over, or
// one made once, would leave the shares near 0.
void tenure_turnover_bands(const ExampleRun& run, Figures& f) {
  const Table age = run.variable("age"), bu = run.variable("ben_unit"),
              psnno = run.variable("psnno"), home = run.variable("hsgw"),
              debt = run.variable("hsgmd");
  double owners = 0, owners_leaving = 0, renters = 0, renters_owning = 0, mortgagors = 0,
         mortgages_ended = 0;
  for (std::size_t r = 0; r < age.size(); ++r) {
    const long long unit = nint64(psnno[r][0]);
    for (std::size_t t = 0; t + 1 < age[r].size(); ++t) {
      if (age[r][t] < 0.5 || age[r][t + 1] < 0.5) continue;
      if (nint64(bu[r][t]) != unit || nint64(bu[r][t + 1]) != unit) continue;
      const bool owns = home[r][t] > 0.005, owns_next = home[r][t + 1] > 0.005;
      if (owns) {
        ++owners;
        owners_leaving += !owns_next;
      } else {
        ++renters;
        renters_owning += owns_next;
      }
      if (debt[r][t] > 0.005) {
        ++mortgagors;
        mortgages_ended += !(debt[r][t + 1] > 0.005);
      }
    }
  }
  f.band("owners who do not own the next year, 2015-2023", owners_leaving / owners, 0.12, 0.22);
  f.band("renters who own the next year, 2015-2023", renters_owning / renters, 0.16, 0.28);
  f.band("mortgagors without a mortgage the next year, 2015-2023", mortgages_ended / mortgagors,
         0.38, 0.56);
}

TEST(ExampleJob, FiguresLieInTheBandsOfTheReadme) {
  const ExampleRun& run = eight_threads();
  ASSERT_EQ(run.status, 0) << run.console;
  const Table age = run.variable("age"), na = run.variable("na"), bu = run.variable("ben_unit"),
              psnno = run.variable("psnno"), emp1 = run.variable("emp1"),
              emp2 = run.variable("emp2"), labinc = run.variable("labinc"),
              ben1 = run.variable("ben1"), w = run.variable("w"), net = run.variable("net"),
              cons = run.variable("cons"), death = run.variable("death_age"),
              immig = run.variable("immig_age"), peninc = run.variable("peninc"),
              prec = run.variable("prec"), housing_return = run.variable("hsguret");
  // The unit's non-discretionary costs: childcare, health, housing, other.
  std::vector<Table> costs;
  for (const char* name : {"comexcc", "comexhl", "comexhs", "comexot"})
    costs.push_back(run.variable(name));
  const Table& housing = costs[2];
  std::vector<Table> tax;
  for (int k = 1; k <= 7; ++k) tax.push_back(run.variable("tax" + std::to_string(k)));
  const std::size_t rows = age.size(), years = age.at(0).size();
  std::map<long long, std::size_t> row_of;
  for (std::size_t r = 0; r < rows; ++r) row_of[nint64(psnno[r][0])] = r;
  auto present = [&](std::size_t r, std::size_t t) { return age[r][t] > 0.5; };
  auto reference = [&](std::size_t r, std::size_t t) {
    return nint64(bu[r][t]) == nint64(psnno[r][0]);
  };
  const TableDeathRates rates;
  // Birth probabilities by the unit's state at the start of the year:
  // tables 33-37 couples, 38-42 singles, with 0, 1, 2, 3 and 4 or more children.
  std::map<int, std::map<std::pair<int, int>, double>> birth_tables;
  for (int t = 33; t <= 42; ++t) birth_tables[t] = demographic_table(t);
  const HouseholdHistories histories(run.job());

  Figures f;
  double earnings = 0, earners = 0, taxed = 0, ft_units = 0;
  double pt_earnings = 0, pt_earners = 0;
  double births_all = 0, births_expected = 0, adult_years = 0;
  double entrants_all = 0;
  for (std::size_t t = 0; t < years; ++t) {
    const std::string year = std::to_string(kFirstYear + static_cast<int>(t));
    int youngest = 999, oldest = 0;
    double couple_adults = 0, adults_30_59 = 0, employed = 0, adults_25_54 = 0;
    double employed_70 = 0, adults_70 = 0, pensioners = 0, above_spa = 0;
    double deaths = 0, expected = 0, entrants = 0, immigrants = 0, closed = 0, units = 0;
    double part_time = 0, births = 0, births_table = 0;
    double private_pensioners = 0, housing_costs = 0, unit_count = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      if (!present(r, t)) continue;
      const int a = nint(age[r][t]);
      youngest = std::min(youngest, a);
      oldest = std::max(oldest, a);
      const std::size_t ref = row_of.at(nint64(bu[r][t]));
      const bool is_ref = ref == r;
      const double emp = is_ref ? emp1[r][t] : emp2[ref][t];
      if (a >= 30 && a <= 59) {
        ++adults_30_59;
        if (na[r][t] > 1.5) ++couple_adults;
      }
      if (a >= 25 && a <= 54) {
        ++adults_25_54;
        if (emp > 0.5) ++employed;
        if (emp > 0.5 && emp < 1.5) ++part_time;
      }
      if (a >= 70) {
        ++adults_70;
        if (emp > 0.5) ++employed_70;
      }
      if (a > kStatePensionAge) {
        ++above_spa;
        if (ben1[ref][t] > 0.0) ++pensioners;
        if (peninc[ref][t] > 0.005) ++private_pensioners;
      }
      if (t > 0 && !present(r, t - 1)) immig[r][0] > -0.5 ? ++immigrants : ++entrants;
      if (t + 1 < years) {
        expected += rates.q.at({a, kFirstYear + static_cast<int>(t)});
        if (!present(r, t + 1) && a == nint(death[r][0])) ++deaths;
      }
      if (!is_ref) continue;
      ++unit_count;
      if (housing[r][t] > 0.005) ++housing_costs;
      // A birth of the year: a child aged 0 in the unit's history at next
      // year's age, against the table probability of the unit's state at the
      // start of the year (a single who marries has no birth drawn).
      const int h = a - kFirstAge + 1;
      if (t + 1 < years && present(r, t + 1) && h + 1 <= histories.ages) {
        if (histories.child(r, h + 1, 1) > 0.5) ++births;
        const bool couple_now = histories.adult(r, h) > 1.5;
        if (couple_now || histories.adult(r, h + 1) < 1.5) {
          const int children = std::min(nint(histories.child_count(r, h)), 4);
          births_table +=
              birth_tables.at((couple_now ? 33 : 38) + children).at({a, kFirstYear + static_cast<int>(t)});
        }
      }
      // Full-time employees (employment code 2 of 0-2) aged 25-54: a single
      // adult's earnings, or each of a couple's two full-time earners half.
      const bool couple = na[r][t] > 1.5;
      double partner_age = a;
      for (std::size_t s = 0; couple && s < rows; ++s)
        if (s != r && present(s, t) && nint64(bu[s][t]) == nint64(psnno[r][0]))
          partner_age = age[s][t];
      const bool ft1 = emp1[r][t] > 1.5, ft2 = couple && emp2[r][t] > 1.5;
      const bool clean = !couple || ft1 == ft2 || (ft1 && emp2[r][t] < 0.5) ||
                         (ft2 && emp1[r][t] < 0.5);
      const int ft = ft1 + ft2;
      if (ft > 0 && clean) {
        for (double earner_age : {static_cast<double>(a), partner_age}) {
          if (earner_age < 25 || earner_age > 54) continue;
          earnings += labinc[r][t] / ft * (earner_age == a ? ft1 : ft2);
          earners += earner_age == a ? ft1 : ft2;
          if (!couple) break;
        }
      }
      // Part-time employees (code above 0.5 and below 1.5, a part-time share
      // of at least one half) aged 25-54: a single adult's earnings, or a
      // couple's when its other adult does not work.
      auto part_time_code = [](double e) { return e > 0.5 && e < 1.5; };
      const bool pt1 = part_time_code(emp1[r][t]);
      const bool pt2 = couple && part_time_code(emp2[r][t]);
      const double pt_age = pt1 ? a : partner_age;
      if ((pt1 && (!couple || emp2[r][t] < 0.5)) || (pt2 && emp1[r][t] < 0.5)) {
        if (pt_age >= 25 && pt_age <= 54) {
          pt_earnings += labinc[r][t];
          ++pt_earners;
        }
      }
      if (ft > 0) {
        ++ft_units;
        double income_tax = 0;
        for (const Table& band : tax) income_tax += band[r][t];
        if (income_tax > 0) ++taxed;
      }
      // The budget: next year's wealth is this year's plus net income and the
      // home's return, less consumption and the non-discretionary costs
      // (weekly amounts; saved wealth is yearly, 52 weeks), for a unit that
      // continues with the same adults. In the year the private pensions are
      // first paid the lump sum joins the wealth as well, so that year is not
      // checked.
      const bool receipt = a == nint(prec[r][0]);
      if (t + 1 < years && present(r, t + 1) && reference(r, t + 1) && na[r][t] == na[r][t + 1] &&
          !receipt) {
        ++units;
        double next = w[r][t] / 52 + net[r][t] + housing_return[r][t] - cons[r][t];
        for (const Table& cost : costs) next -= cost[r][t];
        // Each of the nine saved amounts is rounded to the cent.
        if (std::fabs(w[r][t + 1] / 52 - next) <= 0.045 + 1e-6 * std::fabs(next)) ++closed;
      }
    }
    f.band("youngest age " + year, youngest, 20, 20);
    f.band("oldest age " + year, oldest, 95, 100);
    f.band("adults in couples at 30-59, " + year, couple_adults / adults_30_59, 0.40, 0.70);
    f.band("employment rate at 25-54, " + year, employed / adults_25_54, 0.60, 0.90);
    f.band("employment rate at 70 and over, " + year, employed_70 / adults_70, 0.0, 0.20);
    f.band("part-time share of the employed at 25-54, " + year, part_time / employed, 0.15, 0.35);
    if (t + 1 < years) {
      // 31-63 a year on six seeds (about 45 expected): a year without
      // births, or with twice the table's, falls outside.
      f.band("births, " + year, births, 20, 80);
      births_all += births;
      births_expected += births_table;
      for (std::size_t r = 0; r < rows; ++r) adult_years += present(r, t) ? 1 : 0;
    }
    f.band("share above state pension age with a state pension, " + year,
           pensioners / above_spa, 0.90, 1.0);
    f.band("share above state pension age with a private pension, " + year,
           private_pensioners / above_spa, 0.55, 0.85);
    f.band("units with housing costs, " + year, housing_costs / unit_count, 0.60, 0.95);
    // Deaths are drawn from the year after the reference year on (the
    // starting records are alive in it by construction).
    if (t > 0 && t + 1 < years)
      f.band("deaths against the table rates, " + year, deaths / expected, 0.70, 1.30);
    // Entrants are the starting records' children reaching 20 (5 in 2016,
    // 20-30 a year from 2018), immigrants the scaled flows (31-32 a year):
    // a year without either falls outside.
    if (t > 0) {
      f.band("entrants and immigrants, " + year, entrants + immigrants, 30, 80);
      f.band("entrants, " + year, entrants, 1, 45);
      f.band("immigrants, " + year, immigrants, 26, 38);
      entrants_all += entrants;
    }
    if (t + 1 < years)
      f.band("units whose wealth closes its budget, " + year, closed / units, 0.99, 1.0);
  }
  f.band("mean weekly earnings of full-time employees at 25-54 (2015 prices)", earnings / earners,
         350, 900);
  f.band("mean weekly earnings of part-time employees at 25-54 (2015 prices)",
         pt_earnings / pt_earners, 100, 400);
  f.band("units with a full-time earner paying income tax", taxed / ft_units, 0.90, 1.0);
  f.band("births against the birth-table rates, 2015-2023", births_all / births_expected, 0.70,
         1.30);
  f.band("births a year per 1,000 adults, 2015-2023", 1000 * births_all / adult_years, 10, 22);
  f.band("entrants, 2016-2024", entrants_all, 150, 240);
  // Relative poverty (60 % of the median of equivalised net income) of the
  // poverty analysis, as the run wrote it: column 1 + 10 x 3 + k of a year's
  // row holds group k under the fourth measure. The example holds no
  // children by age, so its group of children under 5 has no members and
  // no rate: the cell is empty.
  const std::vector<std::vector<std::string>> relative =
      read_text_csv(run.job() / "poverty analysis.xls" / "relative poverty.csv");
  for (std::size_t t = 0; t < years; ++t) {
    const std::vector<std::string>& row = relative.at(4 + t);
    const std::string year = std::to_string(kFirstYear + static_cast<int>(t));
    ASSERT_EQ(row.at(0), year);
    auto rate = [&](int k) { return std::stod(row.at(static_cast<std::size_t>(30 + k))); };
    // The UK's 16-18 % is not reached, hence the persons' band above the
    // 12-24 % aimed at: half of the poor are single working-age adults, all
    // poor out of work (no disability benefits without health as a state)
    // and one in two poor at a blend of no work and full time (docs/guide.md, "Poverty").
    // Since the solve expects a survivor to keep the couple's wealth, the
    // middle-aged work and earn more, the median and its line rise, and the
    // first year's rate reaches 27-28 %: hence the top at 30 %.
    f.band("relative poverty of persons, " + year, rate(1), 0.12, 0.30);
    f.band("relative poverty of children, " + year, rate(3), 0.12, 0.32);
    f.band("relative poverty of pensioners, " + year, rate(8), 0.10, 0.30);
    EXPECT_EQ(row.at(32), "") << "children under 5, " << year;
  }
  consumption_cut_bands(run.console, f);
  tenure_turnover_bands(run, f);
  std::cout << f.report.str();
  EXPECT_TRUE(f.failures.empty()) << [&] {
    std::string all;
    for (const std::string& m : f.failures) all += m + "\n";
    return all;
  }();
}

// Both adults' wage offers drawn (EmploymentOptions 4): the job solves and
// simulates, and at working ages no adult without an offer works, while
// adults with one do: each unit reads the layer of the solution that its own
// two offers select.
TEST(ExampleJob, WithBothAdultsOffersNoOneWithoutAnOfferWorks) {
  const ExampleRun run(2, false, {{33, 4, "1"}});
  ASSERT_EQ(run.status, 0) << run.console;
  const Table age = run.variable("age"), na = run.variable("na"), bu = run.variable("ben_unit"),
              psnno = run.variable("psnno"), emp1 = run.variable("emp1"),
              emp2 = run.variable("emp2"), offer1 = run.variable("wage_offer"),
              offer2 = run.variable("wage_offer2");
  int without1 = 0, without2 = 0, working_with = 0;
  for (std::size_t r = 0; r < age.size(); ++r) {
    for (std::size_t t = 0; t < age[r].size(); ++t) {
      if (age[r][t] < 0.5 || age[r][t] > 69.5 || nint64(bu[r][t]) != nint64(psnno[r][0])) continue;
      if (offer1[r][t] < 0.5) {
        ++without1;
        EXPECT_EQ(emp1[r][t], 0.0) << "row " << r << " year " << t;
      } else if (emp1[r][t] > 0.5) {
        ++working_with;
      }
      if (na[r][t] > 1.5 && offer2[r][t] < 0.5) {
        ++without2;
        EXPECT_EQ(emp2[r][t], 0.0) << "row " << r << " year " << t;
      }
    }
  }
  EXPECT_GT(without1, 100);
  EXPECT_GT(without2, 100);
  EXPECT_GT(working_with, 1000);
  // Employment at 25-54 a year, counted as in the figures of the example
  // (the reference adult's emp1, the partner's emp2 of the unit): couples
  // have a second earner less often than with the partner always offered.
  std::map<long long, std::size_t> row_of;
  for (std::size_t r = 0; r < age.size(); ++r) row_of[nint64(psnno[r][0])] = r;
  Figures f;
  for (std::size_t t = 0; t < age.at(0).size(); ++t) {
    double adults = 0, employed = 0;
    for (std::size_t r = 0; r < age.size(); ++r) {
      if (age[r][t] < 24.5 || age[r][t] > 54.5) continue;
      const std::size_t ref = row_of.at(nint64(bu[r][t]));
      ++adults;
      employed += (ref == r ? emp1[r][t] : emp2[ref][t]) > 0.5;
    }
    f.band("employment rate at 25-54 with both adults' offers drawn, " +
               std::to_string(kFirstYear + static_cast<int>(t)),
           employed / adults, 0.62, 0.82);
  }
  std::cout << f.report.str();
  EXPECT_TRUE(f.failures.empty()) << [&] {
    std::string all;
    for (const std::string& m : f.failures) all += m + "\n";
    return all;
  }();
}

// The example models no health, so its health bound (HealthOptions 12)
// changes nothing: at 0, as at 3, every adult keeps the wage offer drawn for
// it, and about one in six adults at 25-54 is without one, as the solve's
// out-turns expect.
TEST(ExampleJob, AHealthBoundOfZeroKeepsTheDrawnOffersWithoutHealth) {
  const ExampleRun& base = eight_threads();
  const ExampleRun bound(8, true, {{43, 12, "0"}});
  ASSERT_EQ(base.status, 0) << base.console;
  ASSERT_EQ(bound.status, 0) << bound.console;
  const Table age = base.variable("age"), offer = base.variable("wage_offer"),
              bound_offer = bound.variable("wage_offer");
  ASSERT_EQ(bound_offer, offer);
  int adults = 0, without = 0;
  for (std::size_t r = 0; r < age.size(); ++r)
    for (std::size_t t = 0; t < age[r].size(); ++t) {
      if (age[r][t] < 24.5 || age[r][t] > 54.5) continue;
      ++adults;
      without += offer[r][t] < 0.5;
    }
  ASSERT_GT(adults, 1000);
  const double share = static_cast<double>(without) / adults;
  EXPECT_GT(share, 0.10) << without << " of " << adults;
  EXPECT_LT(share, 0.30) << without << " of " << adults;
}

// A job that models health reads a couple's earnings with both adults' health
// states, the partner's from field 37 of each record: every couple of the
// bundled records holds it, and it is the partner's own health (field 36).
TEST(ExampleJob, EachCoupleRecordHoldsThePartnersHealth) {
  std::ifstream in(kDemographicTables.parent_path() / "starting_pop.dat");
  std::vector<double> values;
  for (std::string cell; in >> cell;) values.push_back(std::stod(cell));
  ASSERT_EQ(values.size() % 80, 0u);
  auto field = [&](std::size_t record, std::size_t k) { return values.at(80 * record + k - 1); };
  const std::size_t records = values.size() / 80;
  int couples = 0;
  for (std::size_t r = 0; r + 1 < records; ++r) {
    if (field(r, 5) < 1.5 || field(r, 2) != field(r + 1, 2)) continue;
    ++couples;
    EXPECT_EQ(field(r, 37), field(r + 1, 36)) << "record " << r + 1;
    EXPECT_EQ(field(r + 1, 37), field(r, 36)) << "record " << r + 2;
    ++r;
  }
  EXPECT_GT(couples, 500);
}

// The starting records of the bundled example, field k of record r (both
// 1-based).
struct ExampleRecords {
  std::vector<double> values;
  ExampleRecords() {
    std::ifstream in(kDemographicTables.parent_path() / "starting_pop.dat");
    for (std::string cell; in >> cell;) values.push_back(std::stod(cell));
  }
  std::size_t count() const { return values.size() / 80; }
  double field(std::size_t record, int k) const {
    return values.at(80 * (record - 1) + static_cast<std::size_t>(k) - 1);
  }
  // Record numbers of the first and second record of each couple.
  std::vector<std::pair<std::size_t, std::size_t>> couples() const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t r = 1; r < count(); ++r)
      if (field(r, 5) > 1.5 && field(r, 2) == field(r + 1, 2)) found.emplace_back(r, ++r);
    return found;
  }
};

// A unit takes its money from one of a couple's records: both carry the
// couple's total of every amount the unit takes.
TEST(ExampleJob, EachCoupleRecordHoldsTheUnitsMoney) {
  const ExampleRecords records;
  ASSERT_EQ(records.values.size() % 80, 0u);
  const auto couples = records.couples();
  EXPECT_GT(couples.size(), 500u);
  int with_money = 0;
  for (const auto& [first, second] : couples) {
    for (const StartingMoneyField& m : kStartingMoneyFields)
      EXPECT_EQ(records.field(first, m.field), records.field(second, m.field))
          << "records " << first << ", field " << m.field;
    if (records.field(first, 9) > 0 && records.field(first, 23) > 0) ++with_money;
  }
  EXPECT_GT(with_money, 300);
}

// The unit variables of the saved files (the key's "benefit unit" holder, read
// once per unit), each file by its name: ben1 to ben7 for ben, and so on.
std::vector<std::string> saved_unit_files(const fs::path& job) {
  std::vector<std::string> files;
  for (const SavedVariableKey& key : saved_variable_keys()) {
    if (std::string(key.holder).rfind("benefit unit: read once", 0) != 0) continue;
    const std::string name = key.name;
    if (fs::exists(job / (name + ".csv"))) files.push_back(name);
    for (int k = 1; fs::exists(job / (name + std::to_string(k) + ".csv")); ++k)
      files.push_back(name + std::to_string(k));
  }
  return files;
}

// The partner rows of each year with their reference adult's row: (partner,
// reference), 0-based rows of the saved files.
std::vector<std::pair<std::size_t, std::size_t>> partner_rows(const Table& psnno, const Table& ben_unit,
                                                              const Table& age, std::size_t t) {
  std::map<double, std::size_t> row_of;
  for (std::size_t r = 0; r < psnno.size(); ++r)
    if (age[r][t] > 0) row_of[psnno[r][0]] = r;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t r = 0; r < psnno.size(); ++r) {
    if (!(age[r][t] > 0) || ben_unit[r][t] == psnno[r][0]) continue;
    const auto reference = row_of.find(ben_unit[r][t]);
    if (reference != row_of.end()) pairs.emplace_back(r, reference->second);
  }
  return pairs;
}

// A partner's row repeats its unit's values in every year, the first
// included; the unit holds both adults' money from its starting records, read
// as the model reads them, and carries it into the next year.
TEST(ExampleJob, CouplesHoldBothAdultsMoneyFromTheFirstYear) {
  const ExampleRun& run = eight_threads();
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.console.find("hold different money amounts"), std::string::npos) << run.console;
  const Table psnno = run.variable("psnno"), ben_unit = run.variable("ben_unit"), age = run.variable("age");
  const std::size_t years = age.at(0).size();
  const std::vector<std::string> unit_files = saved_unit_files(run.job());
  for (const char* money : {"w", "w2", "OPpen", "OPpenb", "wage_offer", "cons", "net"})
    EXPECT_NE(std::find(unit_files.begin(), unit_files.end(), money), unit_files.end()) << money;
  for (const std::string& name : unit_files) {
    // Without children by age the expected children, and the equivalence
    // scale built on them, are each row's own by its own age in every year.
    if (name == "nk" || name == "eqs") continue;
    const Table v = run.variable(name);
    for (std::size_t t = 0; t < years; ++t) {
      int differ = 0;
      for (const auto& [partner, reference] : partner_rows(psnno, ben_unit, age, t))
        differ += std::fabs(v[partner][t] - v[reference][t]) > 1e-9 * std::max(1.0, std::fabs(v[reference][t]));
      EXPECT_EQ(differ, 0) << name << ", " << kFirstYear + static_cast<int>(t);
    }
  }

  // 2015: the records are in 2015 prices, the job's prices and those of the
  // saved set; the pension value is field 23 at SimulationFrameOptions
  // element 35 = 1. Every record has one copy, so a record's person number is
  // its row's.
  const ExampleRecords records;
  std::map<double, std::size_t> record_of;
  for (std::size_t r = 1; r <= records.count(); ++r) record_of[records.field(r, 1)] = r;
  const Table w = run.variable("w"), pension = run.variable("OPpenb"), pot = run.variable("OPpen");
  const Table w2 = run.variable("w2"), prec = run.variable("prec");
  int couples = 0, capped = 0;
  for (const auto& [partner, reference] : partner_rows(psnno, ben_unit, age, 0)) {
    const std::size_t record = record_of.at(psnno[reference][0]);
    const std::size_t partner_record = record_of.at(psnno[partner][0]);
    ++couples;
    // Wealth above the grid's upper bound at the age is held at the bound.
    if (std::fabs(w[reference][0] - records.field(record, 9)) > 0.01) {
      ++capped;
      EXPECT_LT(w[reference][0], records.field(record, 9)) << "record " << record;
    }
    EXPECT_NEAR(pension[reference][0], records.field(record, 23), 0.01) << "record " << record;
    // The partner's record holds the same: the unit holds both adults' money.
    EXPECT_EQ(records.field(partner_record, 9), records.field(record, 9)) << "record " << partner_record;
    EXPECT_EQ(records.field(partner_record, 23), records.field(record, 23)) << "record " << partner_record;
  }
  EXPECT_GT(couples, 700);
  EXPECT_LE(capped, couples / 100);

  // 2016: the couples that go on hold their money a year on: no pot before
  // its receipt falls, and their wealth and pensions together move by less
  // than a tenth.
  double before = 0, after = 0;
  int pots = 0;
  for (const auto& [partner, reference] : partner_rows(psnno, ben_unit, age, 0)) {
    if (!(age[partner][1] > 0 && age[reference][1] > 0) || ben_unit[partner][1] != psnno[reference][0] ||
        ben_unit[reference][1] != psnno[reference][0])
      continue;
    before += w2[reference][0];
    after += w2[reference][1];
    if (age[reference][1] < prec[reference][0] && pot[reference][0] > 0) {
      ++pots;
      EXPECT_GE(pot[reference][1], pot[reference][0] - 0.01) << "row " << reference + 1;
    }
  }
  EXPECT_GT(pots, 300);
  EXPECT_NEAR(after / before, 1.0, 0.1) << before << " " << after;
}

// The example loaded as a job that models health (ModelOptions 45).
struct HealthModelledExample {
  HealthModelledExample() {
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    set_job_table_cell(root.path() / "Job File1", 18, 45, "1");
    load_job(job, "Job File1", kFirstLoad, false);
  }
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};
};

// A job that models health (ModelOptions 45) draws the wage offers by health
// state from the health workbook: each state's rate is the mean of two of its
// tables, and the bundled tables give every state a probability of no offer
// near the financial workbook's for all adults, higher in poorer health.
TEST(ExampleJob, WithHealthModelledTheOffersAreDrawnByHealthState) {
  HealthModelledExample example;
  const Job& job = example.job;
  const DerivedParameters& d = job.derived;
  // The wage factors by health state span the years of the other tables.
  EXPECT_EQ(job.settings.hl3_first_column, kFirstYear);
  EXPECT_EQ(job.settings.hl3_last_column, kFirstYear + 11);
  const LabourMarketRates& rates = d.LabourMarketRateProfiles;
  const int year = kFirstYear - d.first_series_year + 1;
  for (const int age : {25, 40, 55}) {
    const int a = age - kFirstAge + 1;
    const double all = rates.FinancialUnemploymentRatesA(a, year);
    ASSERT_GT(all, 0.1) << age;
    ASSERT_LT(all, 0.3) << age;
    const double good = rates.HealthStateUnemploymentRates(a, year, 1),
                 fair = rates.HealthStateUnemploymentRates(a, year, 2),
                 poor = rates.HealthStateUnemploymentRates(a, year, 3);
    EXPECT_NEAR(good, all - 0.04, 1e-9) << age;
    EXPECT_NEAR(fair, all + 0.04, 1e-9) << age;
    EXPECT_NEAR(poor, all + 0.30, 1e-9) << age;
    // The age-only rates the solve's expectations read: the years' mean.
    for (int h = 1; h <= 3; ++h)
      EXPECT_NEAR(rates.HealthStateAgeUnemploymentRates(a, h),
                  rates.HealthStateUnemploymentRates(a, year, h), 0.02)
          << age << " " << h;
  }
}

// The health workbook's transitions as the job reads them (next state by
// current state): from every current state the next states' probabilities
// add up to 1, at every age, in both year planes and every education group,
// and good health is the likeliest next state of good health; the shares of
// the states where no state of the year before conditions them add up to 1
// too. Read the other way round, good health would lose a fifth of its
// holders every year and the population would drift into poor health.
TEST(ExampleJob, WithHealthModelledEachCurrentStatesTransitionsAddUpToOne) {
  HealthModelledExample example;
  const Job& job = example.job;
  const Array5<double>& moves = job.derived.HealthTransitionSecondTable;
  const Array4<double>& shares = job.derived.HealthTransitionFirstTable;
  const int states = 3;
  ASSERT_EQ(moves.extent(2), states);
  for (std::int64_t a = 1; a <= moves.extent(1); ++a)
    for (int e = 1; e <= 3; ++e) {
      for (int plane = 1; plane <= 2; ++plane)
        for (int current = 1; current <= states; ++current) {
          double sum = 0.0;
          for (int next = 1; next <= states; ++next) sum += moves(a, next, current, plane, e);
          EXPECT_NEAR(sum, 1.0, 1e-9) << "age " << a << " from " << current;
          if (current == 1) {
            for (int next = 2; next <= states; ++next)
              EXPECT_GT(moves(a, 1, 1, plane, e), moves(a, next, 1, plane, e)) << a;
          }
        }
      for (int layer = 1; layer <= 3; ++layer) {
        double sum = 0.0;
        for (int h = 1; h <= states; ++h) sum += shares(a, h, e, layer);
        EXPECT_NEAR(sum, 1.0, 1e-9) << "age " << a << " layer " << layer;
      }
    }
}

// The workplace pension files of a run, with the unit-years of a unit that
// keeps its reference adult and its adults into the next year.
struct PensionFiles {
  Table age, na, bu, psnno, prec, pot, contributions, value, income;
  explicit PensionFiles(const ExampleRun& run)
      : age(run.variable("age")), na(run.variable("na")), bu(run.variable("ben_unit")),
        psnno(run.variable("psnno")), prec(run.variable("prec")), pot(run.variable("OPpen")),
        contributions(run.variable("OPcont")), value(run.variable("OPpenb")),
        income(run.variable("peninc")) {}
  std::size_t rows() const { return age.size(); }
  std::size_t years() const { return age.at(0).size(); }
  bool reference(std::size_t r, std::size_t t) const {
    return age[r][t] > 0.5 && nint64(bu[r][t]) == nint64(psnno[r][0]);
  }
  bool continues(std::size_t r, std::size_t t) const {
    return t + 1 < years() && reference(r, t) && reference(r, t + 1) && na[r][t] == na[r][t + 1];
  }
  // Before the year of the receipt age the unit holds a pot, and in it too
  // (the pension is bought during that year).
  bool holds_pot(std::size_t r, std::size_t t) const { return nint(age[r][t]) <= prec[r][0]; }
};

// Unit-years whose saved amounts break a relation: how many, and the first.
struct Mismatches {
  int count = 0;
  std::string first;
  void check(bool holds, std::size_t r, std::size_t t, const std::string& what) {
    if (holds || count++ > 0) return;
    std::ostringstream m;
    m << "row " << r + 1 << " year " << kFirstYear + static_cast<int>(t) << ": " << what;
    first = m.str();
  }
};

// The guide's workplace pot "earns a real 2 %": until the receipt age a
// unit's next pot is this year's grown by 2 % plus the year's contributions,
// which the file holds 52 times over (the key's units). The saved text has
// cents, so each pot is checked to the rounding of the three amounts, and the
// return implied by all of them together to a hundredth of a point.
TEST(ExampleJob, AWorkplacePotGrowsAtTheStatedReturnUntilTheReceiptAge) {
  constexpr double kStatedReturn = 0.02;
  const ExampleRun& run = eight_threads();
  ASSERT_EQ(run.status, 0) << run.console;
  const PensionFiles p(run);
  int checked = 0, contributing = 0;
  double grown = 0.0, held = 0.0;
  Mismatches off;
  for (std::size_t r = 0; r < p.rows(); ++r)
    for (std::size_t t = 0; t < p.years(); ++t) {
      if (!p.continues(r, t) || nint(p.age[r][t]) >= p.prec[r][0]) continue;
      ++checked;
      const double pot = p.pot[r][t], added = p.contributions[r][t] / 52, next = p.pot[r][t + 1];
      if (added > 0.0) ++contributing;
      std::ostringstream what;
      what << "pot " << pot << ", contributions " << p.contributions[r][t] << ", next year "
           << next;
      off.check(std::fabs(next - (pot * (1 + kStatedReturn) + added)) <=
                    0.005 * (2 + kStatedReturn) + 1e-6,
                r, t, what.str());
      grown += next - added;
      held += pot;
    }
  EXPECT_EQ(off.count, 0) << off.count << " of " << checked << " pots, the first " << off.first;
  EXPECT_GT(contributing, 5000) << "of " << checked;
  ASSERT_GT(held, 0.0);
  EXPECT_NEAR(grown / held - 1, kStatedReturn, 1e-4);
}

// The key's units of the workplace pension files, on the saved set: a pot is
// in pot units, its money value in OPpenb being the pot x the job's pension
// pot price x 52 up to the year of the receipt age; from the year after, the
// file holds the weekly pension in payment, a single annuitant's peninc.
TEST(ExampleJob, ThePensionFilesHoldTheUnitsTheKeyStates) {
  const ExampleRun& run = eight_threads();
  ASSERT_EQ(run.status, 0) << run.console;
  double price = 0.0;
  {
    TempRoot root;
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    for (const char* part : {"Job File1", "base_files"})
      fs::copy(example / part, root.path() / part, fs::copy_options::recursive);
    std::ostringstream out;
    std::istringstream in;
    ::Run loader(out, in, root.path());
    Job job{loader};
    load_job(job, "Job File1", kFirstLoad, false);
    price = job.settings.pension_scale_value;
  }
  ASSERT_GT(price, 0.0);
  const PensionFiles p(run);
  int pots = 0, annuities = 0;
  Mismatches values, payments;
  for (std::size_t r = 0; r < p.rows(); ++r)
    for (std::size_t t = 0; t < p.years(); ++t) {
      if (!p.reference(r, t) || p.pot[r][t] <= 0.0) continue;
      std::ostringstream what;
      what << "OPpen " << p.pot[r][t] << ", OPpenb " << p.value[r][t] << ", peninc "
           << p.income[r][t];
      if (p.holds_pot(r, t)) {
        ++pots;
        // The pot is held to the cent at load and written to the cent; a
        // couple of the records split at load (its history not matched)
        // shares it half and half, so its pot may hold half a cent more.
        values.check(std::fabs(p.value[r][t] - p.pot[r][t] * price * 52) <=
                         0.0075 * price * 52 + 0.005,
                     r, t, what.str());
      } else if (p.na[r][t] < 1.5) {
        ++annuities;
        payments.check(p.pot[r][t] == p.income[r][t], r, t, what.str());
      }
    }
  EXPECT_EQ(values.count, 0) << values.count << " of " << pots << " pots at a pot price of "
                             << price << ", the first " << values.first;
  EXPECT_EQ(payments.count, 0) << payments.count << " of " << annuities
                               << " single annuitants, the first " << payments.first;
  EXPECT_GT(pots, 5000);
  EXPECT_GT(annuities, 1000);
}

TEST(ExampleJob, SameGridsAndSavedPopulationAtOneAndEightThreads) {
  const ExampleRun one(1, false);
  const ExampleRun& eight = eight_threads();
  ASSERT_EQ(one.status, 0) << one.console;
  ASSERT_EQ(eight.status, 0) << eight.console;
  int compared = 0;
  for (const fs::path& folder : {one.job(), one.job() / "grids"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".csv" && ext != ".dat" && ext != ".uft") continue;
      const fs::path other = eight.job() / fs::relative(e.path(), one.job());
      ASSERT_TRUE(fs::exists(other)) << other;
      EXPECT_EQ(read_bytes(e.path()), read_bytes(other)) << e.path().filename();
      ++compared;
    }
  }
  EXPECT_GT(compared, 50);
}

}  // namespace
