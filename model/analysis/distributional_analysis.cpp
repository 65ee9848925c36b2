/*
 * Builds weighted distribution tables from a job's population, a grid of rows by year columns, and
 * lays them out as ranges of an analysis workbook. The run first ranks rows into tenths of income,
 * consumption and lifetime income and sorts them into groups, then adds weighted sums into one set
 * of tables. Three cross-sections around the reference period supply the decile tables, while the
 * year tables follow groups fixed at the middle cross-section. The flag for rows that ever had
 * children must be filled before grouping, and tenths and groups must be complete before the sums
 * start. The writer then copies table rows to fixed sheet positions, so both halves depend on the
 * same row numbering.
 */
#include "analysis/distributional_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "analysis/analysis_output.h"
#include "analysis/employment_level.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "numerics/ranking.h"

namespace {

constexpr int kDeciles = 10;

// Classifications of the group rows: offset and number of groups.
struct Classification {
  // Table rows are 1-based, so group g of a classification sits in row offset + g; for example,
  // group 2 of the fourth classification is row 17 + 2 = 19.
  int offset;
  int groups;
};
// Each offset is the sum of the group counts before it, and together they fill rows 1 to 35. Rows
// from 36 on belong to employment, so a longer classification would run into them. The position in
// this array is also the case number in group_of.
constexpr std::array<Classification, 6> kClassifications = {
    {{0, 6}, {6, 4}, {10, 7}, {17, 7}, {24, 7}, {31, 4}}};
// Index into kClassifications. The group numbers of this entry double as the age bands of the
// finance and employment tables.
constexpr int kAgeBandClassification = 2;

// The a fields belong to the first adult and the b fields to the second; 0 is not working, 1 part
// time and 2 full time. For an adult who is present the three add up to 1, and for one who is
// absent they stay zero, so sums need no extra test.
struct Shares {
  double a0 = 0, a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
};

// The limits lie halfway between whole ages, so 17 gives band 0 and 18 gives band 1. Band 0
// doubles as "no group" for the callers, which leaves the youngest out of the seven bands in the
// tables.
int age_band(double age) {
  if (age < 17.5) return 0;
  if (age < 21.5) return 1;
  if (age < 30.5) return 2;
  if (age < 40.5) return 3;
  if (age < 50.5) return 4;
  if (age < 60.5) return 5;
  if (age < 70.5) return 6;
  return 7;
}

struct Distribution {
  // Held by reference, as is the population below, so the job must outlive this object.
  const Job& job;
  const PopulationStore& s;
  int rows;
  int years;
  int ref;
  std::array<int, 3> cross{};
  std::vector<char> had_children;  // per row (1-based); written in parallel, so not bits
  DistributionTables t;

  explicit Distribution(const Job& j)
      : job(j), s(j.population), rows(j.population.unit_count), years(j.population.years_held),
        ref(j.population.reference_period) {
    // Columns two before, at and two after the reference period, held within the stored years.
    // With ref 2 and 10 years the wanted 0, 2, 4 become 1, 2, 4. Two cross-sections may share a
    // column, but each keeps its own plane in the tables.
    for (int k = 0; k < 3; ++k) cross[static_cast<std::size_t>(k)] = std::clamp(ref - 2 + 2 * k, 1, std::max(years, 1));
    had_children.assign(static_cast<std::size_t>(rows) + 1, 0);
    // The first 35 rows are the groups of the six classifications. The decile and lifetime tables
    // add 4 employment rows (39) and the log income table 5 status rows (40). The finance table
    // has 21 blocks of 7 bands (147), and the employment table 7 bands of 4 states (28).
    t.decile_groups.resize(39, kDeciles, 3);
    t.lifetime_groups.resize(39, kDeciles);
    t.lifetime_cross.resize(20, kDeciles);
    t.group_log_income.resize(40, years);
    t.age_band_finance.resize(147, years);
    t.employment.resize(28, years, 2);
    t.population_counts.resize(3, years);
    t.working_age_totals.resize(4);
    t.cross_section_years.resize(3);
    // Turns column numbers into calendar years: a frame year of 2000 at ref 5 makes column 3 the
    // year 1998.
    const int frame_year = nint(j.options.SimulationFrameOptions(3));
    for (int k = 1; k <= 3; ++k)
      t.cross_section_years(k) = frame_year - ref + cross[static_cast<std::size_t>(k - 1)];
  }

  // With the option on, a row weighs 1 / na, so a row with na of 2 counts as 0.5 and weight times
  // na comes to 1. Otherwise rows count alike.
  double weight(int r, int c) const {
    return job.options.ModelOptions(18) > 0.5 ? 1.0 / s.na(r, c) : 1.0;
  }
  double income(int r, int c) const { return s.net(r, c) / s.eqs(r, c); }
  bool self_employed(int r, int c) const {
    return job.options.SelfEmploymentOptions(1) > 0.5 && s.semp.present() && s.semp(r, c) > 0.5;
  }
  // The shares of not working, part time and full time of each adult. The
  // stored value is read as the calibration reads it: in a job without a
  // part-time state it is the share of full-time work (a value of 1 there is
  // full time, not part time).
  Shares shares(int r, int c) const {
    Shares out;
    // An empty row returns all zeros, so it adds nothing to any employment sum.
    if (s.na(r, c) <= 0.001) return out;
    const OptionRecord& eo = job.options.EmploymentOptions;
    const bool without_part_time = employment_without_part_time(eo);
    auto split = [&](double stored, double& l0, double& l1, double& l2) {
      if (without_part_time) {
        l0 = 1.0 - stored;
        l1 = 0.0;
        l2 = stored;
        return;
      }
      // The level runs from 0 to 2. Up to 1 it divides the adult between not working and part
      // time, above 1 between part time and full time: 0.3 gives 0.7, 0.3, 0 and 1.6 gives 0, 0.4,
      // 0.6.
      const double e = employment_level(stored, eo);
      if (e < 1.0001) {
        l0 = 1.0 - e;
        l1 = e;
        l2 = 0.0;
      } else {
        l0 = 0.0;
        l1 = 2.0 - e;
        l2 = e - 1.0;
      }
    };
    split(s.emp1(r, c), out.a0, out.a1, out.a2);
    if (s.na(r, c) > 1.5) split(s.emp2(r, c), out.b0, out.b1, out.b2);
    return out;
  }
  double education_level(int r, int c) const {
    if (!(job.options.ModelOptions(62) > 0.5) || !s.education.present()) return 1.0;
    // Starts from the first level and moves on for each end age already passed, the last match
    // winning. With end ages 16, 18, 21 and 99, a row aged 20 takes entry 3. The test is strict,
    // so in the year of the end age itself the earlier level still holds.
    double level = s.education(r, 1);
    for (int h = 1; h <= 4; ++h)
      if (nint(s.educndage(r, h)) < nint(s.age(r, c))) level = s.education(r, h + 1);
    return level;
  }

  // The group of row r in column c within classification `cls`, 0 for none.
  int group_of(int cls, int r, int c) const {
    if (!(s.na(r, c) > 0.001)) return 0;
    const double na = s.na(r, c), nk = s.nk(r, c), age = s.age(r, c);
    switch (cls) {
      case 0:
        if (na < 1.5 && nk < 0.5 && age < 64.5) return 1;
        if (na < 1.5 && nk > 0.5 && age < 64.5) return 2;
        if (na > 1.5 && nk < 0.5 && age < 64.5) return 3;
        if (na > 1.5 && nk > 0.5 && age < 64.5) return 4;
        if (na < 1.5 && age > 64.5) return 5;
        if (na > 1.5 && age > 64.5) return 6;
        return 0;
      case 1:
        if (nk < 0.5) return 1;
        if (nk < 1.5) return 2;
        if (nk < 2.5) return 3;
        return age > 17.5 ? 4 : 0;
      case 2:
        return age_band(age);
      case 3:
        // Cases 3 and 4 divide the age bands between rows flagged in had_children and the rest, so
        // a row falls in at most one of the two.
        return had_children[static_cast<std::size_t>(r)] ? age_band(age) : 0;
      case 4:
        return had_children[static_cast<std::size_t>(r)] ? 0 : age_band(age);
      default: {
        // Without student data the value is 0, so everyone aged 18 to 21 falls in group 2 rather
        // than group 1.
        const double student = s.student.present() ? s.student(r, c) : 0.0;
        if (age > 17.5 && age < 21.5 && student > 0.5) return 1;
        if (age > 17.5 && age < 21.5 && student < 0.5) return 2;
        const OptionRecord& edo = job.options.EducationOptions;
        if (age > 21.5 && nint(education_level(r, c)) == nint(edo(1)) && edo(2) > 0.5) return 3;
        return age > 21.5 ? 4 : 0;
      }
    }
  }

  // Blocks 1 to 12 are plain amounts and 13 to 21 are amounts divided by eqs: block 13 is block 2
  // scaled, and 14 to 21 are blocks 4 to 11 in the same order. The block number also fixes the
  // table rows and the sheet position, so reordering the cases relabels the output.
  double finance(int block, int r, int c) const {
    const double eqs = s.eqs(r, c);
    const double committed = s.comexcc(r, c) + s.comexhl(r, c) + s.comexhs(r, c) + s.comexot(r, c);
    switch (block) {
      case 1: return s.humcap(r, c);
      case 2: return s.labinc(r, c);
      case 3: return s.PPpen.present() ? s.PPpen(r, c) : 0.0;
      case 4: return s.peninc(r, c);
      case 5: return s.w(r, c);
      case 6: return s.prett(r, c);
      case 7: return committed;
      case 8: return s.benagg(r, c);
      case 9: return s.taxagg(r, c);
      case 10: return s.nic(r, c);
      case 11: return s.net(r, c);
      case 12: return eqs;
      case 13: return s.labinc(r, c) / eqs;
      case 14: return s.peninc(r, c) / eqs;
      case 15: return s.w(r, c) / eqs;
      case 16: return s.prett(r, c) / eqs;
      case 17: return committed / eqs;
      case 18: return s.benagg(r, c) / eqs;
      case 19: return s.taxagg(r, c) / eqs;
      case 20: return s.nic(r, c) / eqs;
      default: return s.net(r, c) / eqs;
    }
  }

  // Deciles of `key` with the rows counted in column c (whole age 2 to 999)
  // weighted by their weight there.
  std::vector<std::int32_t> deciles(const Vec1<double>& key, int c) const {
    // Only age in column c decides who is ranked; a key of -999 does not take a row out. Rows left
    // uncounted get no weight here because weighted_deciles reads weights of counted rows only.
    std::vector<bool> counted(static_cast<std::size_t>(rows) + 1, false);
    Vec1<double> w(rows);
    for (int r = 1; r <= rows; ++r) {
      const int a = nint(s.age(r, c));
      if (a >= 2 && a <= 999) {
        counted[static_cast<std::size_t>(r)] = true;
        w(r) = weight(r, c);
      }
    }
    return weighted_deciles(key, counted, w);
  }

  // Adds a row's employment shares to rows 36 to 39 of a group table column.
  template <typename Cell>
  void add_employment(Cell&& cell, int r, int c, double w) const {
    // The caller passes a function that returns a reference to the cell of a given row, which lets
    // the decile and lifetime tables share this code.
    const Shares sh = shares(r, c);
    // For the self-employed, part-time and full-time work go together into row 36; the share not
    // working goes to row 37 for everybody, so no part of an adult is lost.
    if (self_employed(r, c)) {
      cell(36) += w * (sh.a1 + sh.a2 + sh.b1 + sh.b2);
    } else {
      cell(38) += w * (sh.a1 + sh.b1);
      cell(39) += w * (sh.a2 + sh.b2);
    }
    cell(37) += w * (sh.a0 + sh.b0);
  }

  // The rankings, the groups of every row and then the sums. Every cell is a
  // sum over the rows in row order on one thread; the sums fall into items
  // that write cells no other item writes (a classification in a
  // cross-section or a year, a cross-section, a year, a lifetime tenth), so
  // the tables are the same at any number of threads.
  void run() {
    const int cref = cross[1];
    auto at = [](const std::vector<std::int32_t>& v, int r) {
      return v[static_cast<std::size_t>(r)];
    };
    auto index = [](int k) { return static_cast<std::size_t>(k); };

    // group_of reads these flags, so this loop has to finish before the groups are formed. The
    // flag covers every held year, not just the cross-section being grouped.
    parallel_for(1, rows + 1, Schedule::kStatic, [&](int, std::int64_t r) {
      for (int c = 1; c <= years; ++c)
        if (s.nk(static_cast<int>(r), c) > 0.5) {
          had_children[static_cast<std::size_t>(r)] = 1;
          break;
        }
    });

    // The tenths of income in the three cross-sections, of consumption in the
    // reference one and of lifetime income.
    std::array<std::vector<std::int32_t>, 3> income_decile;
    std::vector<std::int32_t> consumption_decile, lifetime_decile;
    // Each of the five rankings builds its own key vector and assigns a different result, so they
    // can run side by side.
    parallel_for(0, 5, Schedule::kDynamic, [&](int, std::int64_t item) {
      Vec1<double> key(rows);
      if (item < 3) {
        const int c = cross[index(static_cast<int>(item))];
        for (int r = 1; r <= rows; ++r) key(r) = s.na(r, c) > 0.001 ? income(r, c) : -999.0;
        income_decile[index(static_cast<int>(item))] = deciles(key, c);
      } else if (item == 3) {
        for (int r = 1; r <= rows; ++r)
          key(r) = s.na(r, cref) > 0.001 ? s.cons(r, cref) / s.eqs(r, cref) : -999.0;
        consumption_decile = deciles(key, cref);
      } else {
        for (int r = 1; r <= rows; ++r) {
          double sum = 0.0;
          int n = 0;
          // The lifetime key is the plain mean of yearly income over the years with an age above 0
          // and below 85.5, so rows with few such years compare fairly with those that have many.
          // A row with none gets -999.
          for (int c = 1; c <= years; ++c)
            if (s.age(r, c) > 0.001 && s.age(r, c) < 85.5) {
              sum += income(r, c);
              ++n;
            }
          key(r) = n > 0 ? sum / n : -999.0;
        }
        lifetime_decile = deciles(key, cref);
      }
    });

    // The group of every row in every classification and cross-section.
    constexpr int kCls = static_cast<int>(kClassifications.size());
    std::array<std::array<std::vector<int>, 3>, kClassifications.size()> group;
    for (auto& by_cross : group)
      for (auto& g : by_cross) g.assign(static_cast<std::size_t>(rows) + 1, 0);
    // Holds the age band at the middle cross-section, with -1 for rows that have none, so that
    // year_employment can follow the same people through the years.
    std::vector<int> reference_band(static_cast<std::size_t>(rows) + 1, -1);
    parallel_for(1, rows + 1, Schedule::kStatic, [&](int, std::int64_t r64) {
      const int r = static_cast<int>(r64);
      for (int cls = 0; cls < kCls; ++cls)
        for (int k = 0; k < 3; ++k)
          group[index(cls)][index(k)][index(r)] = group_of(cls, r, cross[index(k)]);
      const int g = group[index(kAgeBandClassification)][1][index(r)];
      reference_band[index(r)] = g >= 1 ? g : -1;
    });

    enum class Sum {
      kDecileGroups,      // a classification in a cross-section
      kGroupYear,         // a classification in a year
      kLifetimeGroups,    // a classification
      kDecileEmployment,  // a cross-section
      kYear,              // employment, status log incomes and counts of a year
      kLifetimeTenth,     // the lifetime tenth's employment and cross table
    };
    // The meaning of a and b depends on the sum: classification and cross-section or year, or a
    // single cross-section, year or tenth in a with b unused.
    struct Item {
      Sum sum;
      int a, b;
    };
    // With 10 years this gives 6 * (3 + 10 + 1) + 3 + 10 + 10 = 107 items. A new kind of sum must
    // keep to cells of its own, since items run in no fixed order and add without locks.
    std::vector<Item> items;
    for (int cls = 0; cls < kCls; ++cls) {
      for (int k = 0; k < 3; ++k) items.push_back({Sum::kDecileGroups, cls, k});
      for (int c = 1; c <= years; ++c) items.push_back({Sum::kGroupYear, cls, c});
      items.push_back({Sum::kLifetimeGroups, cls, 0});
    }
    for (int k = 0; k < 3; ++k) items.push_back({Sum::kDecileEmployment, k, 0});
    for (int c = 1; c <= years; ++c) items.push_back({Sum::kYear, c, 0});
    for (int d = 1; d <= kDeciles; ++d) items.push_back({Sum::kLifetimeTenth, d, 0});

    parallel_for(
        0, static_cast<std::int64_t>(items.size()), Schedule::kDynamic, [&](int, std::int64_t i) {
          const Item& item = items[static_cast<std::size_t>(i)];
          switch (item.sum) {
            case Sum::kDecileGroups: {
              const int cls = item.a, k = item.b, o = kClassifications[index(cls)].offset;
              const std::vector<int>& g_of = group[index(cls)][index(k)];
              for (int r = 1; r <= rows; ++r) {
                const int d = at(income_decile[index(k)], r);
                const int g = g_of[index(r)];
                // Uncounted rows carry decile -1 and ungrouped rows group 0; both would index
                // outside the intended cells, so they are dropped here.
                if (d >= 1 && g >= 1)
                  t.decile_groups(o + g, d, k + 1) += weight(r, cross[index(k)]);
              }
              break;
            }
            // Passes the groups of the middle cross-section whatever the year, so a series shows
            // the same rows over time rather than a changing membership.
            case Sum::kGroupYear:
              group_year(item.a, item.b, group[index(item.a)][1]);
              break;
            case Sum::kLifetimeGroups: {
              const int o = kClassifications[index(item.a)].offset;
              const std::vector<int>& ref_group = group[index(item.a)][1];
              for (int r = 1; r <= rows; ++r) {
                const int d = at(lifetime_decile, r), g = ref_group[index(r)];
                if (d >= 1 && g >= 1) t.lifetime_groups(o + g, d) += weight(r, ref);
              }
              break;
            }
            case Sum::kDecileEmployment:
              decile_employment(item.a, income_decile[index(item.a)]);
              break;
            case Sum::kYear:
              year_employment(item.a, reference_band);
              status_log_income(item.a);
              population_count(item.a);
              break;
            case Sum::kLifetimeTenth: {
              const int d = item.a;
              for (int r = 1; r <= rows; ++r) {
                // Each tenth scans all rows and keeps its own, which costs ten passes but confines
                // an item to column d.
                if (at(lifetime_decile, r) != d) continue;
                const double w = weight(r, ref);
                add_employment([&](int row) -> double& { return t.lifetime_groups(row, d); }, r,
                               ref, w);
                const int income_d = at(income_decile[1], r),
                          consumption_d = at(consumption_decile, r);
                if (income_d >= 1) t.lifetime_cross(income_d, d) += w;
                // Consumption tenths sit below the income tenths: tenth 3 goes to row 13.
                if (consumption_d >= 1) t.lifetime_cross(10 + consumption_d, d) += w;
              }
              break;
            }
          }
        });
  }

  // Mean log income of the groups of classification `cls` (by their group in
  // the reference cross-section) in year c, and the age bands' finances.
  void group_year(int cls, int c, const std::vector<int>& ref_group) {
    const int o = kClassifications[static_cast<std::size_t>(cls)].offset;
    const int groups = kClassifications[static_cast<std::size_t>(cls)].groups;
    const bool bands = cls == kAgeBandClassification;
    // Indexed by group number, hence 8 places for up to 7 groups. n counts rows unweighted, a sums
    // the weights of rows with a usable income, and b sums the weights of all rows in the group.
    std::array<double, 8> n{}, a{}, b{};
    for (int r = 1; r <= rows; ++r) {
      const int g = ref_group[static_cast<std::size_t>(r)];
      if (g < 1 || !(s.age(r, c) > 0.5)) continue;
      const double v = weight(r, c);
      n[static_cast<std::size_t>(g)] += 1;
      const double x = income(r, c);
      // The logarithm needs a positive income, so smaller values leave both the sum and its
      // divisor a, yet the row still counts in n and in the finance means.
      if (x > 0.01) {
        t.group_log_income(o + g, c) += v * std::log(x);
        a[static_cast<std::size_t>(g)] += v;
      }
      if (bands) {
        b[static_cast<std::size_t>(g)] += v;
        // Block 3, band 2 goes to row 7 * 2 + 2 = 16; the layout in write_distribution_workbook
        // reads it back by the same formula.
        for (int block = 1; block <= 21; ++block)
          t.age_band_finance(7 * (block - 1) + g, c) += v * finance(block, r, c);
      }
    }
    for (int g = 1; g <= groups; ++g) {
      // Counts are whole, so this asks for at least 20 rows; smaller groups report 0 instead of a
      // mean. It also keeps an empty group from being divided by a zero weight.
      const bool enough = n[static_cast<std::size_t>(g)] > 19.5;
      const double ag = a[static_cast<std::size_t>(g)];
      // A group without a positive income has no mean log income: 0.
      t.group_log_income(o + g, c) = enough && ag > 0.0 ? t.group_log_income(o + g, c) / ag : 0.0;
      if (bands)
        for (int block = 1; block <= 21; ++block) {
          double& cell = t.age_band_finance(7 * (block - 1) + g, c);
          cell = enough ? cell / b[static_cast<std::size_t>(g)] : 0.0;
        }
    }
  }

  // The employment of the income tenths of cross-section k (and, in the
  // reference one, of the working-age population).
  void decile_employment(int k, const std::vector<std::int32_t>& income_decile) {
    const int c = cross[static_cast<std::size_t>(k)];
    for (int r = 1; r <= rows; ++r) {
      const int d = income_decile[static_cast<std::size_t>(r)];
      if (d < 1) continue;
      const double w = weight(r, c);
      add_employment([&](int row) -> double& { return t.decile_groups(row, d, k + 1); }, r, c, w);
      // Restricting this to the middle cross-section counts the working-age population once, and
      // means a single item writes these totals. Their order differs from the group tables: all
      // adults, full time, part time, self-employed.
      if (k == 1 && s.age(r, c) < 64.5) {
        const Shares sh = shares(r, c);
        t.working_age_totals(1) += w * s.na(r, c);
        if (self_employed(r, c)) {
          t.working_age_totals(4) += w * (sh.a1 + sh.a2 + sh.b1 + sh.b2);
        } else {
          t.working_age_totals(2) += w * (sh.a2 + sh.b2);
          t.working_age_totals(3) += w * (sh.a1 + sh.b1);
        }
      }
    }
  }

  // The employment of the reference age bands in year c.
  void year_employment(int c, const std::vector<int>& reference_band) {
    for (int r = 1; r <= rows; ++r) {
      const int b = reference_band[static_cast<std::size_t>(r)];
      if (b < 1 || !(s.na(r, c) > 0.1)) continue;
      const Shares sh = shares(r, c);
      const double w = weight(r, c);
      // Plane 1 takes rows with nk above 0.5 in year c and plane 2 the others, so a row can change
      // plane over time while its band stays fixed.
      const int plane = s.nk(r, c) > 0.5 ? 1 : 2;
      // Four rows per band: band 3 starts after row 8, with self-employed in 9, not working in 10,
      // part time in 11 and full time in 12.
      const int base = 4 * (b - 1);
      if (self_employed(r, c)) {
        t.employment(base + 1, c, plane) += w * (sh.a1 + sh.a2 + sh.b1 + sh.b2);
      } else {
        t.employment(base + 3, c, plane) += w * (sh.a1 + sh.b1);
        t.employment(base + 4, c, plane) += w * (sh.a2 + sh.b2);
      }
      t.employment(base + 2, c, plane) += w * (sh.a0 + sh.b0);
    }
  }

  // Mean log income in year c by employment status in the reference year.
  void status_log_income(int c) {
    std::array<double, 5> n{}, a{};
    // Adds one contribution to table row i (36 to 40) and to its count and weight, which are
    // stored from index 0.
    auto add = [&](int i, double v_l, double count, double v) {
      t.group_log_income(i, c) += v_l;
      n[static_cast<std::size_t>(i - 36)] += count;
      a[static_cast<std::size_t>(i - 36)] += v;
    };
    for (int r = 1; r <= rows; ++r) {
      // The row must exist both in year c, for its income, and in the reference year, for its
      // status.
      if (!(s.age(r, c) > 0.5) || !(s.age(r, ref) > 0.5)) continue;
      const double x = income(r, c);
      if (!(x > 0.01)) continue;
      const double v = weight(r, c), l = std::log(x);
      // A self-employed row with some work counts once, in row 36 alone. One with no work falls
      // through and is placed by its shares.
      if (self_employed(r, ref) && s.emp1(r, ref) + s.emp2(r, ref) > 0.1) {
        add(36, v * l, 1.0, v);
        continue;
      }
      const Shares sh = shares(r, ref);
      // Takes the larger share of the two adults for each status, so a couple with one full-time
      // and one non-working adult counts fully in both rows 37 and 39. Row 40 repeats the
      // not-working share for those over 64.5, who therefore also remain in row 37.
      const double s37 = std::max(sh.a0, sh.b0), s38 = std::max(sh.a1, sh.b1),
                   s39 = std::max(sh.a2, sh.b2), s40 = s.age(r, ref) > 64.5 ? s37 : 0.0;
      const std::array<double, 4> si = {s37, s38, s39, s40};
      for (int i = 37; i <= 40; ++i) {
        const double share = si[static_cast<std::size_t>(i - 37)];
        add(i, v * l * share, share, v * share);
      }
    }
    for (int i = 36; i <= 40; ++i) {
      // The count is a sum of shares, so 30 rows at 0.5 make 15 and fall short of the limit,
      // giving 0.
      const double ai = a[static_cast<std::size_t>(i - 36)];
      double& cell = t.group_log_income(i, c);
      cell = n[static_cast<std::size_t>(i - 36)] > 19.5 && ai > 0.0 ? cell / ai : 0.0;
    }
  }

  void population_count(int c) {
    for (int r = 1; r <= rows; ++r) {
      if (!(s.age(r, c) > 0.1)) continue;
      const double v = weight(r, c);
      t.population_counts(1, c) += v * s.nk(r, c);
      // Row 1 sums nk; na goes to row 2 under age 64.5 and to row 3 otherwise, by the age in year
      // c.
      t.population_counts(s.age(r, c) < 64.5 ? 2 : 3, c) += v * s.na(r, c);
    }
  }
};

// Calls cell at once for every 1-based row and column and keeps only the values, so callers may
// capture loop variables by reference.
Array2<double> block_of(int rows, int columns, const std::function<double(int, int)>& cell) {
  Array2<double> a(rows, columns);
  for (int j = 1; j <= columns; ++j)
    for (int i = 1; i <= rows; ++i) a(i, j) = cell(i, j);
  return a;
}

}  // namespace

std::vector<std::int32_t> weighted_deciles(const Vec1<double>& keys,
                                           const std::vector<bool>& counted,
                                           const Vec1<double>& weights) {
  const auto rows = static_cast<std::int32_t>(keys.size());
  // Index 0 is unused, and rows that are not counted keep -1.
  std::vector<std::int32_t> decile(static_cast<std::size_t>(rows) + 1, -1);
  SortRankVectors sort;
  sort.sort_vector = keys;
  sort.rank_vector.resize(rows);
  // Works on a copy of the keys. All rows are ranked, counted or not, and the loop below passes
  // over the uncounted ones.
  rank_sort_vector(sort, rows);
  int n = 0;
  double total = 0.0;
  for (std::int32_t r = 1; r <= rows; ++r)
    if (counted[static_cast<std::size_t>(r)]) {
      ++n;
      total += weights(r);
    }
  int d = 1;
  double running = 0.0;
  for (std::int32_t pos = 1; pos <= rows; ++pos) {
    const std::int32_t r = sort.rank_vector(pos);
    if (!counted[static_cast<std::size_t>(r)]) continue;
    // Fewer than 20 counted rows all go to tenth 1. The cap matters at the end, where rounding can
    // push the running sum past the total and d to 11.
    decile[static_cast<std::size_t>(r)] = n < 20 ? 1 : std::min(d, kDeciles);
    running += weights(r);
    // The row that crosses a boundary stays in the lower tenth. With 20 rows of weight 1, the
    // third row brings the sum to 3, past 2, so it is still in tenth 1 and the fourth opens tenth
    // 2. d rises by at most one per row, however heavy the row.
    if (running > total * d / 10.0) ++d;
  }
  return decile;
}

DistributionTables compute_distribution(const Job& job) {
  Distribution dist(job);
  dist.run();
  // A member of a local object is not moved by a plain return, so std::move avoids copying the
  // tables.
  return std::move(dist.t);
}

void write_distribution_workbook(const Job& job, const DistributionTables& t) {
  // The column count comes from the job, so the tables must have been computed from that same job.
  const int years = job.population.years_held;
  struct Block {
    int first_row, group_row, rows;
  };
  // Each entry gives the first sheet row, the first table row and the number of rows. The first
  // six match kClassifications and the last is the employment rows 36 to 39.
  static constexpr std::array<Block, 7> kBlocks = {
      {{4, 1, 6}, {14, 7, 4}, {22, 11, 7}, {33, 18, 7}, {44, 25, 7}, {55, 32, 4}, {63, 36, 4}}};
  std::vector<AnalysisRange> ranges;
  // Pairs a sheet with its plane: 1 is the earlier cross-section, 2 the reference and 3 the later
  // one, so the numbers follow the planes and not the order of the list.
  const std::array<std::pair<const char*, int>, 3> cross_sheets = {
      {{"cross-sec ref -2", 1}, {"cross-sec ref +2", 3}, {"ref cross-sec anal", 2}}};
  // k is a structured binding, so the lambda copies it under its own name (k = k) rather than
  // relying on implicit capture.
  for (const auto& [sheet, k] : cross_sheets)
    for (const Block& b : kBlocks)
      ranges.push_back({sheet, b.first_row, 3, block_of(b.rows, kDeciles, [&, k = k](int i, int j) {
                          return t.decile_groups(b.group_row + i - 1, j, k);
                        })});
  for (const Block& b : kBlocks)
    ranges.push_back({"lifetime anal", b.first_row, 3, block_of(b.rows, kDeciles, [&](int i, int j) {
                        return t.lifetime_groups(b.group_row + i - 1, j);
                      })});
  ranges.push_back({"lifetime anal", 71, 3, block_of(10, kDeciles, [&](int i, int j) {
                      return t.lifetime_cross(i, j);
                    })});
  ranges.push_back({"lifetime anal", 84, 3, block_of(10, kDeciles, [&](int i, int j) {
                      return t.lifetime_cross(10 + i, j);
                    })});
  // Stops before the seventh block because rows 36 to 40 of this table hold status means, five
  // rows that are placed separately below.
  for (std::size_t b = 0; b < 6; ++b)
    ranges.push_back({"financials time-series", kBlocks[b].first_row, 3,
                      block_of(kBlocks[b].rows, years, [&](int i, int j) {
                        return t.group_log_income(kBlocks[b].group_row + i - 1, j);
                      })});
  ranges.push_back({"financials time-series", kEmploymentStatusFirstRow, 3,
                    block_of(5, years, [&](int i, int j) { return t.group_log_income(35 + i, j); })});
  // Blocks start every 10 rows with 7 filled, so block 2 begins at row 77 and block 21 at row 267.
  for (int b = 1; b <= 21; ++b)
    ranges.push_back({"financials time-series", 67 + 10 * (b - 1), 3,
                      block_of(7, years, [&](int i, int j) {
                        return t.age_band_finance(7 * (b - 1) + i, j);
                      })});
  // Each band takes 14 sheet rows, 7 per plane: band 2, plane 2 starts at 14 + 7 + 6 = 27 and
  // shows table rows 5 to 8.
  for (int b = 1; b <= 7; ++b)
    for (int p = 1; p <= 2; ++p)
      ranges.push_back({"employment time-series", 14 * (b - 1) + 7 * (p - 1) + 6, 3,
                        block_of(4, years, [&](int i, int j) {
                          return t.employment(4 * (b - 1) + i, j, p);
                        })});
  ranges.push_back({"other time-series", 6, 3,
                    block_of(3, years, [&](int i, int j) { return t.population_counts(i, j); })});
  ranges.push_back({"comparisons employment", 6, 13,
                    block_of(1, 4, [&](int, int j) { return t.working_age_totals(j); })});
  for (const auto& [sheet, k] : cross_sheets)
    ranges.push_back({sheet, kCrossSectionYearRow, kCrossSectionYearColumn,
                      block_of(1, 1, [&, k = k](int, int) { return t.cross_section_years(k); })});
  write_analysis_workbook(job, "DA1.xls", "DA1.xls", ranges);
}

void analyse_distribution(Job& job) { write_distribution_workbook(job, compute_distribution(job)); }
