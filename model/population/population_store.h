#pragma once
// The population store: the simulated population of one job, one array per
// characteristic, one row per simulated adult and, for the per-year arrays, one
// column per year held. Every array is column-major (rows fastest), so a pass
// over all adults of one year is one contiguous run of memory.
//
// An optional array is present only when its job option held at allocation;
// code decides whether to touch an optional array by its presence, never by
// the option. `cons` present means a population is in memory.

#include <cstdint>

#include "core/arrays.h"

struct Job;

// A store array: a one-based column-major array that also knows whether it has
// been allocated, since a present array may have no elements (no rows, or an
// extent of 0 in some dimension).
template <typename T, std::size_t Rank>
class StoreArray : public ArrayN<T, Rank> {
 public:
  static constexpr std::size_t rank = Rank;
  using value_type = T;

  bool present() const { return present_; }
  template <typename... Extents>
  void allocate(Extents... extents) {
    this->resize(extents...);
    present_ = true;
  }
  void release() {
    this->clear();
    present_ = false;
  }
  // Elements of one row: the product of every extent but the first.
  std::int64_t row_length() const {
    std::int64_t n = 1;
    for (std::size_t d = 2; d <= Rank; ++d) n *= this->extent(d);
    return n;
  }

 private:
  bool present_ = false;
};

using StoreVec = StoreArray<double, 1>;
using StoreArray2 = StoreArray<double, 2>;
using StoreArray3 = StoreArray<double, 3>;

struct PopulationStore {
  // Run-wide counts of the population frame. The release of the arrays leaves
  // them as they are; the saved-population reader and the starting-population
  // builder set `years_held` and `reference_period` before they allocate.
  int years_held = 0;
  int history_years = 0;
  int projection_years = 0;
  int reference_period = 0;  // column of the base year: history_years + 1
  int unit_count = 0;        // rows in use, at most the allocated rows

  // Present in every allocated store.
  StoreArray2 age;          // NU x T; not above 0.5 = absent that year
  StoreVec bcohort;         // NU; birth-cohort position
  StoreArray3 ben;          // NU x TX x 7 benefit components
  StoreArray2 benagg;       // NU x TX
  StoreArray2 ben_unit;     // NU x T; psnno of the unit's reference adult
  StoreArray2 cons;         // NU x TX; its presence marks a population in memory
  StoreArray2 comexcc;      // NU x TX
  StoreArray2 comexhl;      // NU x TX
  StoreArray2 comexhs;      // NU x TX
  StoreArray2 comexot;      // NU x TX
  StoreVec death_age;       // NU; 999 = none
  StoreVec donor;           // NU; -1 = none
  StoreArray2 emp1;         // NU x TX
  StoreArray2 emp2;         // NU x TX
  StoreVec emig_age;        // NU; 999 = none
  StoreArray2 eqs;          // NU x T
  StoreArray2 humcap;       // NU x TX
  StoreArray2 hsgw;         // NU x TX
  StoreArray2 hsgrret;      // NU x TX
  StoreArray2 hsgtrans;     // NU x TX
  StoreArray2 hsguret;      // NU x TX
  StoreArray2 hsgmd;        // NU x TX
  StoreArray2 hsgmr;        // NU x TX
  StoreVec immig_age;       // NU; -1 = none
  StoreArray2 inherit_age;  // NU x 5
  StoreArray2 inherit_val;  // NU x 5
  StoreArray2 labinc;       // NU x TX
  StoreArray2 leis;         // NU x TX
  StoreArray2 na;           // NU x T
  StoreArray2 net;          // NU x TX
  StoreArray2 nic;          // NU x TX
  StoreArray2 nk;           // NU x T
  StoreArray2 ninvinc;      // NU x TX
  StoreArray2 peninc;       // NU x TX
  StoreArray2 prec;         // NU x 1 when TX = T, else NU x 2
  StoreArray2 prett;        // NU x TX
  StoreArray2 ppc;          // NU x TX
  StoreVec psnno;           // NU
  StoreArray2 region;       // NU x T
  StoreArray2 ret;          // NU x TX
  StoreArray3 tax;          // NU x TX x 7 tax components
  StoreArray2 taxagg;       // NU x TX
  StoreArray2 Val;          // NU x TX
  StoreArray2 w;            // NU x TX
  StoreArray2 w2;           // NU x TX
  StoreVec yrenter;         // NU; 9999 = not entered

  // Present under job options (or, for data_labour_status, created by the
  // starting-population builder).
  StoreArray2 hlthstate;            // NU x T
  StoreVec immig_type;              // NU
  StoreArray3 user_tax;             // NU x TX x NT
  StoreArray2 cons_ind;             // NU x TX
  StoreArray3 child_birth_periods;  // NU x NC x NB, zero-filled
  StoreArray2 alc_dy;               // NU x TX (and the six below)
  StoreArray2 ful_dy;
  StoreArray2 ihr_dy;
  StoreArray2 isr_dy;
  StoreArray2 tbc_dy;
  StoreArray2 vat_rr;
  StoreArray2 vat_sr;
  StoreArray2 carer;                        // NU x T
  StoreArray2 cp1;                          // NU x TX
  StoreArray2 cp2;                          // NU x TX
  StoreArray2 cpinc;                        // NU x TX
  StoreArray2 dppart;                       // NU x TX
  StoreArray2 dlastate;                     // NU x T
  StoreArray2 education;                    // NU x 5
  StoreArray2 educndage;                    // NU x 4; 999 = never
  StoreArray2 ind_eff;                      // NU x T
  StoreArray2 isa;                          // NU x TX
  StoreArray2 isa_cont;                     // NU x TX
  StoreArray3 nk_all;                       // NU x T x NK
  StoreArray2 nk_psnno;                     // NU x NB
  StoreArray<std::int32_t, 2> child_link;   // NU x NB, zero-filled
  StoreArray3 nkd_all;                      // NU x T x NK
  StoreArray2 obw;                          // NU x TX
  StoreArray2 OPcont;                       // NU x TX
  StoreArray2 OPpen;                        // NU x TX
  StoreArray2 OPpenb;                       // NU x TX
  StoreArray2 parttr1;                      // NU x TX
  StoreArray2 parttr2;                      // NU x TX
  StoreArray2 PPcr;                         // NU x TX
  StoreArray2 PPcont;                       // NU x TX
  StoreArray2 PPpen;                        // NU x TX
  StoreArray2 PPpenb;                       // NU x TX
  StoreArray2 pubsec;                       // NU x T
  StoreArray2 ri;                           // NU x TX
  StoreArray2 semp;                         // NU x T
  StoreArray2 student;                      // NU x T
  StoreArray2 training;                     // NU x T
  StoreArray2 train_decis;                  // NU x T
  StoreArray2 traintime;                    // NU x T
  StoreArray2 unempins;                     // NU x TX
  StoreArray2 wage_offer;                   // NU x T
  StoreArray2 wage_offer2;                  // NU x T
  StoreArray<std::int32_t, 2> spouse_link;  // NU x T, zero-filled
  StoreVec data_labour_status;              // NU
};

// Calls fn(name, array) for each of the 95 arrays, in allocation order.
template <typename Store, typename Fn>
void for_each_store_array(Store& s, Fn&& fn) {
  fn("age", s.age);
  fn("bcohort", s.bcohort);
  fn("ben", s.ben);
  fn("benagg", s.benagg);
  fn("ben_unit", s.ben_unit);
  fn("cons", s.cons);
  fn("comexcc", s.comexcc);
  fn("comexhl", s.comexhl);
  fn("comexhs", s.comexhs);
  fn("comexot", s.comexot);
  fn("death_age", s.death_age);
  fn("donor", s.donor);
  fn("emp1", s.emp1);
  fn("emp2", s.emp2);
  fn("emig_age", s.emig_age);
  fn("eqs", s.eqs);
  fn("humcap", s.humcap);
  fn("hsgw", s.hsgw);
  fn("hsgrret", s.hsgrret);
  fn("hsgtrans", s.hsgtrans);
  fn("hsguret", s.hsguret);
  fn("hsgmd", s.hsgmd);
  fn("hsgmr", s.hsgmr);
  fn("hlthstate", s.hlthstate);
  fn("immig_age", s.immig_age);
  fn("inherit_age", s.inherit_age);
  fn("inherit_val", s.inherit_val);
  fn("immig_type", s.immig_type);
  fn("labinc", s.labinc);
  fn("leis", s.leis);
  fn("na", s.na);
  fn("net", s.net);
  fn("nic", s.nic);
  fn("nk", s.nk);
  fn("ninvinc", s.ninvinc);
  fn("peninc", s.peninc);
  fn("prec", s.prec);
  fn("prett", s.prett);
  fn("ppc", s.ppc);
  fn("psnno", s.psnno);
  fn("region", s.region);
  fn("ret", s.ret);
  fn("tax", s.tax);
  fn("taxagg", s.taxagg);
  fn("user_tax", s.user_tax);
  fn("Val", s.Val);
  fn("w", s.w);
  fn("w2", s.w2);
  fn("yrenter", s.yrenter);
  fn("cons_ind", s.cons_ind);
  fn("child_birth_periods", s.child_birth_periods);
  fn("alc_dy", s.alc_dy);
  fn("ful_dy", s.ful_dy);
  fn("ihr_dy", s.ihr_dy);
  fn("isr_dy", s.isr_dy);
  fn("tbc_dy", s.tbc_dy);
  fn("vat_rr", s.vat_rr);
  fn("vat_sr", s.vat_sr);
  fn("carer", s.carer);
  fn("cp1", s.cp1);
  fn("cp2", s.cp2);
  fn("cpinc", s.cpinc);
  fn("dppart", s.dppart);
  fn("dlastate", s.dlastate);
  fn("education", s.education);
  fn("educndage", s.educndage);
  fn("ind_eff", s.ind_eff);
  fn("isa", s.isa);
  fn("isa_cont", s.isa_cont);
  fn("nk_all", s.nk_all);
  fn("nk_psnno", s.nk_psnno);
  fn("child_link", s.child_link);
  fn("nkd_all", s.nkd_all);
  fn("obw", s.obw);
  fn("OPcont", s.OPcont);
  fn("OPpen", s.OPpen);
  fn("OPpenb", s.OPpenb);
  fn("parttr1", s.parttr1);
  fn("parttr2", s.parttr2);
  fn("PPcr", s.PPcr);
  fn("PPcont", s.PPcont);
  fn("PPpen", s.PPpen);
  fn("PPpenb", s.PPpenb);
  fn("pubsec", s.pubsec);
  fn("ri", s.ri);
  fn("semp", s.semp);
  fn("student", s.student);
  fn("training", s.training);
  fn("train_decis", s.train_decis);
  fn("traintime", s.traintime);
  fn("unempins", s.unempins);
  fn("wage_offer", s.wage_offer);
  fn("wage_offer2", s.wage_offer2);
  fn("spouse_link", s.spouse_link);
  fn("data_labour_status", s.data_labour_status);
}

// True when a population is in memory (its `cons` array is allocated).
bool population_in_memory(const Job& job);

// Creates the arrays of the store for `row_count` rows; `year_span` is the
// column count of the outcome arrays (the years held, or more for a starting
// population built with years back). Reads `years_held` from the store and the
// job's options and child counts. Stops fatally when a store is present.
void allocate_population_characteristics(Job& job, int row_count, int year_span);

// Releases every present array; the frame counts stay.
void deallocate_population_characteristics(Job& job);
