// The wealth ledger and the checks beside it on small saved sets written
// here: a unit taking its workplace pension has the lump sum after its tax,
// less the wealth it turns into an annuity, in its resources, at its receipt
// age and at a marriage to an adult in receipt whose unit the couple
// becomes; net income is its saved parts; a pot grows at the job's return
// plus its contributions; an emigrant at a break-up takes its share by the
// parting rule; a savings balance goes whole to a survivor and splits by
// the kept share at a separation; an immigrant copies its donor before the donor's
// inheritance; the first year holds what the starting records give, read
// as the model reads a couple.

#include "testing/wealth_ledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/starting_money.h"
#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

using Values = std::map<std::string, std::vector<double>>;

// `rows` rows over 2015 to 2015 + years - 1, in the stream form (columns of
// rows; a variable of seven slices holds each slice's years in turn).
void write_set(const fs::path& dir, int rows, int years, const Values& values) {
  std::ofstream(dir / "popn_reference.dat")
      << "1 " << rows << " 2015 " << 2014 + years << " 2015 " << 2014 + years << "\n";
  for (const auto& [name, v] : values) {
    std::ofstream out(dir / (name + ".uft"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.data()),
              static_cast<std::streamsize>(v.size() * sizeof(double)));
  }
}

PensionTakeUpTerms terms() {
  PensionTakeUpTerms t;
  t.occupational = true;
  t.occupational_lump_share = 0.25;
  t.lump_sum_tax_rate = 0.2;
  t.wealth_annuity_share = 0.1;
  t.pot_unit_price = 2.0;
  return t;
}

struct Case {
  const char* name;
  double partner_receipt_age;  // row 3's, aged 70 and 71
  int taking_pensions;
};

TEST(WealthLedger, PensionTakeUpReachesTheResourcesOfTheUnitsThatTakeIt) {
  // Row 1, single, takes its pension at 66: a lump sum of 52 x 10 x 0.25 x 2
  // x (1 - 0.2) = 208 and an annuity bought with 0.1 of its 1000, its
  // resources 1000 + 52 x 20 + 208 - 100 = 2148. Row 2, single at 40 with a
  // pot of 5 (a lump sum of 104, no wealth to annuitise beyond 50), marries
  // row 3, 70, whose unit the couple becomes: row 2 takes its pension with
  // the marriage when row 3 is in receipt.
  for (const Case& c : {Case{"partner in receipt", 65, 2}, Case{"partner not yet", 80, 1}}) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    const double row2 = 500.0 + (c.taking_pensions == 2 ? 104.0 - 50.0 : 0.0);
    write_set(root.path(), 3, 2,
              {{"age", {66, 40, 70, 67, 41, 71}},
               {"ben_unit", {1, 2, 3, 1, 3, 3}},
               {"psnno", {1, 2, 3}},
               {"prec", {66, 999, c.partner_receipt_age}},
               {"w", {1000, 500, 2000, 2148, row2 + 2000, row2 + 2000}},
               {"net", {100, 50, 100, 100, 150, 150}},
               {"hsguret", {0, 0, 0, 0, 0, 0}},
               {"cons", {80, 50, 100, 80, 150, 150}},
               {"comexcc", {0, 0, 0, 0, 0, 0}},
               {"comexhl", {0, 0, 0, 0, 0, 0}},
               {"comexhs", {0, 0, 0, 0, 0, 0}},
               {"comexot", {0, 0, 0, 0, 0, 0}},
               {"inherit_age", {999, 999, 999}},
               {"inherit_val", {0, 0, 0}},
               {"peninc", {0, 0, 30, 40, 30, 30}},
               {"OPpen", {10, 5, 3, 4, 3, 3}}});
    const SavedStreamPopulation set(root.path(), ledger_variables());
    const std::vector<LedgerYear> ledger = wealth_ledger(set, {terms(), 1.0});
    ASSERT_EQ(ledger.size(), 2u);
    const LedgerYear& e = ledger[0];
    SCOPED_TRACE(ledger_table(ledger));
    EXPECT_EQ(e.units_taking_pensions, c.taking_pensions);
    EXPECT_NEAR(e.lump_sums, c.taking_pensions == 2 ? 312.0 : 208.0, 1e-9);
    EXPECT_NEAR(e.annuity_purchases, c.taking_pensions == 2 ? -150.0 : -100.0, 1e-9);
    EXPECT_NEAR(e.closing - e.opening - e.named_flows(), 0.0, 1e-9);
    EXPECT_EQ(e.count[static_cast<int>(Movement::kCarried)], 1);
    EXPECT_EQ(e.count[static_cast<int>(Movement::kMarriage)], 1);
    for (int k = 0; k < static_cast<int>(Movement::kCount); ++k)
      EXPECT_EQ(e.conserved[k], e.count[k]) << movement_name(static_cast<Movement>(k));
    EXPECT_EQ(e.beyond_resources, 0.0);
  }
}

// Seven slices of two rows over two years from one amount a row and year,
// the slice k holding amount x k / 28 (so the seven add up to the amount).
std::vector<double> slices_of(const std::vector<double>& amounts) {
  std::vector<double> v;
  for (int k = 1; k <= 7; ++k)
    for (double x : amounts) v.push_back(x * k / 28.0);
  return v;
}

// Two single units over 2015 and 2016 with net income from its parts: row
// 1, aged 66 at 66 in 2015, takes its workplace pension that year (a lump
// sum of 10 x 0.25 x 2 pot units' money, taxed at 0.2: 1 a week in taxagg).
Values net_income_set(double extra_net, double benagg_extra) {
  const std::vector<double> labinc{0, 300, 0, 310}, peninc{0, 0, 30, 0}, hsgrret{5, 0, 5, 0},
      ninvinc{2, 1, 2, 1}, ben{150, 20, 160, 20}, tax{40, 60, 45, 62}, nic{0, 25, 0, 26},
      ppc{0, 15, 0, 15};
  std::vector<double> net(4), taxagg(4), benagg(4);
  for (int k = 0; k < 4; ++k) {
    net[k] = labinc[k] + peninc[k] + hsgrret[k] + ninvinc[k] + ben[k] - tax[k] - nic[k] -
             ppc[k] + extra_net;
    benagg[k] = ben[k] + benagg_extra;
    taxagg[k] = tax[k] + (k == 0 ? 1.0 : 0.0);
  }
  return {{"age", {66, 30, 67, 31}},   {"ben_unit", {1, 2, 1, 2}}, {"psnno", {1, 2}},
          {"prec", {66, 66}},          {"OPpen", {10, 0, 3, 0}},   {"peninc", peninc},
          {"labinc", labinc},          {"hsgrret", hsgrret},       {"ninvinc", ninvinc},
          {"ben", slices_of(ben)},     {"benagg", benagg},         {"tax", slices_of(tax)},
          {"taxagg", taxagg},          {"nic", nic},               {"ppc", ppc},
          {"net", net},                {"w", {1000, 500, 900, 600}}};
}

TEST(WealthLedger, NetIncomeIsItsSavedPartsInEveryUnitYear) {
  const struct {
    const char* name;
    double extra_net, benagg_extra;
    int failing;
    double largest;
  } cases[] = {
      {"the parts add up", 0, 0, 0, 0},
      {"20 a week from nowhere", 20, 0, 4, 20},
      {"a benefit in benagg that no component holds", 0, 3, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    write_set(root.path(), 2, 2, net_income_set(c.extra_net, c.benagg_extra));
    const SavedStreamPopulation set(root.path(), ledger_variables());
    const CheckTally tally = net_income_from_parts(set, terms());
    EXPECT_EQ(tally.checked, 4);
    EXPECT_EQ(tally.failing, c.failing) << tally.first;
    EXPECT_NEAR(tally.largest, c.largest, 1e-9);
  }
}

TEST(WealthLedger, APotGrowsAtTheJobsReturnPlusItsContributions) {
  // Row 1, 40, with a pot of 100 pot units and 52 x 3 of contributions: 105
  // next year at 2 %. Row 2 is in payment (peninc above 0): not a pot.
  // Row 3, single in 2015, marries row 4 for 2016: its pot is not followed.
  // A bound of the next age at 2 x 104 pot units, halved for the single
  // adult, holds the occupational pot at 104.
  const struct {
    const char* name;
    double next_pot;
    double personal_next;
    double grid_bound;  // 0: none
    int failing;
    double largest;  // money: 52 x the pot price 2 x the pot units
  } cases[] = {
      {"grown at the job's return", 105, 51, 0, 0, 0},
      {"grown at a wrong rate", 103, 51, 0, 1, 208},
      {"a personal pot grown at the occupational pot's return", 105, 52, 0, 1, 104},
      {"held at its bound", 104, 51, 208, 0, 0},
      {"grown beyond its bound", 105, 51, 208, 1, 104},
  };
  PotTerms pots;
  pots.occupational = pots.personal = true;
  pots.occupational_return = 0.02;
  pots.personal_return = 0.0;
  pots.pot_unit_price = 2.0;
  pots.bound_per_adult = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pots.occupational_bound.clear();
    if (c.grid_bound > 0) pots.occupational_bound[40] = c.grid_bound;
    TempRoot root;
    write_set(root.path(), 4, 2,
              {{"age", {40, 70, 30, 31, 41, 71, 31, 32}},
               {"ben_unit", {1, 2, 3, 4, 1, 2, 4, 4}},
               {"psnno", {1, 2, 3, 4}},
               {"peninc", {0, 20, 0, 0, 0, 20, 0, 0}},
               {"OPpen", {100, 20, 10, 0, c.next_pot, 20, 99, 99}},
               {"OPcont", {156, 0, 52, 0, 0, 0, 0, 0}},
               {"PPpen", {50, 0, 0, 0, c.personal_next, 0, 0, 0}},
               {"PPcont", {52, 0, 0, 0, 0, 0, 0, 0}}});
    const SavedStreamPopulation set(root.path(), ledger_variables());
    const CheckTally tally = pot_ledger(set, pots);
    EXPECT_EQ(tally.checked, 2);  // row 1's two pots
    EXPECT_EQ(tally.failing, c.failing) << tally.first;
    EXPECT_NEAR(tally.largest, c.largest, 1e-6);
  }
}

TEST(WealthLedger, AnEmigrantAtABreakUpTakesItsShareByTheRule) {
  // Rows 1 (reference) and 2 are a couple in 2015 with resources 1000 +
  // 52 x (100 - 80) = 2040 at the end of it; one of them emigrates at its
  // next age. A parting leaves the reference adult 0.3 of the wealth and
  // the partner the rest: an emigrant partner takes 1428 abroad, an
  // emigrant reference adult 612.
  const struct {
    const char* name;
    bool reference_emigrates;
    double stayer_wealth;
    bool conserved;
    double emigrants;
  } cases[] = {
      {"the partner emigrates with its share", false, 612, true, -1428},
      {"the reference adult emigrates with its share", true, 1428, true, -612},
      {"the emigrant's share lost on the way", false, 112, false, -1428},
      {"the emigrant leaves its share behind", false, 2040, false, -1428},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    const double ages_next[2] = {c.reference_emigrates ? 0.0 : 51.0,
                                 c.reference_emigrates ? 49.0 : 0.0};
    const double stayer_unit = c.reference_emigrates ? 2 : 1;
    write_set(root.path(), 2, 2,
              {{"age", {50, 48, ages_next[0], ages_next[1]}},
               {"ben_unit", {1, 1, stayer_unit, stayer_unit}},
               {"psnno", {1, 2}},
               {"death_age", {999, 999}},
               {"emig_age",
                {c.reference_emigrates ? 51.0 : 999.0, c.reference_emigrates ? 999.0 : 49.0}},
               {"w", {1000, 1000, c.stayer_wealth, c.stayer_wealth}},
               {"net", {100, 100, 100, 100}},
               {"cons", {80, 80, 80, 80}},
               {"hsguret", std::vector<double>(4, 0)},
               {"comexcc", std::vector<double>(4, 0)},
               {"comexhl", std::vector<double>(4, 0)},
               {"comexhs", std::vector<double>(4, 0)},
               {"comexot", std::vector<double>(4, 0)},
               {"inherit_age", std::vector<double>(10, 999)},
               {"inherit_val", std::vector<double>(10, 0)}});
    const SavedStreamPopulation set(root.path(), ledger_variables());
    const std::vector<LedgerYear> ledger = wealth_ledger(set, {PensionTakeUpTerms{}, 0.3});
    ASSERT_EQ(ledger.size(), 2u);
    const LedgerYear& e = ledger[0];
    SCOPED_TRACE(ledger_table(ledger));
    const int k = static_cast<int>(Movement::kBreakUp);
    EXPECT_EQ(e.count[k], 1);
    EXPECT_EQ(e.emigrant_break_ups, 1);
    EXPECT_EQ(e.conserved[k], c.conserved ? 1 : 0);
    EXPECT_NEAR(e.emigrants, c.emigrants, 1e-9);
  }
}

TEST(WealthLedger, ASavingsBalanceGoesWholeToASurvivorAndSplitsByTheKeptShare) {
  // Rows 1 (reference, 50) and 2 (48) separate for 2016 with a balance of
  // 1000 and a saving of 10 a week: 1000 x 1.03 + 520 = 1550 next year, of
  // which the reference adult keeps 0.4 (620) and the partner takes 930.
  // Row 4 (58) dies in 2015; its partner row 3 (reference, 60) survives with
  // the couple's 2000 x 1.03 - 52 x 5 = 1800 whole. Free wealth 1000 of
  // unit 1 leaves row 1 0.3 of it (300).
  const struct {
    const char* name;
    bool held;  // the saved set holds isa
    double reference_kept, partner_taken, survivor;
    int separations_failing, survivors_failing;
    double largest;
    const char* first;  // the first failing item names its row and year
  } cases[] = {
      {"split by the kept share, whole to the survivor", true, 620, 930, 1800, 0, 0, 0, ""},
      {"the reference adult keeps the whole balance", true, 1550, 0, 1800, 2, 0, 930,
       "row 1 (psnno 1) in 2016: separated reference adult's isa 1550"},
      {"the survivor's balance not grown", true, 620, 930, 1740, 0, 1, 60,
       "row 3 (psnno 3) in 2016: survivor's isa 1740"},
      {"no savings account saved", false, 0, 0, 0, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    Values values = {{"age", {50, 48, 60, 58, 51, 49, 61, 0}},
                     {"ben_unit", {1, 1, 3, 3, 1, 2, 3, 3}},
                     {"psnno", {1, 2, 3, 4}},
                     {"death_age", {999, 999, 999, 58}},
                     {"prec", {999, 999, 999, 999}},
                     {"w", {1000, 1000, 0, 0, 300, 700, 0, 0}},
                     {"inherit_age", {999, 999, 999, 999}},
                     {"inherit_val", {0, 0, 0, 0}}};
    for (const char* zero : {"net", "cons", "hsguret", "comexcc", "comexhl", "comexhs", "comexot"})
      values[zero] = std::vector<double>(8, 0);
    if (c.held) {
      values["isa"] = {1000, 1000, 2000, 2000, c.reference_kept, c.partner_taken, c.survivor, 0};
      values["isa_cont"] = {10, 10, -5, -5, 0, 0, 0, 0};
    }
    write_set(root.path(), 4, 2, values);
    const SavedStreamPopulation set(root.path(), ledger_variables());
    PartingTerms t;
    t.wealth_kept = 0.3;
    t.survivor_share = 0.5;  // the pension items' share: not the balance's
    t.isa_growth = 1.03;
    t.isa_kept = 0.4;
    const PartingTally tally = parting_ledger(set, t);
    // Free wealth, and the two balances where they are saved.
    EXPECT_EQ(tally.separations.checked, c.held ? 3 : 1);
    EXPECT_EQ(tally.survivors.checked, c.held ? 1 : 0);
    EXPECT_EQ(tally.with_isa, c.held ? 2 : 0);
    EXPECT_EQ(tally.separations.failing, c.separations_failing) << tally.separations.first;
    EXPECT_EQ(tally.survivors.failing, c.survivors_failing) << tally.survivors.first;
    EXPECT_NEAR(std::max(tally.separations.largest, tally.survivors.largest), c.largest, 1e-6);
    const std::string first = tally.separations.first + tally.survivors.first;
    EXPECT_EQ(first.rfind(c.first, 0), 0u) << first;
  }
}

TEST(WealthLedger, AnImmigrantCopiesItsDonorBeforeTheDonorsInheritance) {
  // Row 1, single, ends 2015 with 1000 + 52 x 20 = 2040 and inherits 500 at
  // 41 in 2016. Row 2 immigrates in 2016 as its copy, made before the
  // donor's step adds the inheritance: 2040, not 2540.
  for (const double immigrant_wealth : {2040.0, 2540.0}) {
    SCOPED_TRACE(immigrant_wealth);
    TempRoot root;
    write_set(root.path(), 2, 2,
              {{"age", {40, 0, 41, 41}},
               {"ben_unit", {1, 0, 1, 2}},
               {"psnno", {1, 2}},
               {"death_age", {999, 999}},
               {"emig_age", {999, 999}},
               {"immig_age", {-1, 41}},
               {"donor", {-1, 1}},
               {"w", {1000, 0, 2540, immigrant_wealth}},
               {"w2", {1000, 0, 2540, immigrant_wealth}},
               {"net", {100, 0, 100, 100}},
               {"cons", {80, 0, 80, 80}},
               {"hsguret", std::vector<double>(4, 0)},
               {"comexcc", std::vector<double>(4, 0)},
               {"comexhl", std::vector<double>(4, 0)},
               {"comexhs", std::vector<double>(4, 0)},
               {"comexot", std::vector<double>(4, 0)},
               {"inherit_age", {41, 999, 999, 999, 999, 999, 999, 999, 999, 999}},
               {"inherit_val", {500, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
    const SavedStreamPopulation set(root.path(), ledger_variables());
    const std::vector<LedgerYear> ledger = wealth_ledger(set, {PensionTakeUpTerms{}, 1.0});
    ASSERT_EQ(ledger.size(), 2u);
    const LedgerYear& e = ledger[0];
    SCOPED_TRACE(ledger_table(ledger));
    EXPECT_EQ(e.immigrants, 1);
    EXPECT_EQ(e.immigrants_unlike_their_donor, immigrant_wealth == 2040.0 ? 0 : 1);
    EXPECT_NEAR(e.inheritances, 500.0, 1e-9);
    EXPECT_EQ(e.conserved[static_cast<int>(Movement::kCarried)], 1);
  }
}

// A starting record: person, unit, age, adults, wealth (field 9), pension
// value (field 23) and weight (field 16).
std::vector<double> record(double person, double unit, double age, double adults, double wealth,
                           double pension, double weight = 1000) {
  std::vector<double> r(80, 0.0);
  r[0] = person;
  r[1] = unit;
  r[2] = age;
  r[4] = adults;
  r[8] = wealth;
  r[22] = pension;
  r[15] = weight;
  return r;
}

// One saved row of the first year: its unit, age, wealth, pension value,
// retirement and human capital.
struct FirstYearRow {
  double unit, age, wealth, pension, ret, humcap;
};

StartingMoney starting_money_of(const StartingRecordTerms& terms,
                                const std::vector<FirstYearRow>& rows) {
  TempRoot root;
  Values v;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const FirstYearRow& r = rows[k];
    v["psnno"].push_back(static_cast<double>(k + 1));
    v["ben_unit"].push_back(r.unit);
    v["age"].push_back(r.age);
    v["w"].push_back(r.wealth);
    v["OPpenb"].push_back(r.pension);
    v["OPpen"].push_back(r.pension / 52.0 / 2.0);
    v["w2"].push_back(r.wealth + r.pension);
    v["ret"].push_back(r.ret);
    v["humcap"].push_back(r.humcap);
  }
  write_set(root.path(), static_cast<int>(rows.size()), 1, v);
  const SavedStreamPopulation set(root.path(), ledger_variables());
  return starting_money(set, terms);
}

StartingRecordTerms starting_terms(std::vector<std::vector<double>> records) {
  StartingRecordTerms t;
  t.records = std::move(records);
  t.weight_per_copy = 1000;
  t.population_size = 10;
  t.adults_explicit = true;
  t.couple_age_bound = 101;
  t.occupational = true;
  t.wealth_kept = t.occupational_kept = 0.25;
  return t;
}

TEST(StartingMoney, TheFirstYearHoldsWhatTheRecordsGiveReadAsTheModelReadsACouple) {
  // A single (record 1) and a couple (records 2 and 3, aged 50 and 48).
  // Each record of the couple carrying the unit's 4000 of wealth and 6000
  // of pension value, and the partner's row repeating them, holds; the
  // partner record holding its own money (which the reading drops), or the
  // partner's row showing its own record, does not.
  const std::vector<double> single = record(1, 1, 40, 1, 1000, 500);
  const FirstYearRow single_row{1, 40, 1000, 500, 0, 300};
  const struct {
    const char* name;
    std::vector<double> reference_record, partner_record;
    FirstYearRow reference_row, partner_row;
    int differing_couples, unlike_records, unlike_partner_rows;
    double left_on_partner_records;
  } cases[] = {
      {"each record carries the unit's money", record(2, 2, 50, 2, 4000, 6000),
       record(3, 2, 48, 2, 4000, 6000), {2, 50, 4000, 6000, 0, 500}, {2, 48, 4000, 6000, 0, 400},
       0, 0, 0, 0},
      {"the partner record holds its own money", record(2, 2, 50, 2, 3000, 2000),
       record(3, 2, 48, 2, 1000, 4000), {2, 50, 3000, 2000, 0, 500}, {2, 48, 1000, 4000, 0, 400},
       1, 0, 1, 5000},
      {"the partner's row does not repeat its unit's", record(2, 2, 50, 2, 4000, 6000),
       record(3, 2, 48, 2, 4000, 6000), {2, 50, 4000, 6000, 0, 500}, {2, 48, 4000, 0, 0, 400},
       0, 0, 1, 0},
      {"the unit holds its partner's record", record(2, 2, 50, 2, 3000, 2000),
       record(3, 2, 48, 2, 1000, 4000), {2, 50, 1000, 4000, 0, 500}, {2, 48, 1000, 4000, 0, 400},
       1, 1, 0, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StartingMoney line =
        starting_money_of(starting_terms({single, c.reference_record, c.partner_record}),
                          {single_row, c.reference_row, c.partner_row});
    SCOPED_TRACE(starting_money_text(line));
    EXPECT_EQ(line.units, 2);
    EXPECT_EQ(line.couples, 1);
    EXPECT_EQ(line.couples_whose_records_differ, c.differing_couples);
    EXPECT_EQ(line.units_unlike_their_records, c.unlike_records);
    EXPECT_EQ(line.partner_rows_unlike_their_unit, c.unlike_partner_rows);
    EXPECT_EQ(line.units_with_another_reference, 0);
    EXPECT_NEAR(line.money_left_on_partner_records, c.left_on_partner_records, 1e-9);
    EXPECT_EQ(line.holds(), c.differing_couples + c.unlike_records + c.unlike_partner_rows == 0);
  }
}

TEST(StartingMoney, TheReferenceAdultSplitsAndCopiesAreTheModelsReading) {
  // The couple's records carry the unit's 4000 and 6000. The reference
  // adult: with equal retirement the higher human capital, else the retired
  // adult; at the couple age bound the first record keeps 0.25 and the
  // partner takes 0.75 as two singles; parted at the start, one row keeps
  // 0.25 of the couple's money and the other the rest; a record of weight
  // 2000 is two rows alike.
  const std::vector<double> first = record(1, 1, 50, 2, 4000, 6000, 2000);
  const std::vector<double> second = record(2, 1, 48, 2, 4000, 6000, 2000);
  const struct {
    const char* name;
    int couple_age_bound;
    std::vector<FirstYearRow> rows;
    int another_reference, unlike_records;
  } cases[] = {
      {"the higher human capital refers", 101,
       {{2, 50, 4000, 6000, 0, 400}, {2, 48, 4000, 6000, 0, 500},
        {4, 50, 4000, 6000, 0, 400}, {4, 48, 4000, 6000, 0, 500}}, 0, 0},
      {"the lower human capital does not", 101,
       {{1, 50, 4000, 6000, 0, 400}, {1, 48, 4000, 6000, 0, 500},
        {3, 50, 4000, 6000, 0, 400}, {3, 48, 4000, 6000, 0, 500}}, 2, 0},
      {"the retired adult refers", 101,
       {{1, 50, 4000, 6000, 1, 400}, {1, 48, 4000, 6000, 0, 500},
        {3, 50, 4000, 6000, 1, 400}, {3, 48, 4000, 6000, 0, 500}}, 0, 0},
      {"split at the age bound", 49,
       {{1, 50, 1000, 1500, 0, 400}, {2, 48, 3000, 4500, 0, 500},
        {3, 50, 1000, 1500, 0, 400}, {4, 48, 3000, 4500, 0, 500}}, 0, 0},
      {"split at the age bound, the shares the wrong way", 49,
       {{1, 50, 3000, 4500, 0, 400}, {2, 48, 1000, 1500, 0, 500},
        {3, 50, 1000, 1500, 0, 400}, {4, 48, 3000, 4500, 0, 500}}, 0, 2},
      {"parted at the start", 101,
       {{1, 50, 3000, 4500, 0, 400}, {2, 48, 1000, 1500, 0, 500},
        {3, 50, 1000, 1500, 0, 400}, {4, 48, 3000, 4500, 0, 500}}, 0, 0},
      {"parted at the start, money lost", 101,
       {{1, 50, 3000, 4500, 0, 400}, {2, 48, 0, 1500, 0, 500},
        {3, 50, 1000, 1500, 0, 400}, {4, 48, 3000, 4500, 0, 500}}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartingRecordTerms terms = starting_terms({first, second});
    terms.couple_age_bound = c.couple_age_bound;
    const StartingMoney line = starting_money_of(terms, c.rows);
    SCOPED_TRACE(starting_money_text(line));
    EXPECT_EQ(line.couples_whose_records_differ, 0);
    EXPECT_EQ(line.units_with_another_reference, c.another_reference);
    EXPECT_EQ(line.units_unlike_their_records, c.unlike_records);
    EXPECT_EQ(line.partner_rows_unlike_their_unit, 0);
  }
}

// The bounds of wealth at the records' ages: a single's debt of 5000 raised
// to the floor of 0 at age 40, and a couple's 900,000 (on both records) cut
// to 600,000 at ages 48 and 50. The line
// gives the records' money before the bounds and states what they changed;
// the first year holds the bounded money. A split couple shares its change.
TEST(StartingMoney, TheLineStatesTheMoneyTheBoundsOfWealthChanged) {
  const struct {
    const char* name;
    int couple_age_bound;
    std::vector<FirstYearRow> rows;
    double records_money, cut, first_year;
  } cases[] = {
      {"a couple", 101, {{1, 40, 0, 0, 0, 300}, {3, 50, 600000, 0, 0, 400}, {3, 48, 600000, 0, 0, 500}},
       -5000 + 900000, 300000, 600000},
      {"a couple split at the age bound", 49,
       {{1, 40, 0, 0, 0, 300}, {2, 50, 150000, 0, 0, 400}, {3, 48, 450000, 0, 0, 500}},
       -5000 + 900000, 300000, 600000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartingRecordTerms terms = starting_terms(
        {record(1, 1, 40, 1, -5000, 0), record(2, 2, 50, 2, 900000, 0), record(3, 2, 48, 2, 900000, 0)});
    terms.couple_age_bound = c.couple_age_bound;
    terms.wealth_floor = {{40, 0.0}, {48, 0.0}, {50, 0.0}};
    terms.wealth_bound = {{40, 1e9}, {48, 600000.0}, {50, 600000.0}};
    const StartingMoney line = starting_money_of(terms, c.rows);
    SCOPED_TRACE(starting_money_text(line));
    EXPECT_TRUE(line.holds());
    EXPECT_NEAR(line.records_money, c.records_money, 1e-6);
    EXPECT_NEAR(line.debts_raised, 5000, 1e-6);
    EXPECT_NEAR(line.wealth_cut, c.cut, 1e-6);
    EXPECT_NEAR(line.first_year_money, c.first_year, 1e-6);
    EXPECT_NEAR(line.first_year_money, line.records_money + line.debts_raised - line.wealth_cut, 1e-6);
    EXPECT_NE(starting_money_text(line).find("raise debts by 5000.00 and cut wealth by 300000.00"),
              std::string::npos);
  }
}

}  // namespace

namespace {

// Three rows over 2015 and 2016: row 1 (single, 80) dies in 2015 leaving
// resources of 2000 + 52 x 10 = 2520; row 2 (reference, 50) and row 3 (its
// partner, 48) are a couple in both years, and row 3, the partner, is the
// heir: its inheritance falls due at 49 and is received on row 2, the
// unit's reference row. `shares` lists the inheritances written to row 3.
Values estate_set(const std::vector<double>& shares) {
  std::vector<double> age{999, 999, 999, 999, 999}, val{0, 0, 0, 0, 0};
  double received = 0.0;
  for (std::size_t k = 0; k < shares.size(); ++k) {
    age[k] = 49;
    val[k] = shares[k];
    received += shares[k];
  }
  // Five slots of three rows: slot k of row r at (k - 1) x 3 + r - 1.
  std::vector<double> inherit_age(15, 999), inherit_val(15, 0);
  for (int k = 0; k < 5; ++k) {
    inherit_age[static_cast<std::size_t>(k * 3 + 2)] = age[static_cast<std::size_t>(k)];
    inherit_val[static_cast<std::size_t>(k * 3 + 2)] = val[static_cast<std::size_t>(k)];
  }
  const double couple_next = 3000 + 52 * 20 + received;
  return {{"age", {80, 50, 48, 0, 51, 49}},
          {"ben_unit", {1, 2, 2, 0, 2, 2}},
          {"psnno", {1, 2, 3}},
          {"death_age", {80, 90, 90}},
          {"emig_age", {999, 999, 999}},
          {"w", {2000, 3000, 3000, 0, couple_next, couple_next}},
          {"net", {30, 40, 40, 0, 40, 40}},
          {"hsguret", {0, 0, 0, 0, 0, 0}},
          {"cons", {20, 20, 20, 0, 20, 20}},
          {"comexcc", {0, 0, 0, 0, 0, 0}},
          {"comexhl", {0, 0, 0, 0, 0, 0}},
          {"comexhs", {0, 0, 0, 0, 0, 0}},
          {"comexot", {0, 0, 0, 0, 0, 0}},
          {"inherit_age", inherit_age},
          {"inherit_val", inherit_val}};
}

TEST(WealthLedger, AnEstateIsSharedOutOnceAndAPartnersInheritanceReachesItsUnit) {
  const struct {
    const char* name;
    std::vector<double> shares;
    double inherited, without_an_heir, beyond;
    bool conserved;
  } cases[] = {
      {"the partner inherits the estate", {2520}, 2520, 0, 0, true},
      // An heir's share given twice: the second is an inheritance of no estate.
      {"the share given twice", {2520, 2520}, 5040, 0, 2520, true},
      // No inheritance: the estate left without an heir, booked as such.
      {"no heir", {}, 0, 2520, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    write_set(root.path(), 3, 2, estate_set(c.shares));
    const SavedStreamPopulation set(root.path(), ledger_variables());
    LedgerTerms t{terms(), 1.0};
    t.bequests = true;
    const std::vector<LedgerYear> ledger = wealth_ledger(set, t);
    const LedgerYear& e = ledger[0];
    SCOPED_TRACE(ledger_table(ledger));
    EXPECT_NEAR(e.estates, -2520, 1e-9);
    EXPECT_EQ(e.estates_bequeathed, 1);
    EXPECT_NEAR(e.inheritances, c.inherited, 1e-9);
    // All of it fell due on the partner's row.
    EXPECT_NEAR(e.inheritances_of_partners, c.inherited, 1e-9);
    EXPECT_NEAR(e.estates_without_an_heir, -c.without_an_heir, 1e-9);
    EXPECT_NEAR(e.inheritances_without_an_estate, c.beyond, 1e-9);
    EXPECT_EQ(e.inheritances_without_an_estate_count, c.beyond > 0 ? 1 : 0);
    EXPECT_EQ(e.conserved[static_cast<int>(Movement::kCarried)], 1);
    EXPECT_NEAR(e.closing - e.opening - e.named_flows(), 0.0, 1e-9);
  }
}

}  // namespace
