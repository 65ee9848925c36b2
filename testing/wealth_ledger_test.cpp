// The wealth ledger on small saved sets written here: a unit taking its
// workplace pension has the lump sum after its tax, less the wealth it turns
// into an annuity, in its resources, at its receipt age and at a marriage to
// an adult in receipt whose unit the couple becomes.

#include "testing/wealth_ledger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/temp_root.h"

namespace {

namespace fs = std::filesystem;

// Three rows over 2015 and 2016, in the stream form (columns of rows).
void write_set(const fs::path& dir, const std::map<std::string, std::vector<double>>& values) {
  std::ofstream(dir / "popn_reference.dat") << "1 3 2015 2016 2015 2016\n";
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
    write_set(root.path(),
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

}  // namespace
