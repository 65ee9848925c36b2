#include "events/period_records.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

// Copies column `from` of the row into column `to` for every element of the
// further dimensions.
template <typename A>
void copy_column(A& a, int row, int from, int to) {
  if constexpr (A::rank == 2) {
    a(row, to) = a(row, from);
  } else {
    for (int k = 1; k <= a.extent(3); ++k) a(row, to, k) = a(row, from, k);
  }
}

// Calls fn on the arrays that both routines copy: the always-present money and
// decision arrays and the optional ones that are allocated (the occupational
// and personal pension triples and the transfer pair by their lead array).
template <typename Fn>
void for_each_period_array(PopulationStore& p, Fn&& fn) {
  for (StoreArray2* a :
       {&p.humcap,  &p.w,    &p.cons,   &p.comexcc, &p.comexhl, &p.comexhs, &p.comexot,
        &p.Val,     &p.leis, &p.labinc, &p.hsgmd,   &p.hsgmr,   &p.hsgrret, &p.hsgtrans,
        &p.hsguret, &p.hsgw, &p.net,    &p.prett,   &p.w2,      &p.emp1,    &p.emp2,
        &p.peninc,  &p.ppc,  &p.taxagg, &p.benagg})
    fn(*a);
  fn(p.ben);
  fn(p.tax);
  fn(p.nic);
  fn(p.ninvinc);
  for (StoreArray2* a : {&p.obw, &p.PPcr, &p.dppart, &p.ri})
    if (a->present()) fn(*a);
  if (p.OPpen.present())
    for (StoreArray2* a : {&p.OPpen, &p.OPpenb, &p.OPcont})
      if (a->present()) fn(*a);
  for (StoreArray2* a : {&p.cp1, &p.cp2, &p.cpinc})
    if (a->present()) fn(*a);
  if (p.PPpen.present())
    for (StoreArray2* a : {&p.PPpen, &p.PPpenb, &p.PPcont})
      if (a->present()) fn(*a);
  if (p.parttr1.present())
    for (StoreArray2* a : {&p.parttr1, &p.parttr2})
      if (a->present()) fn(*a);
  if (p.user_tax.present()) fn(p.user_tax);
}

// A saved population holds only the years held; the retirement path needs the
// columns above them. Stops, naming the row and the column, when one is missing.
void check_columns(const PopulationStore& p, int row, int lowest, int highest,
                   const char* routine) {
  const long long columns = p.w.extent(2);
  if (row < 1 || row > p.w.extent(1) || lowest < 1 || highest > columns)
    fatal_stop({std::string(routine) + " of row " + std::to_string(row) + " needs columns " +
                    std::to_string(lowest) + " to " + std::to_string(highest) +
                    " of the money arrays, which hold " + std::to_string(columns) +
                    " columns (rows " + std::to_string(p.w.extent(1)) + ")",
                "the retirement path of the backward projection needs the columns above "
                "the years held"});
}

}  // namespace

void copy_bu_period_record(Job& job, std::int32_t row, std::int32_t q, std::int32_t r) {
  PopulationStore& p = job.population;
  check_columns(p, row, std::min(q, r) + 1, std::max(q, r) + 1, "copy_bu_period_record");
  const int from = q + 1, to = r + 1;
  p.ret(row, to) = 1.0;
  for_each_period_array(p, [&](auto& a) { copy_column(a, row, from, to); });
  if (p.isa.present()) copy_column(p.isa, row, from, to);
}

void copy_bu_period_range(Job& job, std::int32_t row, std::int32_t q, std::int32_t a,
                          std::int32_t O, std::int32_t P) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int T = p.years_held;
  check_columns(p, row, p.reference_period, p.reference_period, "copy_bu_period_range");
  const int n = nint(std::min(p.age(row, p.reference_period), static_cast<double>(P))) - a;
  const int s = T - O + a + 2;
  const bool retirement_rules = o.EmploymentOptions(8) > 0.5;
  if (n > 0) {
    check_columns(p, row, std::min(q + 1, s),
                  std::max(q + n, s + n - 1 + (retirement_rules ? 1 : 0)), "copy_bu_period_range");
    auto restore = [&](auto& x) {
      for (int j = 1; j <= n; ++j) copy_column(x, row, s + j - 1, q + j);
    };
    for_each_period_array(p, restore);
    if (p.cons_ind.present()) restore(p.cons_ind);
    if (retirement_rules)
      for (int j = 1; j <= n; ++j) p.ret(row, q + j) = p.ret(row, s + j);
    if (o.IndirectTaxParameters(1) > 0.5)
      for (StoreArray2* x :
           {&p.alc_dy, &p.ful_dy, &p.ihr_dy, &p.isr_dy, &p.tbc_dy, &p.vat_sr, &p.vat_rr})
        if (x->present()) restore(*x);
  }
  if (retirement_rules) p.ret(row, p.reference_period) = 1.0;
  if (o.PolicyParameters(44) > 0.5) p.prec(row, 1) = a;
}
