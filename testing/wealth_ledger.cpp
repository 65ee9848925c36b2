/*
 * Reads a saved population and recomputes from its columns what one year's money should become in
 * the next. saved_units groups the rows present in a year into units around a reference row, and
 * the checks start from these units. wealth_ledger links the units of neighbouring years and puts
 * the change in free wealth down to named flows, while the other checks compare single items and
 * gather the differences in a CheckTally. Rows and columns count from 1, an age above 0.5 marks a
 * row as present, and weekly amounts are multiplied by 52 to meet annual ones.
 */
#include "testing/wealth_ledger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;

constexpr double kPenny = 0.01;

// These must be saved, as resources reads them without asking; a missing one makes the read throw.
// The indirect taxes below are asked for first and count as 0 when missing.
const char* const kSpending[] = {"cons", "comexcc", "comexhl", "comexhs", "comexot"};
const char* const kIndirectTaxes[] = {"vat_sr", "vat_rr", "alc_dy", "tbc_dy",
                                      "ful_dy", "isr_dy", "ihr_dy"};

long long whole(double x) { return std::llround(x); }

// Union-find over the units of two years.
class Groups {
 public:
  // A new node is its own root, so a unit that is joined to nothing stays a group by itself.
  int add() {
    parent_.push_back(static_cast<int>(parent_.size()));
    return parent_.back();
  }
  // Each step points the node at its grandparent before moving there, which shortens the chain for
  // later calls: in the chain 1, 2, 3, a search from 1 links it straight to 3.
  int root(int x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }
  // Joining two nodes already in one group just sets the root's parent to itself, so repeated
  // joins do no harm.
  void join(int a, int b) { parent_[root(a)] = root(b); }

 private:
  std::vector<int> parent_;
};

// Wealth at the end of the year before pension take-up: opening wealth plus 52 weeks of income
// less spending. With w 1000, net 300, hsguret 0 and spending of 290 a week, it is 1000 + 52 x 10
// = 1520.
double resources(const SavedStreamPopulation& set, int r, int column) {
  double weekly = set("net", r, column) + set("hsguret", r, column);
  for (const char* name : kSpending) weekly -= set(name, r, column);
  for (const char* name : kIndirectTaxes)
    if (set.has(name)) weekly -= set(name, r, column);
  return set("w", r, column) + 52.0 * weekly;
}

struct TakeUp {
  // Both are annual money. The purchase is held as zero or a negative amount, so that adding the
  // two gives the change in free wealth.
  double lump_sums = 0.0, annuity_purchase = 0.0;
  double lump_sum_tax = 0.0;  // weekly, as taxagg holds it with the year's taxes
  bool taken = false;
};

bool in_receipt(const SavedStreamPopulation& set, int r, int column) {
  return whole(set("age", r, column)) >= whole(set("prec", r, 1));
}

// Whether the unit of reference row r takes its pensions in the column: at
// its receipt age, or, not yet in receipt, when it marries for the next
// column an adult in receipt whose unit the couple becomes (its receipt then
// follows the partner's). The saved receipt age is a row's last one, which a
// later break-up may have set again, so the marriage is read from the rows.
bool takes_pensions(const SavedStreamPopulation& set,
                    const std::unordered_map<long long, int>& row_of_number, int r, int column) {
  // Without saved receipt ages no take-up is recognised, and the callers see zero amounts.
  if (!set.has("prec")) return false;
  // Equality, not "at least", confines the take-up at the receipt age to a single year.
  if (whole(set("age", r, column)) == whole(set("prec", r, 1))) return true;
  const int n = column + 1;
  // The marriage is read from the next column, so the last year and a row that is absent next year
  // cannot show one.
  if (n > set.years() || !(set("age", r, n) > 0.5)) return false;
  const long long next_unit = whole(set("ben_unit", r, n));
  // If the next unit bears this row's own number, the row remains a reference adult and does not
  // follow a partner's receipt.
  if (next_unit == whole(set("psnno", r, 1))) return false;
  const auto partner = row_of_number.find(next_unit);
  if (partner == row_of_number.end()) return false;
  const int s = partner->second;
  // The partner must be present this year in another unit; two rows already sharing a unit are no
  // new couple.
  if (!(set("age", s, column) > 0.5) ||
      whole(set("ben_unit", s, column)) == whole(set("ben_unit", r, column)))
    return false;  // not a marriage of two units
  if (!in_receipt(set, s, column)) return false;
  // Already in receipt before: its pensions are in payment.
  if (column > 1 && set("age", r, column - 1) > 0.5 && set("peninc", r, column - 1) > 0.0)
    return false;
  return true;
}

// What free wealth gains and loses in the year a unit (its reference row)
// takes its pensions; the pots are held in pot units, the money weekly.
TakeUp pension_take_up(const SavedStreamPopulation& set, const PensionTakeUpTerms& terms,
                       const std::unordered_map<long long, int>& row_of_number, int r,
                       int column) {
  TakeUp t;
  if (!takes_pensions(set, row_of_number, r, column)) return t;
  t.taken = true;
  // Sums the lump-sum parts of the pots that are both held by the terms and saved, still in pot
  // units.
  double pots = 0.0;
  if (terms.occupational && set.has("OPpen"))
    pots += set("OPpen", r, column) * terms.occupational_lump_share;
  if (terms.personal && set.has("PPpen"))
    pots += set("PPpen", r, column) * terms.personal_lump_share;
  // With OPpen 40, a lump share of 0.25, a unit price of 2 and a tax rate of 0.25, the pots give
  // 10 units: 52 x 10 x 2 x 0.75 = 780 of annual money here, and a weekly tax of 5 on the next
  // line.
  t.lump_sums = 52.0 * pots * terms.pot_unit_price * (1.0 - terms.lump_sum_tax_rate);
  t.lump_sum_tax = pots * terms.pot_unit_price * terms.lump_sum_tax_rate;
  // The share is taken of opening wealth, before the lump sums are added; a unit in debt buys
  // nothing.
  t.annuity_purchase = -std::max(0.0, set("w", r, column)) * terms.wealth_annuity_share;
  return t;
}

// Inheritances of row r that fall due in a column (the row's age there).
double inheritance_due(const SavedStreamPopulation& set, int r, int column) {
  // Adds up the slots whose age equals the row's age in this column, so several inheritances due
  // in the same year are summed.
  double due = 0.0;
  for (int slot = 1; slot <= set.columns("inherit_age"); ++slot)
    if (whole(set("inherit_age", r, slot)) == whole(set("age", r, column)))
      due += set("inherit_val", r, slot);
  return due;
}

// Sums free wealth and those of the other stocks that are saved; wealth_ledger holds this against
// an arrival's `w2`.
double own_total_wealth(const SavedStreamPopulation& set, int r, int column) {
  double total = set("w", r, column);
  for (const char* item : {"OPpenb", "PPpenb", "isa", "obw"})
    if (set.has(item)) total += set(item, r, column);
  return total;
}

// The estates of year column y against the inheritances falling due in the
// next column: every share W / k of an estate W among k heirs is an
// inheritance of one row (the first free of its five slots), at the heir's
// age next year.
void match_estates(const SavedStreamPopulation& set, int y, std::vector<double> estates,
                   LedgerYear& entry) {
  const int n = y + 1;
  struct Share {
    double value;
    bool matched = false;
  };
  // Collects the inheritances falling due next year on rows present then. Each entry can be
  // claimed by one estate, and what is left unclaimed at the end is counted as having no estate.
  std::vector<Share> shares;
  for (int r = 1; r <= set.rows(); ++r)
    if (set("age", r, n) > 0.5)
      for (int slot = 1; slot <= set.columns("inherit_age"); ++slot)
        if (whole(set("inherit_age", r, slot)) == whole(set("age", r, n)))
          shares.push_back({set("inherit_val", r, slot)});
  // A bequest is made of more than half a unit of money a week.
  constexpr double kThreshold = 0.5 * 52.0;
  constexpr int kMostHeirs = 64;
  // Larger estates claim first, so the matching does not depend on the order in which the units
  // were visited.
  std::sort(estates.begin(), estates.end(), std::greater<>());
  for (double W : estates) {
    // Such an estate is not searched for heirs. Its amount is subtracted, the sign the ledger
    // gives to estates.
    if (!(W > kThreshold)) {
      entry.estates_below_the_threshold -= W;
      continue;
    }
    ++entry.estates_bequeathed;
    bool found = false;
    // Tries one heir, then two, and so on, and stops at the first number that matches a share. An
    // estate of 900 with two open shares of 300 fails at 900 and 450, then matches at three heirs;
    // the third share, 300, is booked as lost to full rows.
    for (int k = 1; k <= kMostHeirs && !found; ++k) {
      const double share = W / k;
      int taken = 0;
      // Takes at most k shares, so equal inheritances beyond that number remain open for other
      // estates.
      for (Share& s : shares)
        if (!s.matched && taken < k && std::fabs(s.value - share) <= 0.5 * kPenny) {
          s.matched = true;
          ++taken;
        }
      if (taken == 0) continue;
      found = true;
      entry.shares_lost_to_full_rows -= (k - taken) * share;
    }
    if (!found) {
      entry.estates_without_an_heir -= W;
      ++entry.estates_without_an_heir_count;
    }
  }
  for (const Share& s : shares)
    if (!s.matched) {
      entry.inheritances_without_an_estate += s.value;
      ++entry.inheritances_without_an_estate_count;
    }
}

}  // namespace

// Groups the rows present in a column by unit number and throws if a unit has no row bearing that
// number. Rows are visited in ascending order, so the adults of a unit are sorted; pot_ledger
// relies on this when it compares the adults of two years.
std::map<long long, SavedUnit> saved_units(const SavedStreamPopulation& set, int column) {
  std::map<long long, SavedUnit> units;
  for (int r = 1; r <= set.rows(); ++r) {
    if (!(set("age", r, column) > 0.5)) continue;
    SavedUnit& u = units[whole(set("ben_unit", r, column))];
    u.adults.push_back(r);
    // The reference row is the one whose own number is the unit's number. `psnno` is read from
    // column 1 whatever the year.
    if (whole(set("ben_unit", r, column)) == whole(set("psnno", r, 1))) u.reference = r;
  }
  for (auto& [id, u] : units)
    if (u.reference == 0)
      throw std::runtime_error("unit " + std::to_string(id) + " of year column " +
                               std::to_string(column) + " has no reference row");
  return units;
}

void CheckTally::add(double difference, double tolerance, const std::string& item) {
  ++checked;
  const double d = std::fabs(difference);
  // A difference that is not a number fails as well.
  if (!(d <= tolerance)) {
    // The old count is tested before it goes up, so the text kept is that of the first failure.
    if (failing++ == 0) first = item;
  }
  // Once a value that is not a number is stored, no later number compares as larger, so it stays
  // visible as the largest difference.
  if (d > largest || std::isnan(d)) largest = d;
}

SavedStreamPopulation::SavedStreamPopulation(const fs::path& job_directory,
                                             const std::vector<std::string>& names) {
  std::ifstream header(job_directory / "popn_reference.dat");
  int cohorts = 0, last_year = 0, first_simulated = 0, last_simulated = 0;
  // The header is read by position, so the order of these numbers must match the file; a failed
  // read throws before the members are used.
  if (!(header >> cohorts >> rows_ >> first_year_ >> last_year >> first_simulated >>
        last_simulated))
    throw std::runtime_error("no saved population header in " + job_directory.string());
  // Both end years count: 2010 to 2012 gives three columns.
  years_ = last_year - first_year_ + 1;
  for (const std::string& name : names) {
    const fs::path file = job_directory / (name + ".uft");
    // A variable without a file is skipped without an error, so optional ones can be asked for by
    // name; reading its values later throws.
    if (!fs::exists(file)) continue;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<double>& v = values_[name];
    v.resize(bytes.size() / sizeof(double));
    // The file is a plain run of doubles in the machine's own format, one whole column of rows
    // after another.
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
    // The test for zero rows comes first because the remainder by zero would be undefined.
    if (rows_ == 0 || v.size() % static_cast<std::size_t>(rows_) != 0)
      throw std::runtime_error(name + ".uft does not hold whole columns of " +
                               std::to_string(rows_) + " rows");
  }
}

int SavedStreamPopulation::columns(const std::string& name) const {
  // Throws for a name that was not loaded, so callers ask for optional variables first.
  return static_cast<int>(values_.at(name).size() / static_cast<std::size_t>(rows_));
}

double SavedStreamPopulation::operator()(const std::string& name, int row, int column) const {
  const auto it = values_.find(name);
  if (it == values_.end()) throw std::runtime_error("the saved set holds no " + name);
  // With 100 rows, row 3 of column 2 lies at index 100 + 2 = 102.
  const std::size_t k = static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows_) +
                        static_cast<std::size_t>(row - 1);
  // The row is checked apart from the index: row 101 of a 100-row column would otherwise read the
  // first row of the next column. The index itself is not used until these tests have passed.
  if (row < 1 || row > rows_ || column < 1 || k >= it->second.size())
    throw std::runtime_error(name + " has no row " + std::to_string(row) + ", column " +
                             std::to_string(column));
  return it->second[k];
}

// The names to load for the checks in this file. A variable newly read by one of them has to be
// added here too, or a set loaded with this list will not hold it.
std::vector<std::string> ledger_variables() {
  std::vector<std::string> names = {"age",       "ben_unit",    "psnno",       "w",   "w2",
                                    "net",       "hsguret",     "death_age",   "emig_age",
                                    "inherit_age", "inherit_val", "donor", "immig_age", "prec",
                                    "peninc",    "OPpen",       "PPpen",
                                    "OPpenb",    "PPpenb",      "isa",         "isa_cont",
                                    "obw",       "unempins",
                                    "OPcont",    "PPcont",      "labinc",      "hsgrret", "ninvinc",
                                    "ben",       "benagg",      "tax",         "taxagg", "nic",
                                    "ppc",       "ret",         "humcap"};
  for (const char* name : kSpending) names.push_back(name);
  for (const char* name : kIndirectTaxes) names.push_back(name);
  return names;
}

std::vector<std::string> unfollowed_stocks(const SavedStreamPopulation& set) {
  std::vector<std::string> held;
  // Presence decides, not the amounts: a saved variable is listed even if its values are zero.
  for (const char* name : {"isa", "obw", "unempins"})
    if (set.has(name)) held.push_back(name);
  return held;
}

const char* movement_name(Movement m) {
  switch (m) {
    case Movement::kCarried: return "carried";
    case Movement::kMarriage: return "marriage";
    case Movement::kSeparation: return "separation";
    case Movement::kBreakUp: return "break-up";
    default: return "other";
  }
}

// For each year this computes every unit's resources at the end of the year, links the units with
// those of the next year through the rows present in both, and compares each linked group's
// resources with its next opening wealth. Groups with no next or no earlier unit become estates,
// emigrants or arrivals; for the rest the unexplained remainder is kept by kind of movement.
std::vector<LedgerYear> wealth_ledger(const SavedStreamPopulation& set, const LedgerTerms& terms) {
  const PensionTakeUpTerms& pensions = terms.pensions;
  std::vector<LedgerYear> ledger;
  std::unordered_map<long long, int> row_of_number;
  // Runs backwards so that, should a number occur on several rows, the first of them is the one
  // kept.
  for (int r = set.rows(); r >= 1; --r) row_of_number[whole(set("psnno", r, 1))] = r;
  for (int y = 1; y <= set.years(); ++y) {
    LedgerYear entry;
    entry.year = set.first_year() + y - 1;
    const std::map<long long, SavedUnit> now = saved_units(set, y);
    entry.units = static_cast<int>(now.size());
    std::unordered_map<long long, double> end_resources;
    for (const auto& [id, u] : now) {
      const TakeUp take_up = pension_take_up(set, pensions, row_of_number, u.reference, y);
      const double taken = take_up.lump_sums + take_up.annuity_purchase;
      const double R = resources(set, u.reference, y) + taken;
      end_resources[id] = R;
      entry.opening += set("w", u.reference, y);
      // Take-up is left out of saving because it has its own line. With w 1000, resources of 1520
      // before take-up and 780 of lump sums, R is 2300, saving 520 and take-up 780.
      entry.saving += R - taken - set("w", u.reference, y);
      entry.pension_take_up += taken;
      entry.lump_sums += take_up.lump_sums;
      entry.annuity_purchases += take_up.annuity_purchase;
      if (take_up.taken) ++entry.units_taking_pensions;
      if (R < -kPenny) {
        ++entry.units_beyond_resources;
        // R is negative here, so the shortfall adds up as a negative amount; ledger_table turns
        // the sign for printing.
        entry.shortfall += R;
      }
    }
    // The flows are cleared because no later column can confirm them, while the opening wealth and
    // the units beyond their resources remain reported.
    if (y == set.years()) {
      entry.saving = 0.0;  // no next year to carry it to
      entry.pension_take_up = entry.lump_sums = entry.annuity_purchases = 0.0;
      entry.last = true;
      ledger.push_back(entry);
      break;
    }
    const int n = y + 1;
    const std::map<long long, SavedUnit> next = saved_units(set, n);
    for (const auto& [id, u] : next) entry.closing += set("w", u.reference, n);

    Groups groups;
    // A unit number found in both years gets two separate nodes. They are linked through adults
    // present in both, not by the number, as a number may pass on to a changed unit.
    std::map<long long, int> node_now, node_next;
    for (const auto& [id, u] : now) node_now[id] = groups.add();
    for (const auto& [id, u] : next) node_next[id] = groups.add();
    // A marriage joins two units of this year to one of the next, and a separation one to two.
    // Units whose adults all leave, or all arrive, are joined to nothing and stay alone.
    for (int r = 1; r <= set.rows(); ++r)
      if (set("age", r, y) > 0.5 && set("age", r, n) > 0.5)
        groups.join(node_now.at(whole(set("ben_unit", r, y))),
                    node_next.at(whole(set("ben_unit", r, n))));
    struct Group {
      std::vector<long long> from, to;
    };
    std::map<int, Group> movements;
    for (const auto& [id, k] : node_now) movements[groups.root(k)].from.push_back(id);
    for (const auto& [id, k] : node_next) movements[groups.root(k)].to.push_back(id);

    std::vector<double> estates_of_year;
    for (const auto& [root, g] : movements) {
      double R = 0.0, wealth_next = 0.0, inherited = 0.0, beyond = 0.0;
      int leavers = 0, dead = 0, emigrated = 0, adults_from = 0, adults_to = 0;
      bool reference_emigrated = false;
      bool entrants = false;
      for (long long id : g.from) {
        const SavedUnit& u = now.at(id);
        R += end_resources.at(id);
        // Resources at the bound, recomputed from the saved amounts, may lie
        // below it by the rounding of their sum: a unit is beyond its
        // resources, as it is counted, when short by more than a penny.
        if (end_resources.at(id) < -kPenny) beyond -= end_resources.at(id);
        for (int r : u.adults) {
          ++adults_from;
          if (set("age", r, n) > 0.5) continue;
          ++leavers;
          // A leaver has died if its age this year is its death age, and has emigrated if its age
          // next year would be its emigration age, such as age 60 with an emigration age of 61.
          // Other leavers count in `leavers` alone, and a death is tested first.
          if (whole(set("age", r, y)) == whole(set("death_age", r, 1)))
            ++dead;
          else if (whole(set("age", r, y) + 1.0) == whole(set("emig_age", r, 1))) {
            ++emigrated;
            if (r == u.reference) reference_emigrated = true;
          }
        }
      }
      for (long long id : g.to) {
        const SavedUnit& u = next.at(id);
        wealth_next += set("w", u.reference, n);
        inherited += inheritance_due(set, u.reference, n);
        for (int r : u.adults) {
          ++adults_to;
          // A partner's inheritance is received on its unit's reference row.
          if (r != u.reference) {
            // Counted in the group's inheritances and also shown separately, so the separate
            // figure is a part of the total and not a further flow.
            const double due = inheritance_due(set, r, n);
            inherited += due;
            entry.inheritances_of_partners += due;
          }
          // Rows present in both years end here; the checks below concern newcomers, whose
          // presence also puts the group among the other movements.
          if (set("age", r, y) > 0.5) continue;
          entrants = true;
          if (std::fabs(set("w2", r, n) - own_total_wealth(set, r, n)) > kPenny)
            ++entry.arrivals_without_their_total;
          if (whole(set("immig_age", r, 1)) != whole(set("age", r, n))) continue;
          const auto donor = row_of_number.find(whole(set("donor", r, 1)));
          // Without a known donor row there is nothing to compare, so the row is not counted as an
          // immigrant.
          if (donor == row_of_number.end()) continue;
          ++entry.immigrants;
          // The copy is made before the donor's step adds the inheritances
          // the donor receives that year (on its unit's reference row).
          const int d = donor->second;
          const bool receives = whole(set("ben_unit", d, n)) == whole(set("psnno", d, 1));
          const double donor_wealth =
              set("w", d, n) - (receives ? inheritance_due(set, d, n) : 0.0);
          if (std::fabs(set("w", r, n) - donor_wealth) > kPenny)
            ++entry.immigrants_unlike_their_donor;
        }
      }
      // A group with no earlier unit is made of newcomers: its wealth is all arrival, and no
      // remainder is worked out.
      if (g.from.empty()) {
        entry.arrivals += wealth_next;
        continue;
      }
      if (g.to.empty()) {
        (dead > 0 ? entry.estates : entry.emigrants) -= R;
        // One death is enough to make the resources of a vanished unit an estate; without one they
        // leave with the emigrants. The estates are gathered so that they can be matched once the
        // whole year is known.
        if (dead > 0) estates_of_year.push_back(R);
        continue;
      }
      entry.inheritances += inherited;
      entry.beyond_resources += beyond;
      Movement kind = Movement::kOther;
      // The kind follows from the number of units on each side and from whether adults left. A
      // group with newcomers, or of another shape such as two units exchanging partners, remains
      // "other".
      if (!entrants && g.from.size() == 1 && g.to.size() == 1)
        kind = leavers == 0 ? Movement::kCarried : Movement::kBreakUp;
      else if (!entrants && leavers == 0 && g.from.size() == 2 && g.to.size() == 1)
        kind = Movement::kMarriage;
      else if (!entrants && leavers == 0 && g.from.size() == 1 && g.to.size() == 2)
        kind = Movement::kSeparation;
      double taken_abroad = 0.0;
      if (kind == Movement::kBreakUp && emigrated > 0 && dead == 0) {
        // The parting's shares of the resources the unit ends the year with
        // (the bound at 0 included).
        const double kept = terms.wealth_kept_at_parting;
        // An emigrating reference adult takes the kept share and a partner takes the rest: with
        // 1000 of resources and 0.6 kept, a leaving partner takes 400. Adding `beyond` lifts a
        // shortfall to 0 before the share is taken.
        taken_abroad = (reference_emigrated ? kept : 1.0 - kept) * (R + beyond);
        entry.emigrants -= taken_abroad;
        ++entry.emigrant_break_ups;
      }
      // What next year's wealth holds beyond the known flows. A unit ending at -50 has `beyond` at
      // 50; if it opens the next year at 0, the remainder is 0 + 50 - 50 = 0.
      const double residual = wealth_next - inherited - (R - taken_abroad) - beyond;
      const int k = static_cast<int>(kind);
      ++entry.count[k];
      entry.residual[k] += residual;
      // Allows a penny for each adult on the larger side of the movement, not one for the whole
      // group.
      if (std::fabs(residual) <= kPenny * std::max(adults_from, adults_to)) ++entry.conserved[k];
    }
    // Must follow the loop over the movements, since the matching needs the complete list of the
    // year's estates.
    if (terms.bequests) match_estates(set, y, estates_of_year, entry);
    ledger.push_back(entry);
  }
  return ledger;
}

namespace {

std::string unit_year(const SavedStreamPopulation& set, int r, int column) {
  return "row " + std::to_string(r) + " (psnno " + std::to_string(whole(set("psnno", r, 1))) +
         ") in " + std::to_string(set.first_year() + column - 1);
}

// Component k of a variable saved in seven slices, each a block of the years.
double slice(const SavedStreamPopulation& set, const char* name, int r, int column, int k) {
  // With 10 years saved, component 3 of year column 4 is column 2 x 10 + 4 = 24.
  return set(name, r, (k - 1) * set.years() + column);
}

}  // namespace

CheckTally net_income_from_parts(const SavedStreamPopulation& set,
                                 const PensionTakeUpTerms& terms) {
  // Makes one check per unit and year on its reference row: net income against its parts, and the
  // benefit and tax totals against their seven components.
  CheckTally tally;
  std::unordered_map<long long, int> row_of_number;
  for (int r = set.rows(); r >= 1; --r) row_of_number[whole(set("psnno", r, 1))] = r;
  for (int y = 1; y <= set.years(); ++y) {
    for (const auto& [id, u] : saved_units(set, y)) {
      const int r = u.reference;
      double benefits = 0.0, taxes = 0.0;
      for (int k = 1; k <= 7; ++k) {
        benefits += slice(set, "ben", r, y, k);
        taxes += slice(set, "tax", r, y, k);
      }
      // The tax on lump sums is held in `taxagg` but not in the components of `tax`, so it is
      // taken off the total before the comparison.
      const double lump_sum_tax =
          pension_take_up(set, terms, row_of_number, r, y).lump_sum_tax;
      const double parts = set("labinc", r, y) + set("peninc", r, y) + set("hsgrret", r, y) +
                           set("ninvinc", r, y) + benefits - taxes - set("nic", r, y) -
                           set("ppc", r, y);
      const double net = set("net", r, y) - parts;
      const double benagg = set("benagg", r, y) - benefits;
      const double taxagg = set("taxagg", r, y) - lump_sum_tax - taxes;
      // The largest of the three differences is tallied, so a unit counts once however many of
      // them fail; the text shows all three.
      tally.add(std::max({std::fabs(net), std::fabs(benagg), std::fabs(taxagg)}), kPenny,
                unit_year(set, r, y) + ": net " + std::to_string(set("net", r, y)) +
                    " less its parts " + std::to_string(net) + ", benagg less its components " +
                    std::to_string(benagg) + ", taxagg less its components and the lump sums' "
                    "tax " + std::to_string(taxagg));
    }
  }
  return tally;
}

namespace {

struct HeldPot {
  const char* pot;
  const char* contributions;
  double growth;
  // Points into the caller's terms, which must outlive the list of pots.
  const std::map<int, double>* bound;
  double cap;
};

std::vector<HeldPot> held_pots(const PotTerms& terms) {
  // The occupational pot comes first when both are held. The order matters in receipt, where
  // carried_items and single_items let the first item use up the common bound before the second.
  std::vector<HeldPot> pots;
  if (terms.occupational)
    pots.push_back({"OPpen", "OPcont", 1.0 + terms.occupational_return, &terms.occupational_bound,
                    std::min(terms.occupational_cap, 1e300)});
  if (terms.personal)
    pots.push_back({"PPpen", "PPcont", 1.0 + terms.personal_return, &terms.personal_bound,
                    terms.personal_cap});
  return pots;
}

// The grid's bound of a pot next year by this year's age, for a unit of
// `adults` adults (none: no bound).
double grid_bound(const PotTerms& terms, const std::map<int, double>& bound, double age,
                  int adults) {
  const auto grid = bound.find(static_cast<int>(whole(age)));
  // An age without an entry gets a value so large that the minimum taken by the callers leaves the
  // pot as it is.
  if (grid == bound.end()) return 1e300;
  // With bounds per adult, the grid value is that of a couple: 800 stays 800 for two adults and
  // becomes 400 for one.
  return grid->second * (terms.bound_per_adult ? 0.5 * adults : 1.0);
}

}  // namespace

CheckTally pot_ledger(const SavedStreamPopulation& set, const PotTerms& terms) {
  CheckTally tally;
  const std::vector<HeldPot> pots = held_pots(terms);
  for (int y = 1; y < set.years(); ++y) {
    const std::map<long long, SavedUnit> next = saved_units(set, y + 1);
    for (const auto& [id, u] : saved_units(set, y)) {
      const auto later = next.find(id);
      // Just the units with the same adults in both years are followed; those that marry, part or
      // lose a member would mix several pots. The saved order of the adults makes the plain
      // comparison valid.
      if (later == next.end() || later->second.adults != u.adults) continue;
      const int r = u.reference;
      if (set("peninc", r, y) != 0.0) continue;  // in payment: no longer a pot
      for (const HeldPot& p : pots) {
        const double bound =
            std::min(p.cap, grid_bound(terms, *p.bound, set("age", r, y),
                                       static_cast<int>(u.adults.size())));
        // Growth comes before the contribution, and the bound applies to the sum: a pot of 100
        // growing by 0.05 with contributions of 104 gives 105 + 2 = 107, or 106 under a bound of
        // 106.
        const double expected = std::min(
            bound, set(p.pot, r, y) * p.growth + set(p.contributions, r, y) / 52.0);
        // The difference is turned from pot units into annual money, so the penny has the same
        // meaning as in the other checks.
        tally.add(52.0 * terms.pot_unit_price * (set(p.pot, r, y + 1) - expected), kPenny,
                  unit_year(set, r, y) + ": " + p.pot + " " + std::to_string(set(p.pot, r, y)) +
                      " with " + p.contributions + " " +
                      std::to_string(set(p.contributions, r, y)) + " becomes " +
                      std::to_string(set(p.pot, r, y + 1)) + ", not " +
                      std::to_string(expected));
      }
    }
  }
  return tally;
}

ReturnTally return_on_wealth(const SavedStreamPopulation& set, const ReturnTerms& terms) {
  ReturnTally tally;
  std::unordered_map<long long, int> row_of_number;
  for (int r = set.rows(); r >= 1; --r) row_of_number[whole(set("psnno", r, 1))] = r;
  for (int y = 1; y <= set.years(); ++y) {
    const int year = set.first_year() + y - 1;
    // A year without a rate stops the check with an error; skipping it would leave the year
    // untested unnoticed.
    const auto rate = terms.safe_return.find(year);
    if (rate == terms.safe_return.end())
      throw std::runtime_error("no safe return of " + std::to_string(year));
    for (const auto& [id, u] : saved_units(set, y)) {
      const int r = u.reference;
      const TakeUp take_up = pension_take_up(set, terms.pensions, row_of_number, r, y);
      // The return is expected on wealth after the year's take-up, not on opening wealth.
      const double liquid = set("w", r, y) + take_up.lump_sums + take_up.annuity_purchase;
      // Units in debt are counted apart, as the formula below covers wealth of 0 or more.
      if (liquid < 0.0) {
        ++tally.in_debt;
        continue;
      }
      const int age = static_cast<int>(whole(set("age", r, y)));
      const auto home = terms.home_share.find(age);
      if (home == terms.home_share.end())
        throw std::runtime_error("no home share at age " + std::to_string(age));
      // At a rate of 0.05 and a home share of 0.2, wealth of 5200 yields 260 a year, 5 a week, of
      // which 4 remain as expected income.
      const double expected = rate->second * liquid / 52.0 * (1.0 - home->second);
      tally.income.add(set("ninvinc", r, y) - expected, kPenny,
                       unit_year(set, r, y) + ": ninvinc " + std::to_string(set("ninvinc", r, y)) +
                           " on wealth " + std::to_string(liquid) + ", not " +
                           std::to_string(expected));
    }
  }
  return tally;
}

// The variables a partner's row should share with its reference row. `ben` and `tax` are saved in
// slices; the check works out the number of slices from the column count.
std::vector<std::string> partner_row_variables() {
  std::vector<std::string> names = {"net",    "hsguret", "hsgrret", "ninvinc", "labinc", "peninc",
                                    "ben",    "benagg",  "tax",     "taxagg",  "nic",    "ppc",
                                    "w",      "w2",      "OPpen",   "PPpen",   "OPpenb", "PPpenb",
                                    "OPcont", "PPcont",  "isa",     "obw"};
  for (const char* name : kSpending) names.push_back(name);
  for (const char* name : kIndirectTaxes) names.push_back(name);
  return names;
}

CheckTally partner_rows_repeat_their_unit(const SavedStreamPopulation& set) {
  CheckTally tally;
  std::vector<std::pair<std::string, int>> held;  // a variable and its slices
  // Columns divided by years gives the slices: 70 columns over 10 years make seven, and a plain
  // yearly variable makes one.
  for (const std::string& name : partner_row_variables())
    if (set.has(name)) held.emplace_back(name, set.columns(name) / set.years());
  for (int y = 1; y <= set.years(); ++y)
    for (const auto& [id, u] : saved_units(set, y))
      for (int s : u.adults) {
        if (s == u.reference) continue;
        // Makes one check per partner row and year, holding the largest difference over the saved
        // variables and the text that belongs to it.
        double largest = 0.0;
        std::string item;
        for (const auto& [name, slices] : held)
          for (int k = 1; k <= slices; ++k) {
            const int column = (k - 1) * set.years() + y;
            const double d = std::fabs(set(name, s, column) - set(name, u.reference, column));
            // The second test is needed because a value that is not a number compares as larger
            // than nothing; once stored, it is not displaced by an ordinary difference.
            if (d > largest || std::isnan(d)) {
              largest = d;
              item = unit_year(set, s, y) + ": partner's " + name +
                     (slices > 1 ? " (slice " + std::to_string(k) + ")" : "") + " " +
                     std::to_string(set(name, s, column)) + " against its unit's " +
                     std::to_string(set(name, u.reference, column));
            }
          }
        tally.add(largest, kPenny, item);
      }
  return tally;
}

namespace {

// The couple's pension items next year as the forward step carries them,
// before the parting: pots before receipt grown and held at the couple's
// bounds, annuities in payment grown at their own rate and held at the
// bound of pension wealth.
std::vector<double> carried_items(const SavedStreamPopulation& set, const PartingTerms& terms,
                                  int r, int y, bool in_payment) {
  const std::vector<HeldPot> pots = held_pots(terms.pots);
  std::vector<double> items;
  // In payment the items share one bound, and this sum holds what earlier items have used. With a
  // bound of 100, items of 70 and 50 become 70 and 30.
  double paid = 0.0;
  for (const HeldPot& p : pots) {
    const double cont = set.has(p.contributions) ? set(p.contributions, r, y) / 52.0 : 0.0;
    if (!in_payment) {
      const double bound =
          std::min(p.cap, grid_bound(terms.pots, *p.bound, set("age", r, y), 2));
      items.push_back(std::min(bound, set(p.pot, r, y) * p.growth + cont));
    } else {
      // The occupational cap and grid serve both items here, so with a personal pot alone these
      // two terms still have to be set.
      const double bound =
          std::min({terms.pots.occupational_cap,
                    grid_bound(terms.pots, terms.pots.occupational_bound, set("age", r, y), 2)}) -
          paid;
      const double v =
          std::max(0.0, std::min(bound, set(p.pot, r, y) * (1.0 + terms.annuity_growth) + cont));
      items.push_back(v);
      paid += v;
    }
  }
  return items;
}

// A new single's items held at its own bounds (this year's age `age`), before
// or in receipt.
std::vector<double> single_items(const PartingTerms& terms, std::vector<double> items, double age,
                                 bool in_receipt) {
  // `items` must hold one entry per held pot in the order of held_pots, as carried_items returns
  // them. The bounds are those of one adult, and in receipt the items again share one bound.
  const std::vector<HeldPot> pots = held_pots(terms.pots);
  double paid = 0.0;
  for (std::size_t k = 0; k < pots.size(); ++k) {
    const HeldPot& p = pots[k];
    if (!in_receipt) {
      items[k] = std::max(0.0, std::min(p.cap, std::min(items[k], grid_bound(terms.pots, *p.bound,
                                                                            age, 1))));
    } else {
      const double bound =
          std::min(terms.pots.occupational_cap,
                   grid_bound(terms.pots, terms.pots.occupational_bound, age, 1)) -
          paid;
      items[k] = std::max(0.0, std::min(bound, items[k]));
      paid += items[k];
    }
  }
  return items;
}

}  // namespace

// Follows each couple that ends by a death or a separation into the next year and compares the
// pots, the savings account and, at a separation, the reference adult's free wealth with the
// shares the terms give. Couples that do not fit these cases are passed over.
PartingTally parting_ledger(const SavedStreamPopulation& set, const PartingTerms& terms) {
  PartingTally tally;
  const std::vector<HeldPot> pots = held_pots(terms.pots);
  // Turns a difference in pot units into annual money.
  const double money = 52.0 * terms.pots.pot_unit_price;
  for (int y = 1; y < set.years(); ++y) {
    const int n = y + 1;
    const int calendar_year = set.first_year() + y - 1;
    const std::map<long long, SavedUnit> next = saved_units(set, n);
    // True when the row is next year the sole adult and reference of its unit, so that its amounts
    // hold no one else's money.
    auto alone = [&](int row) {
      const auto unit = next.find(whole(set("ben_unit", row, n)));
      return unit != next.end() && unit->second.adults.size() == 1 && unit->second.reference == row;
    };
    for (const auto& [id, u] : saved_units(set, y)) {
      if (u.adults.size() != 2) continue;
      const int r = u.reference;
      const int s = u.adults[0] == r ? u.adults[1] : u.adults[0];
      const bool r_here = set("age", r, n) > 0.5, s_here = set("age", s, n) > 0.5;
      const bool r_dies = whole(set("age", r, y)) == whole(set("death_age", r, 1));
      const bool s_dies = whole(set("age", s, y)) == whole(set("death_age", s, 1));
      const bool together = r_here && s_here &&
                            whole(set("ben_unit", r, n)) == whole(set("ben_unit", s, n));
      if (together || (r_dies && s_dies)) continue;
      // Exactly one partner dies in this case: the death of both has been passed over above, and
      // the survivor has to be present next year.
      const bool survivor_case = (r_dies && s_here) || (s_dies && r_here);
      const bool separation = !r_dies && !s_dies && r_here && s_here;
      if (!survivor_case && !separation) continue;  // a partner emigrates
      // Someone who joins another adult at once is left out, because the new unit's amounts mix
      // both sides.
      if ((r_here && !alone(r)) || (s_here && !alone(s))) continue;
      const int A = static_cast<int>(whole(set("age", r, y)));
      const int P = static_cast<int>(whole(set("prec", r, 1)));
      // carried_items knows pots before receipt and annuities after it, not the change from one to
      // the other in the year of take-up; these couples are counted as left out.
      if (A == P) {
        ++tally.left_out;
        continue;
      }
      const std::vector<double> carried = carried_items(set, terms, r, y, A > P);
      bool with_pensions = false;
      for (double v : carried) with_pensions = with_pensions || v > 0.0;
      // The conversion of a partner's share or inheritance of a pension in
      // payment to a pot of its own.
      double m = 1.0;
      // Applies to a partner below the earliest pension age when the reference adult's pension is
      // in payment. With a unit price of 2 and an annuity factor of 20, m is 0.1, so an annuity
      // share of 40 becomes a pot of 4.
      if (whole(set("age", s, y)) < terms.earliest_pension_age && s_here && A >= P) {
        m = terms.pots.pot_unit_price /
            terms.annuity_factor(static_cast<int>(whole(set("age", s, n))), calendar_year);
        ++tally.converted;
      }
      auto partner_in_receipt = [&] {
        // A factor other than 1 means the share was turned back into a pot, so it is held at the
        // bounds before receipt whatever the partner's receipt age.
        return m == 1.0 && whole(set("age", s, y)) >= whole(set("prec", s, 1));
      };
      auto check = [&](CheckTally& t, int row, const std::vector<double>& expected,
                       const char* what) {
        for (std::size_t k = 0; k < pots.size(); ++k)
          t.add(money * (set(pots[k].pot, row, n) - expected[k]), kPenny,
                unit_year(set, row, n) + ": " + what + " " + pots[k].pot + " " +
                    std::to_string(set(pots[k].pot, row, n)) + " from the couple's " +
                    std::to_string(carried[k]) + ", not " + std::to_string(expected[k]));
      };
      // The savings account as the forward step carries it: grown at its
      // return plus the year's saving (52 weeks of it).
      const bool isa_held = set.has("isa");
      // Here `isa_growth` is the whole factor, unlike the returns of the pots, to which 1 is
      // added. With 1000, a factor of 1.02 and 5 saved a week, the account becomes 1020 + 260 =
      // 1280; a negative result is held at 0.
      const double isa =
          isa_held ? std::max(0.0, set("isa", r, y) * terms.isa_growth +
                                       (set.has("isa_cont") ? 52.0 * set("isa_cont", r, y) : 0.0))
                   : 0.0;
      if (isa > 0.0) ++tally.with_isa;
      auto check_isa = [&](CheckTally& t, int row, double expected, const char* what) {
        if (!isa_held) return;
        t.add(set("isa", row, n) - expected, kPenny,
              unit_year(set, row, n) + ": " + what + " isa " + std::to_string(set("isa", row, n)) +
                  " from the couple's " + std::to_string(isa) + ", not " +
                  std::to_string(expected));
      };
      std::vector<double> share = carried;
      if (survivor_case) {
        if (with_pensions) ++tally.survivors_with_pensions;
        if (s_dies) {  // the reference adult survives
          // The reference adult's own pension stays in its present form, so no conversion factor
          // is applied, and the savings account passes on whole.
          for (double& v : share) v *= terms.survivor_share;
          check(tally.survivors, r, single_items(terms, share, set("age", r, y), A >= P),
                "survivor's");
          check_isa(tally.survivors, r, isa, "survivor's");
        } else {  // the partner survives and takes over
          // The partner takes over the survivor's share, converted where the factor applies, and
          // is held at the bounds of its own age.
          for (double& v : share) v *= terms.survivor_share * m;
          check(tally.survivors, s, single_items(terms, share, set("age", s, y),
                                                 partner_in_receipt()),
                "survivor's");
          check_isa(tally.survivors, s, isa, "survivor's");
        }
        continue;
      }
      if (with_pensions) ++tally.separations_with_pensions;
      std::vector<double> kept = carried;
      for (std::size_t k = 0; k < carried.size(); ++k) {
        // The reference adult keeps the carried amount less what is taken, so the two parts add up
        // before conversion: 100 with 0.6 kept gives 60 and 40, and m then changes the partner's
        // 40 alone.
        const double taken = (1.0 - terms.pensions_kept) * carried[k];
        share[k] = taken * m;
        kept[k] = carried[k] - taken;
      }
      check(tally.separations, r, single_items(terms, kept, set("age", r, y), A >= P),
            "separated reference adult's");
      // Free wealth: the reference adult keeps its share of the unit's
      // resources at the end of the year (none below 0).
      const double R = std::max(0.0, resources(set, r, y));
      // Inheritances due next year are already in the saved wealth and are taken out, as they are
      // no part of the parting.
      const double w = set("w", r, n) - inheritance_due(set, r, n);
      tally.separations.add(w - terms.wealth_kept * R, kPenny,
                            unit_year(set, r, n) + ": separated reference adult's w " +
                                std::to_string(w) + " of the unit's " + std::to_string(R) +
                                ", not " + std::to_string(terms.wealth_kept * R));
      check(tally.separations, s,
            single_items(terms, share, set("age", s, y), partner_in_receipt()),
            "separated partner's");
      check_isa(tally.separations, r, terms.isa_kept * isa, "separated reference adult's");
      // The partner's part is the remainder, not a share of its own, so the two parts add up to
      // the whole account.
      check_isa(tally.separations, s, isa - terms.isa_kept * isa, "separated partner's");
    }
  }
  return tally;
}

std::string ledger_table(const std::vector<LedgerYear>& ledger) {
  std::string out =
      "year   opening      saving   pensions  inherited   estates  emigrants  arrivals  "
      "beyond_res    closing  residual  no_heir | carried marriage separation break-up other "
      "(conserved/all)\n";
  char line[512];
  for (const LedgerYear& e : ledger) {
    // The last year has no flows to show, so it gets a short row with its opening wealth and the
    // units that end it below 0.
    if (e.last) {
      std::snprintf(line, sizeof line,
                    "%d %11.2f  (last year: %d units end it below 0, short by %.2f)\n", e.year,
                    e.opening, e.units_beyond_resources, -e.shortfall);
      out += line;
      continue;
    }
    std::snprintf(line, sizeof line,
                  "%d %11.2f %11.2f %10.2f %10.2f %9.2f %10.2f %9.2f %11.2f %11.2f %9.2f %8.2f |",
                  e.year, e.opening, e.saving, e.pension_take_up, e.inheritances, e.estates,
                  e.emigrants, e.arrivals, e.beyond_resources, e.closing,
                  e.closing - e.opening - e.named_flows(), e.estates_without_an_heir);
    out += line;
    // For each kind of movement this prints the groups that kept their money, the number of groups
    // and the summed remainder, in the order of the enumeration; the heading must list the kinds
    // in that order.
    for (int k = 0; k < static_cast<int>(Movement::kCount); ++k) {
      std::snprintf(line, sizeof line, " %d/%d (%.2f)", e.conserved[k], e.count[k],
                    e.residual[k]);
      out += line;
    }
    out += "\n";
  }
  return out;
}
