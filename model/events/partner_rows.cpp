/*
 * Fills the partner's row s of a couple from the reference row r, directly in job.population. The
 * current-year step copies column y and works out the partner's consumption and receipt age, which
 * are not plain copies. The next-year step links the two rows in column y + 1 and carries some of
 * the partner's own values forward from y. A separate check marks the rows present in y + 1 and
 * stops the run when an absence is unexplained.
 */
#include "events/partner_rows.h"

#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/child_groups.h"

namespace {

template <typename A>
void copy_cell(A& a, std::int32_t r, std::int32_t s, int column) {
  if constexpr (A::rank == 2) {
    a(s, column) = a(r, column);
  } else {
    for (int k = 1; k <= a.extent(3); ++k) a(s, column, k) = a(r, column, k);
  }
}

template <typename A>
void copy_if_held(A& a, std::int32_t r, std::int32_t s, int column) {
  if (a.present()) copy_cell(a, r, s, column);
}

void copy_child_counts(PopulationStore& p, const JobOptions& o, std::int32_t r, std::int32_t s,
                       int column) {
  // With this option off the partner's child counts keep their old values; with it on, nk must be
  // allocated, as only the other two are checked for presence.
  if (!(o.ModelOptions(19) > 0.5)) return;
  copy_if_held(p.nk_all, r, s, column);
  copy_cell(p.nk, r, s, column);
  copy_if_held(p.nkd_all, r, s, column);
}

// A unit total of 100, a reference adult's share of 40 and child shares of 20 and 15 leave 25 for
// the partner.
double partner_consumption(Job& job, std::int32_t r, std::int32_t y, std::int32_t age) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  double T = p.cons(r, y) + p.comexcc(r, y) + p.comexhl(r, y) + p.comexhs(r, y) + p.comexot(r, y) -
             p.cons_ind(r, y);
  if (p.nk(r, y) > 0.5) {
    const int M = nint(o.DemographicOptions(6));
    const Array3<double>& history = p.child_birth_periods;
    int place = 0, children = 0;
    for (int g = 1; g <= child_group_count_of(job); ++g) {
      const int places = child_places_of(job, g);
      // An adult aged 40 in a group of reference age 35 has children aged 5, recorded in age slot
      // 6.
      const int a = age - child_reference_age(job, g);
      if (a < 0 || a > M) {
        // A skipped group still uses up its places, so that later groups read their own.
        place += places;
        continue;
      }
      for (int j = 1; j <= places; ++j) {
        ++place;
        if (place > history.extent(3) || a + 1 > history.extent(2))
          fatal_stop({"child place " + std::to_string(place) + " at age slot " +
                          std::to_string(a + 1) + " of row " + std::to_string(r) +
                          " lies outside the child consumption records",
                      kContactSupport});
        const double v = history(r, a + 1, place);
        T -= v;
        // A share of 0.01 or less leaves the child uncounted, and the tally must equal the rounded
        // nk below.
        if (v > 0.01) ++children;
      }
    }
    if (nint(p.nk(r, y)) != children)
      fatal_stop({"problem evaluating individual consumption for spouse"});
  }
  // A remainder from -0.01 up to 0 is returned as it is, not raised to zero.
  if (T < -0.01) fatal_stop({"problem in evaluation of spouse consumption"});
  return T;
}

}  // namespace

void marital_transition_problem() {
  fatal_stop({"problem evaluating transition for marital status", kContactSupport});
}

void copy_partner_current_year(Job& job, std::int32_t r, std::int32_t s, std::int32_t y,
                               std::int32_t age) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  copy_child_counts(p, o, r, s, y);
  for (StoreArray2* a :
       {&p.alc_dy, &p.ful_dy, &p.ihr_dy, &p.isr_dy, &p.tbc_dy, &p.vat_rr, &p.vat_sr})
    copy_if_held(*a, r, s, y);
  copy_cell(p.ben, r, s, y);
  for (StoreArray2* a : {&p.benagg, &p.cons, &p.comexcc, &p.comexhl, &p.comexhs, &p.comexot})
    copy_cell(*a, r, s, y);
  if (p.cons_ind.present()) p.cons_ind(s, y) = partner_consumption(job, r, y, age);
  copy_if_held(p.cpinc, r, s, y);
  for (StoreArray2* a :
       {&p.emp1, &p.emp2, &p.hsgmd, &p.hsgmr, &p.hsgrret, &p.hsgtrans, &p.hsguret, &p.hsgw})
    copy_cell(*a, r, s, y);
  copy_if_held(p.isa_cont, r, s, y);
  for (StoreArray2* a : {&p.labinc, &p.leis, &p.net, &p.nic, &p.ninvinc}) copy_cell(*a, r, s, y);
  if (p.OPpen.present()) copy_if_held(p.OPcont, r, s, y);
  copy_if_held(p.parttr1, r, s, y);
  copy_if_held(p.parttr2, r, s, y);
  copy_cell(p.peninc, r, s, y);
  if (p.PPpen.present()) copy_if_held(p.PPcont, r, s, y);
  // The partner's receipt age follows a reference adult who starts receipt
  // this year, or one already in receipt while the partner's age is ahead.
  const int P = nint(p.prec(r, 1));
  // With ages 40 and 38, P = 39 moves a partner's receipt age of 999 to 38 but leaves one of 37
  // alone.
  if (P == age || (P < age && nint(p.age(s, y)) < nint(p.prec(s, 1)))) p.prec(s, 1) = p.age(s, y);
  for (StoreArray2* a : {&p.ppc, &p.prett, &p.ret}) copy_cell(*a, r, s, y);
  copy_if_held(p.ri, r, s, y);
  copy_cell(p.tax, r, s, y);
  copy_cell(p.taxagg, r, s, y);
  copy_if_held(p.user_tax, r, s, y);
  copy_cell(p.Val, r, s, y);
}

void mark_continuing_couple(Job& job, std::int32_t r, std::int32_t s, std::int32_t y,
                            Array2<std::int32_t>& flags) {
  const PopulationStore& p = job.population;
  // An age above 0.5 means the row exists in y + 1; the flag of an absent row is left unchanged.
  if (p.age(r, y + 1) > 0.5) {
    flags(r, y + 1) = 1;
  } else if (!(nint(p.age(r, y)) == nint(p.death_age(r)) ||
               nint(p.age(r, y) + 1.0) == nint(p.emig_age(r)))) {
    marital_transition_problem();
  }
  if (p.age(s, y + 1) > 0.5) {
    flags(s, y + 1) = 1;
  } else if (!(nint(p.age(s, y)) > nint(p.death_age(s)) ||
               nint(p.age(s, y) + 1.0) == nint(p.emig_age(s)))) {
    marital_transition_problem();
  }
}

void copy_partner_next_year(Job& job, std::int32_t r, std::int32_t s, std::int32_t y) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int n = y + 1;
  copy_cell(p.ret, r, s, n);
  // Both rows take the reference adult's psnno as unit number, whatever the partner's row held
  // before.
  p.ben_unit(r, n) = p.ben_unit(s, n) = p.psnno(r);
  p.spouse_link(r, n) = s;
  p.spouse_link(s, n) = r;
  copy_child_counts(p, o, r, s, n);
  copy_cell(p.region, r, s, n);
  for (StoreArray2* a : {&p.cp1, &p.cp2, &p.dppart}) copy_if_held(*a, r, s, n);
  // Takes the reference value only if it is positive and r is still below the age in ModelOptions
  // 5; otherwise the partner's own value of y carries on.
  p.humcap(s, n) = p.humcap(r, n) > 0.0 && nint(p.age(r, n)) < nint(o.ModelOptions(5))
                       ? p.humcap(r, n)
                       : p.humcap(s, y);
  if (p.ind_eff.present()) p.ind_eff(s, n) = p.ind_eff(s, y);
  copy_if_held(p.isa, r, s, n);
  copy_if_held(p.obw, r, s, n);
  if (p.OPpen.present()) {
    copy_cell(p.OPpen, r, s, n);
    copy_if_held(p.OPpenb, r, s, n);
  }
  copy_if_held(p.PPcr, r, s, n);
  if (p.PPpen.present()) {
    copy_cell(p.PPpen, r, s, n);
    copy_if_held(p.PPpenb, r, s, n);
  }
  if (p.training.present()) p.training(s, n) = p.training(s, y);
  copy_if_held(p.unempins, r, s, n);
  copy_cell(p.w, r, s, n);
  copy_cell(p.w2, r, s, n);
}
