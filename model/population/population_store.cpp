/*
 * Builds and releases the arrays that hold a job's simulated population. Allocation turns the row
 * count, year span, store frame, settings and options into clamped extents, queues one request per
 * array that applies, then shapes them together in a single run. A switch that is off leaves its
 * array absent, and later code goes by that presence. `years_held` must be set in the store
 * beforehand, and a populated store must be released before it can be allocated again.
 */
#include "population/population_store.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "core/job.h"
#include "core/nint.h"
#include "core/parallel_resizes.h"

// `cons` can stand for the whole store because allocation requests it under no option. Presence is
// a flag and not a size, so a population of zero rows still counts as in memory.
bool population_in_memory(const Job& job) { return job.population.cons.present(); }

namespace {

// Options are stored as numbers, so a switch is on strictly above 0.5: 1 is on, while 0 and
// exactly 0.5 are off.
bool on(const OptionRecord& record, int element) { return record(element) > 0.5; }

}  // namespace

void allocate_population_characteristics(Job& job, int row_count, int year_span) {
  PopulationStore& s = job.population;
  // This test comes before any request, so a refused call leaves the existing arrays and their
  // extents as they were.
  if (s.cons.present()) {
    fatal_stop({"call to allocate global variables that store simulated characteristics",
                "when these variables are already allocated"});
  }
  const JobOptions& o = job.options;
  // Negative counts become 0, which gives present arrays without elements instead of a failed
  // resize. TX and T are compared below after this clamping, so a span of 0 and -2 years held
  // count as equal.
  const int NU = std::max(row_count, 0);
  const int TX = std::max(year_span, 0);
  const int T = std::max(s.years_held, 0);
  const int NK = std::max(job.settings.child_group_count, 0);
  const int NB = std::max(job.settings.child_place_count, 0);
  // The difference is rounded here, whereas the presence test for `user_tax` rounds each count
  // first. With 20.4 and 20.6 the array is present (21 > 20) but has nint(0.2) = 0 slices.
  const int NT = std::max(nint(o.PolicyParameters(13) - o.PolicyParameters(12)), 0);
  const int NC = std::max(nint(o.DemographicOptions(6) + 1), 0);
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& eo = o.EmploymentOptions;
  const OptionRecord& ho = o.HealthOptions;
  const OptionRecord& seo = o.SelfEmploymentOptions;

  // Requests are queued in table order, every array marked present at once,
  // then shaped among the threads; a failed one stops the rest, which gives
  // the same outcome as carrying on (the job stops either way).
  ParallelResizes arrays;
  try {
    arrays.allocate(s.age, NU, T);
    arrays.allocate(s.bcohort, NU);
    arrays.allocate(s.ben, NU, TX, 7);
    arrays.allocate(s.benagg, NU, TX);
    arrays.allocate(s.ben_unit, NU, T);
    arrays.allocate(s.cons, NU, TX);
    for (auto* a : {&s.comexcc, &s.comexhl, &s.comexhs, &s.comexot}) arrays.allocate(*a, NU, TX);
    arrays.allocate(s.death_age, NU);
    arrays.allocate(s.donor, NU);
    arrays.allocate(s.emp1, NU, TX);
    arrays.allocate(s.emp2, NU, TX);
    arrays.allocate(s.emig_age, NU);
    arrays.allocate(s.eqs, NU, T);
    for (auto* a : {&s.humcap, &s.hsgw, &s.hsgrret, &s.hsgtrans, &s.hsguret, &s.hsgmd, &s.hsgmr})
      arrays.allocate(*a, NU, TX);
    if (on(mo, 45)) arrays.allocate(s.hlthstate, NU, T);
    arrays.allocate(s.immig_age, NU);
    arrays.allocate(s.inherit_age, NU, 5);
    arrays.allocate(s.inherit_val, NU, 5);
    if (on(o.EconomyOptions, 67)) arrays.allocate(s.immig_type, NU);
    arrays.allocate(s.labinc, NU, TX);
    arrays.allocate(s.leis, NU, TX);
    arrays.allocate(s.na, NU, T);
    arrays.allocate(s.net, NU, TX);
    arrays.allocate(s.nic, NU, TX);
    arrays.allocate(s.nk, NU, T);
    arrays.allocate(s.ninvinc, NU, TX);
    arrays.allocate(s.peninc, NU, TX);
    // A second column is needed only when the outcome span differs from the years held.
    arrays.allocate(s.prec, NU, TX == T ? 1 : 2);
    arrays.allocate(s.prett, NU, TX);
    arrays.allocate(s.ppc, NU, TX);
    arrays.allocate(s.psnno, NU);
    arrays.allocate(s.region, NU, T);
    arrays.allocate(s.ret, NU, TX);
    arrays.allocate(s.tax, NU, TX, 7);
    arrays.allocate(s.taxagg, NU, TX);
    if (nint(o.PolicyParameters(13)) > nint(o.PolicyParameters(12)))
      arrays.allocate(s.user_tax, NU, TX, NT);
    arrays.allocate(s.Val, NU, TX);
    arrays.allocate(s.w, NU, TX);
    arrays.allocate(s.w2, NU, TX);
    arrays.allocate(s.yrenter, NU);
    // The option alone decides presence: with no child places `child_birth_periods` is still
    // present, with a last extent of 0.
    if (on(o.ConsumptionOptions, 1)) {
      arrays.allocate(s.cons_ind, NU, TX);
      arrays.allocate(s.child_birth_periods, NU, NC, NB);  // zero-filled
    }
    if (on(o.IndirectTaxParameters, 1)) {
      for (auto* a : {&s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_rr, &s.vat_sr})
        arrays.allocate(*a, NU, TX);
    }
    if (on(ho, 5)) arrays.allocate(s.carer, NU, T);
    if (on(po, 21) || on(po, 22)) arrays.allocate(s.cp1, NU, TX);
    if (on(po, 23) || on(po, 7) || on(po, 6)) arrays.allocate(s.cp2, NU, TX);
    // Follows from the two requests above and must stay after them. It can read their presence
    // already because queueing marks an array present before it is shaped.
    if (s.cp1.present() || s.cp2.present()) arrays.allocate(s.cpinc, NU, TX);
    if (on(po, 20)) arrays.allocate(s.dppart, NU, TX);
    if (on(ho, 4)) arrays.allocate(s.dlastate, NU, T);
    if (on(mo, 62)) {
      arrays.allocate(s.education, NU, 5);
      arrays.allocate(s.educndage, NU, 4);
    }
    if (on(o.WageEquationParameters, 2)) arrays.allocate(s.ind_eff, NU, T);
    if (on(mo, 47)) {
      arrays.allocate(s.isa, NU, TX);
      arrays.allocate(s.isa_cont, NU, TX);
    }
    if (on(mo, 19)) {
      arrays.allocate(s.nk_all, NU, T, NK);
      arrays.allocate(s.nk_psnno, NU, NB);
      arrays.allocate(s.child_link, NU, NB);  // zero-filled
    }
    if (on(ho, 6)) arrays.allocate(s.nkd_all, NU, T, NK);
    // The product is tested, not each switch: 1 and 0.4 give 0.4, so `obw` stays absent although
    // `semp` is created.
    if (seo(1) * seo(3) > 0.5) arrays.allocate(s.obw, NU, TX);
    if (on(mo, 11)) {
      for (auto* a : {&s.OPcont, &s.OPpen, &s.OPpenb}) arrays.allocate(*a, NU, TX);
    }
    if (on(mo, 60)) {
      arrays.allocate(s.parttr1, NU, TX);
      arrays.allocate(s.parttr2, NU, TX);
    }
    if (on(po, 14)) arrays.allocate(s.PPcr, NU, TX);
    if (on(mo, 26)) {
      for (auto* a : {&s.PPcont, &s.PPpen, &s.PPpenb}) arrays.allocate(*a, NU, TX);
    }
    if (on(eo, 7)) arrays.allocate(s.pubsec, NU, T);
    if (on(mo, 33)) arrays.allocate(s.ri, NU, TX);
    if (on(seo, 1)) arrays.allocate(s.semp, NU, T);
    if (on(o.EducationOptions, 6)) arrays.allocate(s.student, NU, T);
    if (on(mo, 64)) {
      for (auto* a : {&s.training, &s.train_decis, &s.traintime}) arrays.allocate(*a, NU, T);
    }
    if (on(eo, 25)) arrays.allocate(s.unempins, NU, TX);
    if (on(eo, 3)) {
      arrays.allocate(s.wage_offer, NU, T);
      // Nested on purpose: option 4 without option 3 creates neither wage offer array.
      if (on(eo, 4)) arrays.allocate(s.wage_offer2, NU, T);
    }
    if (on(mo, 18)) arrays.allocate(s.spouse_link, NU, T);  // zero-filled
    // Until this returns, presence can be relied on but extents and contents cannot.
    arrays.run();
  } catch (const std::bad_alloc&) {
    fatal_stop({"Error in allocating population characteristics"});
  } catch (const std::length_error&) {
    // A size beyond what the container can hold is reported in the same words as running out of
    // memory.
    fatal_stop({"Error in allocating population characteristics"});
  }
}

// Walks the full array list, so `data_labour_status`, which allocation does not create, is
// released too. The frame counts are left alone, and a following allocation reuses `years_held`
// unless the caller changes it.
void deallocate_population_characteristics(Job& job) {
  // Only present arrays are touched, so a call with no store (the equilibrium
  // branch can release twice) is harmless.
  for_each_store_array(job.population, [](const char*, auto& array) {
    if (array.present()) array.release();
  });
  // Dropped even when no array was present, so a kept starting population does not outlive a
  // release.
  job.kept_starting_population.reset();
}
