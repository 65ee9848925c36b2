#include "population/population_store.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "core/fatal.h"
#include "core/job.h"
#include "core/nint.h"

bool population_in_memory(const Job& job) { return job.population.cons.present(); }

namespace {

bool on(const OptionRecord& record, int element) { return record(element) > 0.5; }

}  // namespace

void allocate_population_characteristics(Job& job, int row_count, int year_span) {
  PopulationStore& s = job.population;
  if (s.cons.present()) {
    fatal_stop({"call to allocate global variables that store simulated characteristics",
                "when these variables are already allocated"});
  }
  const JobOptions& o = job.options;
  const int NU = std::max(row_count, 0);
  const int TX = std::max(year_span, 0);
  const int T = std::max(s.years_held, 0);
  const int NK = std::max(job.settings.child_group_count, 0);
  const int NB = std::max(job.settings.child_place_count, 0);
  const int NT = std::max(nint(o.PolicyParameters(13) - o.PolicyParameters(12)), 0);
  const int NC = std::max(nint(o.DemographicOptions(6) + 1), 0);
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& eo = o.EmploymentOptions;
  const OptionRecord& ho = o.HealthOptions;
  const OptionRecord& seo = o.SelfEmploymentOptions;

  // Requests are made in table order; a failed one ends the sequence, which
  // gives the same outcome as carrying on (the job stops either way).
  try {
    s.age.allocate(NU, T);
    s.bcohort.allocate(NU);
    s.ben.allocate(NU, TX, 7);
    s.benagg.allocate(NU, TX);
    s.ben_unit.allocate(NU, T);
    s.cons.allocate(NU, TX);
    for (auto* a : {&s.comexcc, &s.comexhl, &s.comexhs, &s.comexot}) a->allocate(NU, TX);
    s.death_age.allocate(NU);
    s.donor.allocate(NU);
    s.emp1.allocate(NU, TX);
    s.emp2.allocate(NU, TX);
    s.emig_age.allocate(NU);
    s.eqs.allocate(NU, T);
    for (auto* a : {&s.humcap, &s.hsgw, &s.hsgrret, &s.hsgtrans, &s.hsguret, &s.hsgmd, &s.hsgmr})
      a->allocate(NU, TX);
    if (on(mo, 45)) s.hlthstate.allocate(NU, T);
    s.immig_age.allocate(NU);
    s.inherit_age.allocate(NU, 5);
    s.inherit_val.allocate(NU, 5);
    if (on(o.EconomyOptions, 67)) s.immig_type.allocate(NU);
    s.labinc.allocate(NU, TX);
    s.leis.allocate(NU, TX);
    s.na.allocate(NU, T);
    s.net.allocate(NU, TX);
    s.nic.allocate(NU, TX);
    s.nk.allocate(NU, T);
    s.ninvinc.allocate(NU, TX);
    s.peninc.allocate(NU, TX);
    s.prec.allocate(NU, TX == T ? 1 : 2);
    s.prett.allocate(NU, TX);
    s.ppc.allocate(NU, TX);
    s.psnno.allocate(NU);
    s.region.allocate(NU, T);
    s.ret.allocate(NU, TX);
    s.tax.allocate(NU, TX, 7);
    s.taxagg.allocate(NU, TX);
    if (nint(o.PolicyParameters(13)) > nint(o.PolicyParameters(12)))
      s.user_tax.allocate(NU, TX, NT);
    s.Val.allocate(NU, TX);
    s.w.allocate(NU, TX);
    s.w2.allocate(NU, TX);
    s.yrenter.allocate(NU);
    if (on(o.ConsumptionOptions, 1)) {
      s.cons_ind.allocate(NU, TX);
      s.child_birth_periods.allocate(NU, NC, NB);  // zero-filled
    }
    if (on(o.IndirectTaxParameters, 1)) {
      for (auto* a : {&s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_rr, &s.vat_sr})
        a->allocate(NU, TX);
    }
    if (on(ho, 5)) s.carer.allocate(NU, T);
    if (on(po, 21) || on(po, 22)) s.cp1.allocate(NU, TX);
    if (on(po, 23) || on(po, 7) || on(po, 6)) s.cp2.allocate(NU, TX);
    if (s.cp1.present() || s.cp2.present()) s.cpinc.allocate(NU, TX);
    if (on(po, 20)) s.dppart.allocate(NU, TX);
    if (on(ho, 4)) s.dlastate.allocate(NU, T);
    if (on(mo, 62)) {
      s.education.allocate(NU, 5);
      s.educndage.allocate(NU, 4);
    }
    if (on(o.WageEquationParameters, 2)) s.ind_eff.allocate(NU, T);
    if (on(mo, 47)) {
      s.isa.allocate(NU, TX);
      s.isa_cont.allocate(NU, TX);
    }
    if (on(mo, 19)) {
      s.nk_all.allocate(NU, T, NK);
      s.nk_psnno.allocate(NU, NB);
      s.child_link.allocate(NU, NB);  // zero-filled
    }
    if (on(ho, 6)) s.nkd_all.allocate(NU, T, NK);
    if (seo(1) * seo(3) > 0.5) s.obw.allocate(NU, TX);
    if (on(mo, 11)) {
      for (auto* a : {&s.OPcont, &s.OPpen, &s.OPpenb}) a->allocate(NU, TX);
    }
    if (on(mo, 60)) {
      s.parttr1.allocate(NU, TX);
      s.parttr2.allocate(NU, TX);
    }
    if (on(po, 14)) s.PPcr.allocate(NU, TX);
    if (on(mo, 26)) {
      for (auto* a : {&s.PPcont, &s.PPpen, &s.PPpenb}) a->allocate(NU, TX);
    }
    if (on(eo, 7)) s.pubsec.allocate(NU, T);
    if (on(mo, 33)) s.ri.allocate(NU, TX);
    if (on(seo, 1)) s.semp.allocate(NU, T);
    if (on(o.EducationOptions, 6)) s.student.allocate(NU, T);
    if (on(mo, 64)) {
      for (auto* a : {&s.training, &s.train_decis, &s.traintime}) a->allocate(NU, T);
    }
    if (on(eo, 25)) s.unempins.allocate(NU, TX);
    if (on(eo, 3)) {
      s.wage_offer.allocate(NU, T);
      if (on(eo, 4)) s.wage_offer2.allocate(NU, T);
    }
    if (on(mo, 18)) s.spouse_link.allocate(NU, T);  // zero-filled
  } catch (const std::bad_alloc&) {
    fatal_stop({"Error in allocating population characteristics"});
  } catch (const std::length_error&) {
    fatal_stop({"Error in allocating population characteristics"});
  }
}

void deallocate_population_characteristics(Job& job) {
  // Only present arrays are touched, so a call with no store (the equilibrium
  // branch can release twice) is harmless.
  for_each_store_array(job.population, [](const char*, auto& array) {
    if (array.present()) array.release();
  });
  job.kept_starting_population.reset();
}
