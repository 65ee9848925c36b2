/*
 * Works out from the starting records what money each unit of the first year should hold and sets
 * it against the saved first column. The records are checked, placed in rows as the replication
 * places them, read as money and brought within the wealth bounds. Couples are then split or given
 * a reference adult, and the comparisons use these results, so the stages must run in this order.
 * The vectors kept by record or by row count from 1 with entry 0 unused, which lets row 0 stand
 * for an omitted record.
 */
#include "testing/starting_money.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace {

// The comparisons with it are strict, so a difference of exactly this size still counts as equal.
constexpr double kPenny = 0.01;

// Unit numbers, ages and flags are stored as doubles; rounding to the nearest integer lets them be
// compared exactly and used as map keys.
long long whole(double x) { return std::llround(x); }

// The money of a record or a unit: annual amounts in the model's prices.
struct Money {
  double wealth = 0.0, occupational = 0.0, personal = 0.0;
  double total() const { return wealth + occupational + personal; }
};

// Compares component by component, so money that moved between wealth and a pot shows even when
// the totals agree: wealth 100 with personal 0 differs from wealth 0 with personal 100.
bool differ(const Money& a, const Money& b) {
  return std::fabs(a.wealth - b.wealth) > kPenny ||
         std::fabs(a.occupational - b.occupational) > kPenny ||
         std::fabs(a.personal - b.personal) > kPenny;
}

// Takes record and field numbers counted from 1. The index is not checked here;
// refuse_unfollowed_fields must have run first, as it establishes that each record has at least 37
// fields.
double field(const StartingRecordTerms& t, int record, int k) {
  return t.records[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(k - 1)];
}

// Wealth rounded as the model holds it (a whole number of cents a year), the
// pension incomes placed by the pots the job holds.
Money money_of_record(const StartingRecordTerms& t, int record) {
  Money m;
  // Multiplying by 100 before rounding keeps two decimals: 10.126 at a price factor of 1 becomes
  // 1013 and then 10.13. The pension amounts below are added unrounded, after this step.
  m.wealth = std::round(100.0 * field(t, record, 9) * t.price_factor) / 100.0;
  const double scale = t.pension_scale * t.price_factor;
  // Each pension income goes to its own pot if the job holds it, else to the other pot, else to
  // wealth, so no amount is lost. With just the personal pot held, an occupational 100 and a
  // personal 50 (after scaling) both land there as 150.
  const double occupational = field(t, record, 23) * scale;
  const double personal = field(t, record, 24) * scale;
  (t.occupational ? m.occupational : t.personal ? m.personal : m.wealth) += occupational;
  (t.personal ? m.personal : t.occupational ? m.occupational : m.wealth) += personal;
  return m;
}

// Throws at the first record that cannot be followed, naming the record and the field. The length
// test comes before the field reads because those reads are unchecked.
void refuse_unfollowed_fields(const StartingRecordTerms& t) {
  const struct {
    int field;
    const char* what;
  } unfollowed[] = {{25, "a state second-tier pension value"},
                    {31, "savings"},
                    {32, "business wealth"},
                    {34, "an insurance balance"},
                    {35, "a defined-benefit accrual share"}};
  for (int k = 1; k <= static_cast<int>(t.records.size()); ++k) {
    if (t.records[static_cast<std::size_t>(k - 1)].size() < 37)
      throw std::runtime_error("starting record " + std::to_string(k) +
                               " has fewer than 37 fields");
    for (const auto& u : unfollowed)
      if (field(t, k, u.field) != 0.0)
        throw std::runtime_error("starting record " + std::to_string(k) + " holds " + u.what +
                                 " (field " + std::to_string(u.field) +
                                 "), which the year-0 line does not follow");
  }
}

// The nearest record of the same unit, the later one on a tie.
int partner_record(const StartingRecordTerms& t, int record) {
  const int count = static_cast<int>(t.records.size());
  const long long unit = whole(field(t, record, 2));
  // Looks outwards one step at a time and goes on while either side still has records, so a record
  // near one end of the list can find a partner far away on the other side.
  for (int k = 1; record - k >= 1 || record + k <= count; ++k) {
    int candidate = 0;
    // The later record is tested second and overwrites the earlier one, which is what settles a
    // tie: for record 5 with unit mates at 4 and 6, the result is 6.
    if (record - k >= 1 && whole(field(t, record - k, 2)) == unit) candidate = record - k;
    if (record + k <= count && whole(field(t, record + k, 2)) == unit) candidate = record + k;
    if (candidate != 0) return candidate;
  }
  throw std::runtime_error("starting record " + std::to_string(record) +
                           " is in a couple without a partner record");
}

// The row of each record's first copy (0: omitted), and the record of each
// starting row, as the omission and the waves of copies place them.
struct Placement {
  std::vector<int> row_of_record, record_of_row;  // 1-based, entry 0 unused
};

// Gives each kept record one row in record order, then appends further copies in waves. With 3, 0
// and 2 copies wanted and enough room, the rows hold records 1, 3, then 1, 3, then 1. The order
// must match the saved population, as the comparisons look rows up by it.
Placement place_records(const StartingRecordTerms& t) {
  const int count = static_cast<int>(t.records.size());
  Placement p;
  p.row_of_record.assign(static_cast<std::size_t>(count) + 1, 0);
  p.record_of_row.push_back(0);
  std::vector<long long> copies{0};
  for (int k = 1; k <= count; ++k) {
    // The weight is turned into a rounded number of copies: 1.4 gives one copy and 0.4 gives none,
    // which leaves the record without a row. The divisor must not be 0.
    const long long c = whole(field(t, k, 16) / t.weight_per_copy);
    if (c == 0) continue;
    p.row_of_record[static_cast<std::size_t>(k)] = static_cast<int>(p.record_of_row.size());
    p.record_of_row.push_back(k);
    copies.push_back(c);
  }
  std::size_t wave_begin = 1, wave_end = p.record_of_row.size();
  while (wave_begin < wave_end) {
    for (std::size_t v = wave_begin; v < wave_end; ++v) {
      if (copies[v] < 2) continue;
      // The population limit is applied to the extra copies alone; the first copies above are
      // placed without it. One is taken off the size for the unused entry 0.
      if (static_cast<int>(p.record_of_row.size()) - 1 >= t.population_size) {
        copies[v] = 1;
        continue;
      }
      p.record_of_row.push_back(p.record_of_row[v]);
      // The new row carries the copies still wanted, itself included, so a record with 3 copies
      // passes 2 and then 1 down its chain of rows.
      copies.push_back(copies[v] - 1);
    }
    // The next wave covers just the rows this one appended. A wave that appends nothing leaves
    // both ends equal and stops the loop.
    wave_begin = wave_end;
    wave_end = p.record_of_row.size();
  }
  return p;
}

std::string money_text(const Money& m) {
  char text[160];
  std::snprintf(text, sizeof text, "wealth %.2f, occupational %.2f, personal %.2f", m.wealth,
                m.occupational, m.personal);
  return text;
}

}  // namespace

StartingMoney starting_money(const SavedStreamPopulation& set, const StartingRecordTerms& t) {
  // Must come first: the field reads that follow rely on the record lengths checked here.
  refuse_unfollowed_fields(t);
  const int count = static_cast<int>(t.records.size());
  const Placement placed = place_records(t);
  StartingMoney line;
  // Keeps the text of the first fault met; later ones show in the counters alone.
  auto fault = [&line](const std::string& text) {
    if (line.first_fault.empty()) line.first_fault = text;
  };
  // A pot variable that is not saved counts as 0. The terms must therefore name the same pots as
  // the saved set, or a record's pension money appears as a difference.
  auto saved_money = [&set](int row) {
    Money m;
    m.wealth = set("w", row, 1);
    if (set.has("OPpenb")) m.occupational = set("OPpenb", row, 1);
    if (set.has("PPpenb")) m.personal = set("PPpenb", row, 1);
    return m;
  };
  // The records' own money, and the unit's money by the model's reading.
  std::vector<Money> own(static_cast<std::size_t>(count) + 1), unit(own.size());
  std::vector<bool> reference(own.size(), false), followed(own.size(), true);
  for (int k = 1; k <= count; ++k) {
    own[static_cast<std::size_t>(k)] = unit[static_cast<std::size_t>(k)] = money_of_record(t, k);
    // Without explicit adults, a record is the reference one when its fields 1 and 2 agree. With
    // explicit adults each record starts as its own reference, and the couple loops below correct
    // that.
    reference[static_cast<std::size_t>(k)] =
        !t.adults_explicit || whole(field(t, k, 1)) == whole(field(t, k, 2));
  }
  auto row_of = [&](int k) { return placed.row_of_record[static_cast<std::size_t>(k)]; };
  // Uses the saved first-year age of the record's first row; an omitted record has no row, so its
  // age comes from field 3.
  auto age_of = [&](int k) { return row_of(k) > 0 ? set("age", row_of(k), 1) : field(t, k, 3); };
  // The records' wealth within the bounds of their ages, and what the bounds
  // changed (above 0 a debt raised, below 0 wealth cut).
  std::vector<double> bounded(own.size(), 0.0);
  for (int k = 1; k <= count; ++k) {
    Money& m = unit[static_cast<std::size_t>(k)];
    const double before = m.wealth;
    const int age = static_cast<int>(whole(age_of(k)));
    // The upper bound is applied before the lower one, so the lower bound decides should the two
    // conflict. Wealth of -500 with a floor of -300 leaves a change of +200; wealth of 900 with a
    // bound of 700 leaves -200. Taking the change off again later gives the money before the
    // bounds.
    if (const auto bound = t.wealth_bound.find(age); bound != t.wealth_bound.end())
      m.wealth = std::min(m.wealth, bound->second);
    if (const auto floor = t.wealth_floor.find(age); floor != t.wealth_floor.end())
      m.wealth = std::max(m.wealth, floor->second);
    bounded[static_cast<std::size_t>(k)] = m.wealth - before;
  }
  // The sign picks the counter and the size is added, so both totals are amounts of 0 or more.
  auto add_bounded = [&line](double change) {
    (change > 0 ? line.debts_raised : line.wealth_cut) += std::fabs(change);
  };
  std::vector<bool> single(own.size());
  for (int k = 1; k <= count; ++k) single[static_cast<std::size_t>(k)] = !(field(t, k, 5) > 1.1);

  std::vector<std::pair<int, int>> couples;  // the first record and its partner
  std::vector<bool> split(own.size(), false);
  // Couples are listed in this branch alone; without explicit adults the list stays empty and both
  // loops over couples below do nothing.
  if (t.adults_explicit) {
    for (int r = 1; r <= count; ++r) {
      // Marking both records single at the split makes the loop pass over the partner when it is
      // reached, so the couple is split once, with the record that reached the age bound first in
      // the list as the first record.
      if (single[static_cast<std::size_t>(r)] || whole(age_of(r)) < t.couple_age_bound) continue;
      const int s = partner_record(t, r);
      Money& mr = unit[static_cast<std::size_t>(r)];
      Money& ms = unit[static_cast<std::size_t>(s)];
      // The partner's share is taken before the first record is reduced, and it replaces the
      // partner's own amounts. With wealth 1000 and 0.6 kept, the partner gets 400 and the first
      // record keeps 600.
      ms = {mr.wealth * (1.0 - t.wealth_kept), mr.occupational * (1.0 - t.occupational_kept),
            mr.personal * (1.0 - t.personal_kept)};
      mr = {mr.wealth - ms.wealth, mr.occupational - ms.occupational, mr.personal - ms.personal};
      // The change made by the bounds is divided in the same proportion as the wealth, so that
      // each half can be taken back to its money before the bounds: a change of 200 with 0.6 kept
      // becomes 80 and 120.
      bounded[static_cast<std::size_t>(s)] = bounded[static_cast<std::size_t>(r)] * (1.0 - t.wealth_kept);
      bounded[static_cast<std::size_t>(r)] -= bounded[static_cast<std::size_t>(s)];
      single[static_cast<std::size_t>(r)] = single[static_cast<std::size_t>(s)] = true;
      split[static_cast<std::size_t>(r)] = split[static_cast<std::size_t>(s)] = true;
      reference[static_cast<std::size_t>(r)] = reference[static_cast<std::size_t>(s)] = true;
      couples.push_back({r, s});
    }
    // Each remaining couple is visited from both of its records, but listed once, from the lower
    // one. The second visit matters: with equal `ret` and `humcap` each record names itself, and
    // the visit from the later record, coming last, stands.
    for (int r = 1; r <= count; ++r) {
      if (single[static_cast<std::size_t>(r)]) continue;
      const int s = partner_record(t, r);
      if (r < s) couples.push_back({r, s});
      if (row_of(r) == 0 || row_of(s) == 0) {
        // An omitted partner: its retirement and human capital are not saved.
        followed[static_cast<std::size_t>(r)] = followed[static_cast<std::size_t>(s)] = false;
        continue;
      }
      const double ret_r = set("ret", row_of(r), 1), ret_s = set("ret", row_of(s), 1);
      bool r_refers;
      if (whole(ret_r) == whole(ret_s))
        r_refers = !(set("humcap", row_of(s), 1) > set("humcap", row_of(r), 1));
      else
        r_refers = ret_r > 0.5;
      reference[static_cast<std::size_t>(r)] = r_refers;
      reference[static_cast<std::size_t>(s)] = !r_refers;
    }
  }
  for (const auto& [a, b] : couples) {
    ++line.couples;
    // The records are compared as read, before bounds and splits, since those steps would hide a
    // disagreement between the two.
    if (!differ(own[static_cast<std::size_t>(a)], own[static_cast<std::size_t>(b)])) continue;
    ++line.couples_whose_records_differ;
    // What the reading drops: at a split the partner's own amounts (the first
    // record's shares take their place), else the non-reference record's.
    const int dropped = split[static_cast<std::size_t>(a)]       ? b
                        : reference[static_cast<std::size_t>(a)] ? b
                                                                 : a;
    line.money_left_on_partner_records += own[static_cast<std::size_t>(dropped)].total();
    fault("starting records " + std::to_string(a) + " and " + std::to_string(b) +
          " of one couple differ: " + money_text(own[static_cast<std::size_t>(a)]) + " against " +
          money_text(own[static_cast<std::size_t>(b)]));
  }

  // Rows up to this number came from the records; higher rows have no record to be compared with.
  const int starting_rows = static_cast<int>(placed.record_of_row.size()) - 1;
  const std::map<long long, SavedUnit> units = saved_units(set, 1);
  auto unit_of_row = [&](int row) -> const SavedUnit& {
    return units.at(whole(set("ben_unit", row, 1)));
  };
  // A couple of the records that the first year holds as two singles was
  // parted when its family history was matched: the row whose history was
  // matched keeps the share of the couple's money that a parting leaves
  // (ExpectationOptions elements 16, 20 and 22) and the other takes the
  // rest. The copies of the two records are paired in row order.
  std::vector<std::vector<int>> rows_of_record(own.size());
  for (int row = 1; row <= starting_rows; ++row)
    rows_of_record[static_cast<std::size_t>(placed.record_of_row[static_cast<std::size_t>(row)])]
        .push_back(row);
  std::vector<bool> parted_row(static_cast<std::size_t>(starting_rows) + 1, false);
  for (const auto& [a, b] : couples) {
    // A couple split at the age bound already has separate amounts for its two records and is
    // compared in the loop over units. `followed` is set for both records together, so testing one
    // is enough.
    if (split[static_cast<std::size_t>(a)] || !followed[static_cast<std::size_t>(a)]) continue;
    const std::vector<int>& rows_a = rows_of_record[static_cast<std::size_t>(a)];
    const std::vector<int>& rows_b = rows_of_record[static_cast<std::size_t>(b)];
    for (std::size_t c = 0; c < std::min(rows_a.size(), rows_b.size()); ++c) {
      const int ra = rows_a[c], rb = rows_b[c];
      // A pair counts as parted when both rows are alone in their units; otherwise its rows stay
      // for the loop over units.
      if (unit_of_row(ra).adults.size() != 1 || unit_of_row(rb).adults.size() != 1) continue;
      // Marks the rows so that the loop over units does not count them a second time.
      parted_row[static_cast<std::size_t>(ra)] = parted_row[static_cast<std::size_t>(rb)] = true;
      line.units += 2;
      const int read = reference[static_cast<std::size_t>(a)] ? a : b;
      const Money expected = unit[static_cast<std::size_t>(read)];
      const Money held_a = saved_money(ra), held_b = saved_money(rb);
      const Money held{held_a.wealth + held_b.wealth, held_a.occupational + held_b.occupational,
                       held_a.personal + held_b.personal};
      const Money kept{expected.wealth * t.wealth_kept, expected.occupational * t.occupational_kept,
                       expected.personal * t.personal_kept};
      const Money taken{expected.wealth - kept.wealth, expected.occupational - kept.occupational,
                        expected.personal - kept.personal};
      line.records_money += expected.total() - bounded[static_cast<std::size_t>(read)];
      add_bounded(bounded[static_cast<std::size_t>(read)]);
      line.first_year_money += held.total();
      // The pair passes when its sum is right and the first row holds either the whole kept share
      // or the whole remainder; the other row then follows from the sum. With 1000 expected and
      // 0.6 kept, 600 and 400 pass in either order, while 500 and 500 fail.
      if (differ(expected, held) || (differ(held_a, kept) && differ(held_a, taken))) {
        ++line.units_unlike_their_records;
        fault("the rows " + std::to_string(ra) + " and " + std::to_string(rb) +
              " of a couple parted at the start (starting records " + std::to_string(a) + " and " +
              std::to_string(b) + ") hold " + money_text(held_a) + " and " + money_text(held_b) +
              ", the couple's records give " + money_text(expected));
      }
    }
  }
  for (const auto& [id, u] : units) {
    if (u.reference > starting_rows) continue;  // not from the records
    if (parted_row[static_cast<std::size_t>(u.reference)]) continue;
    const int k = placed.record_of_row[static_cast<std::size_t>(u.reference)];
    if (!followed[static_cast<std::size_t>(k)]) continue;
    ++line.units;
    const std::string where = "the first year's unit of row " + std::to_string(u.reference) +
                              " (starting record " + std::to_string(k) + ")";
    if (!reference[static_cast<std::size_t>(k)]) {
      ++line.units_with_another_reference;
      fault(where + " has a reference adult the records do not name");
    }
    // The comparison uses the record behind the saved reference row, even when the records name
    // the other adult; that case has been counted separately just above.
    const Money expected = unit[static_cast<std::size_t>(k)];
    const Money held = saved_money(u.reference);
    line.records_money += expected.total() - bounded[static_cast<std::size_t>(k)];
    add_bounded(bounded[static_cast<std::size_t>(k)]);
    line.first_year_money += held.total();
    if (differ(expected, held)) {
      ++line.units_unlike_their_records;
      fault(where + " holds " + money_text(held) + ", its records give " + money_text(expected));
    }
    for (int r : u.adults) {
      if (r == u.reference) continue;
      // saved_money covers `w`, `OPpenb` and `PPpenb`; the loop adds the saved ones of three
      // further variables, so a row fails on a difference in one of these as well.
      bool repeats = !differ(saved_money(r), held);
      for (const char* name : {"OPpen", "PPpen", "w2"})
        if (set.has(name) && std::fabs(set(name, r, 1) - set(name, u.reference, 1)) > kPenny)
          repeats = false;
      if (repeats) continue;
      ++line.partner_rows_unlike_their_unit;
      fault(where + ": the partner's row " + std::to_string(r) + " holds " +
            money_text(saved_money(r)) + ", not the unit's " + money_text(held));
    }
  }
  return line;
}

std::string starting_money_text(const StartingMoney& line) {
  // snprintf cuts a text too long for the buffer, and as the first fault is printed last, it is
  // the part that gets shortened.
  char text[768];
  std::snprintf(text, sizeof text,
                "year 0: %d units from the records (%d couples); the records give %.2f, the "
                "bounds of wealth raise debts by %.2f and cut wealth by %.2f, the "
                "first year holds %.2f; %d couples whose records differ (%.2f on records the "
                "model does not read), %d units unlike their records, %d partner rows unlike "
                "their unit, %d units with another reference adult%s%s",
                line.units, line.couples, line.records_money, line.debts_raised, line.wealth_cut,
                line.first_year_money,
                line.couples_whose_records_differ, line.money_left_on_partner_records,
                line.units_unlike_their_records, line.partner_rows_unlike_their_unit,
                line.units_with_another_reference,
                line.first_fault.empty() ? "" : "; first: ", line.first_fault.c_str());
  return text;
}
