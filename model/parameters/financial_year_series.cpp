/*
 * Extends the yearly series of the financial workbook to the years asked for, one output row per
 * year with the first year in row 1. derive_financial_year_series checks that the needed tables
 * hold years, may replace elements of ExpectationOptions by statistics of the tables, and then
 * derives wage factors, band factors and macro series. The replacement must come before the macro
 * series, which use those elements for years outside a table. Each group has its own rule for such
 * years: five-year means, convergence, constant growth, edge values or expectations. The output
 * arrays are not resized here and need a row for each year.
 */
#include "parameters/financial_year_series.h"

#include <cmath>

#include "core/fatal.h"
#include "core/text.h"

namespace {

constexpr const char* kWorkbook = "FINANCIAL PARAMETERS.xls";

struct YearItems {
  const FinancialYearTables& tables;
  int first(int k) const { return (*tables.first_year)(k); }
  int last(int k) const { return (*tables.last_year)(k); }
  // Item k in year y, read only within the item's own years.
  double operator()(int k, int y) const {
    // Row 1 of the array belongs to year_series_first_year, shared by the items. The check covers
    // only the array's extent, so callers must themselves keep y between first(k) and last(k); a
    // cell outside those years but inside the array is returned without a stop.
    const Array2<double>& t = *tables.year_series;
    const long row = y - tables.year_series_first_year + 1;
    if (row < 1 || row > t.extent(1) || k > t.extent(2))
      fatal_stop({format("%s: no value of table %d for year %d", kWorkbook, k, y),
                  format("expected years %d to %ld in %ld columns", tables.year_series_first_year,
                         tables.year_series_first_year + t.extent(1) - 1, t.extent(2))});
    return t(row, k);
  }
};

// An item whose last year precedes its first has nothing to average and no edge value to extend.
// With last = first - 1 the year count used as a divisor would be 0.
void require_years(const FinancialYearTables& tables, int k) {
  if ((*tables.last_year)(k) < (*tables.first_year)(k))
    fatal_stop({format("%s: table %d holds no year (years %d to %d)", kWorkbook, k,
                       (*tables.first_year)(k), (*tables.last_year)(k)),
                "please revise the workbook"});
}

// ExpectationOptions 8 and 9: the geometric mean gross risky return exp(mean
// ln(1 + r)) and the standard deviation of ln(1 + r) (divided by n); 1, 2, 6
// and 7: the means of items 3, 2, 4 and 5.
void replace_expectations(const YearItems& item, OptionRecord& ExpectationOptions) {
  const int n = item.last(1) - item.first(1) + 1;
  // Checked in a pass of its own before a logarithm is taken, since a return of -1 would give
  // ln(0). The negated comparison also refuses a NaN.
  for (int y = item.first(1); y <= item.last(1); ++y)
    if (!(item(1, y) > -1.0))
      fatal_stop({format("%s: table 1 holds the return %g in year %d", kWorkbook, item(1, y), y),
                  "expected a return above -1: please revise the workbook"});
  // Two passes, because the deviations need the finished mean. Returns of 0.10 and -0.10 have logs
  // of about 0.0953 and -0.1054, so element 8 becomes about 0.995 and element 9 about 0.100.
  double mean = 0.0;
  for (int y = item.first(1); y <= item.last(1); ++y) mean += std::log(1.0 + item(1, y));
  mean /= n;
  double variance = 0.0;
  for (int y = item.first(1); y <= item.last(1); ++y) {
    const double dev = std::log(1.0 + item(1, y)) - mean;
    variance += dev * dev;
  }
  variance /= n;
  ExpectationOptions(8) = std::exp(mean);
  ExpectationOptions(9) = std::sqrt(variance);

  auto item_mean = [&](int k) {
    double sum = 0.0;
    for (int y = item.first(k); y <= item.last(k); ++y) sum += item(k, y);
    return sum / (item.last(k) - item.first(k) + 1);
  };
  // The numbering crosses: item 3 goes to element 1 and item 2 to element 2, both stored as one
  // plus the mean, while items 4 and 5 stay plain means. derive_macro_series falls back on the
  // same pairing, so the two must change together.
  ExpectationOptions(2) = 1.0 + item_mean(2);
  ExpectationOptions(1) = 1.0 + item_mean(3);
  ExpectationOptions(6) = item_mean(4);
  ExpectationOptions(7) = item_mean(5);
}

// Member m of YearWageFactors reads column pair kPairOfMember[m - 1].
constexpr std::array<int, 8> kPairOfMember = {2, 6, 4, 8, 1, 5, 3, 7};

void derive_year_wage_factors(const FinancialYearTables& tables, int F, int L, double growth,
                              std::array<Array2<double>, 8>& factors) {
  const Array2<double>& V = *tables.wage_factor_years;
  const int Fc = (*tables.first_year)(10), Ec = (*tables.last_year)(10);
  // True only when some requested year lies outside the table. The size check below then applies;
  // a table that covers the whole span may hold fewer than five years, and value() checks its
  // reads one by one.
  const bool extends = L >= F && (F < Fc || L > Ec);
  if (extends && (Ec - Fc + 1 < 5 || V.extent(1) < Ec - Fc + 1 || V.extent(2) < 16))
    fatal_stop(
        {format("%s: table 10 covers the years %d to %d in %ld rows and %ld columns", kWorkbook, Fc,
                Ec, V.extent(1), V.extent(2)),
         "at least five years of 16 columns are needed to extend it: please revise the workbook"});
  auto value = [&](int year, int column) {
    const long row = year - Fc + 1;
    if (row < 1 || row > V.extent(1) || column > V.extent(2))
      fatal_stop(
          {format("%s: table 10 has no value for year %d in column %d", kWorkbook, year, column),
           format("expected years %d to %d in 16 columns", Fc, Ec)});
    return V(row, column);
  };
  for (int member = 1; member <= 8; ++member) {
    // Column pairs are numbered from 1: member 1 reads pair 2, which is columns 3 and 4, and
    // member 4 reads pair 8, which is columns 15 and 16.
    const int a = 2 * kPairOfMember[member - 1] - 1, b = a + 1;
    Array2<double>& out = factors[member - 1];
    for (int y = F; y <= L; ++y) {
      const int j = y - F + 1;
      if (y >= Fc && y <= Ec) {
        out(j, 1) = value(y, a);
        out(j, 2) = value(y, b);
        continue;
      }
      // Outside the table: the mean of its five nearest years, the log factor
      // of each grown to year y at the log growth rate.
      double level = 0.0, second = 0.0;
      for (int step = 0; step < 5; ++step) {
        // Counts inwards from the nearer edge; the five-year minimum keeps t inside the table. For
        // a table starting in 1990 and y = 1985, t runs from 1990 to 1994 and the growth terms are
        // -5 to -9 times growth, so the level is the five-year mean less 7 * growth. The second
        // column gets no growth term.
        const int t = y < Fc ? Fc + step : Ec - step;
        level += value(t, a) + growth * (y - t);
        second += value(t, b);
      }
      out(j, 1) = level / 5.0;
      out(j, 2) = second / 5.0;
    }
  }
}

// Outside its years a band converges from the nearest table year towards its
// leading value (row 1 the distant past, row 2 the distant future) at 2.5% of
// the remaining gap per year.
void derive_band_factors(const FinancialYearTables& tables, int F, int L, Array2<double>& factors) {
  const Array2<double>& band = *tables.band_table;
  const int Fd = (*tables.first_year)(11), Ed = (*tables.last_year)(11);
  // The two leading rows push the first table year to row 3, so the last year needs row Ed - Fd +
  // 3. An empty table is refused as well, because both edge years are read when extending.
  if (L >= F && (Ed < Fd || band.extent(1) < Ed - Fd + 3 || band.extent(2) < 7))
    fatal_stop({format("%s: table 11 covers the years %d to %d in %ld rows and %ld columns",
                       kWorkbook, Fd, Ed, band.extent(1), band.extent(2)),
                "expected two leading rows and one row per year in 7 columns: please revise the "
                "workbook"});
  auto year_row = [&](int year) { return year - Fd + 3; };
  for (int y = F; y <= L; ++y) {
    const int j = y - F + 1;
    for (int col = 1; col <= 7; ++col) {
      if (y >= Fd && y <= Ed) {
        factors(j, col) = band(year_row(y), col);
      } else if (y < Fd) {
        // The weight r of the edge year is about 0.976 one year out and 0.781 ten years out. It
        // tends to 1 at the edge, so the series joins the table without a jump.
        const double r = 1.0 / std::pow(1.025, Fd - y);
        factors(j, col) = (1.0 - r) * band(1, col) + r * band(year_row(Fd), col);
      } else {
        const double r = 1.0 / std::pow(1.025, y - Ed);
        factors(j, col) = (1.0 - r) * band(2, col) + r * band(year_row(Ed), col);
      }
    }
  }
}

void derive_macro_series(const YearItems& item, int F, int L, int fresh_population_flag,
                         const OptionRecord& ExpectationOptions,
                         std::array<Vec1<double>, 9>& series) {
  const double e3 = ExpectationOptions(3);
  // Years before the table divide by a power of e3, so a zero would divide by zero and a negative
  // factor would flip the sign of the index from year to year. A NaN is refused too.
  if (F < item.first(6) && L >= F && !(e3 > 0.0))
    fatal_stop(
        {format("element 3 of ExpectationOptions (growth factor of the price index, %g) must be "
                "above 0 to extend the price index before %d",
                e3, item.first(6)),
         "please revise model parameters and restart"});
  // False for every year when an item holds none, so items 1 to 5 may be empty if the expectations
  // are not replaced: their series then take the fallback throughout.
  auto in_range = [&](int k, int y) { return y >= item.first(k) && y <= item.last(k); };
  for (int y = F; y <= L; ++y) {
    const int j = y - F + 1;
    // With any other flag value the first series is left as the caller passed it.
    if (fresh_population_flag == 1) series[0](j) = in_range(1, y) ? 1.0 + item(1, y) : -999.0;
    series[1](j) = in_range(2, y) ? 1.0 + item(2, y) : ExpectationOptions(2);
    series[2](j) = in_range(3, y) ? 1.0 + item(3, y) : ExpectationOptions(1);
    // Items 4 and 5 are stored crosswise, item 4 in series[4] and item 5 in series[3], each with
    // its matching fallback element.
    series[4](j) = in_range(4, y) ? item(4, y) : ExpectationOptions(6);
    series[3](j) = in_range(5, y) ? item(5, y) : ExpectationOptions(7);
    // The price index moves by the factor e3 per year from the nearer edge. An index of 100 in
    // 1990 with e3 = 1.02 gives 100 / 1.0404, about 96.1, for 1988.
    if (in_range(6, y))
      series[5](j) = item(6, y);
    else if (y < item.first(6))
      series[5](j) = item(6, item.first(6)) / std::pow(e3, item.first(6) - y);
    else
      series[5](j) = item(6, item.last(6)) * std::pow(e3, y - item.last(6));
    // Items 7 to 9 are held at their first or last table value outside their years, so each needs
    // at least one year.
    for (int k = 7; k <= 9; ++k) {
      if (in_range(k, y))
        series[k - 1](j) = item(k, y);
      else
        series[k - 1](j) = item(k, y < item.first(k) ? item.first(k) : item.last(k));
    }
  }
}

}  // namespace

// The caller must save the old rate before derive_financial_year_series overwrites element 1, or
// both arguments would be equal and nothing would be printed.
void report_interest_rate_replacement(Console& console, double own, double replaced) {
  // A blank element (0: no gross factor) holds no rate of the job's to lose.
  if (own == replaced || own == 0.0) return;
  console.line(format("the interest rate of the job, ExpectationOptions element 1, %.6g, is "
                      "replaced by one plus the mean safe return of %s table 3, %.6g "
                      "(ExpectationOptions element 10 is below 0.5)",
                      own, kWorkbook, replaced));
}

void derive_financial_year_series(const FinancialYearTables& tables, int first_series_year,
                                  int last_series_year, int fresh_population_flag,
                                  OptionRecord& ExpectationOptions,
                                  const OptionRecord& EconomyOptions,
                                  const FinancialYearSeriesOutputs& out) {
  const YearItems item{tables};
  const bool replace = ExpectationOptions(10) < 0.5;
  // With no year requested the loops over years write nothing, but the expectations can still be
  // replaced.
  const bool series = last_series_year >= first_series_year;
  // Every statistic and every out-of-range value of an item needs one year of it.
  for (int k = 1; k <= 9; ++k)
    if ((replace && k <= 5) || (series && k >= 6)) require_years(tables, k);
  if (replace) replace_expectations(item, ExpectationOptions);
  // The first wage-factor column is a logarithm, so yearly growth is added as ln(1 + rate) and not
  // multiplied in.
  const double growth = std::log(1.0 + EconomyOptions(9));
  derive_year_wage_factors(tables, first_series_year, last_series_year, growth,
                           *out.YearWageFactors);
  derive_band_factors(tables, first_series_year, last_series_year,
                      *out.CommittedExpenditureBandFactors);
  derive_macro_series(item, first_series_year, last_series_year, fresh_population_flag,
                      ExpectationOptions, *out.MacroYearSeries);
}
