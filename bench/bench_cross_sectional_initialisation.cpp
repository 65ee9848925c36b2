// The family-history search of the cross-sectional initialisation on 10,000
// persons: couples and singles that a few histories reproduce, and a share of
// persons (per mille, the argument) with an observed child that the history
// cannot produce, each of whom takes the full 24999 rebuilds.

#include <benchmark/benchmark.h>

#include "events/events_testing.h"
#include "population/cross_sectional_initialisation.h"

namespace {

struct TenThousand : EventFixture {
  explicit TenThousand(int unmatched_per_mille) : EventFixture(16, 10000, 12, 4) {
    DerivedParameters& d = derived();
    for (int m = 1; m <= 7; ++m) d.PartnershipRateTables(m).fill(0.3);
    for (int m = 8; m <= 14; ++m) d.PartnershipRateTables(m).fill(0.4);
    d.AgeYearDemographicProfiles(1).fill(0.0);
    job().options.ModelOptions(18) = 1;
    job().settings.start_from_cross_section = 1;
    job().settings.demographic_projection_start_year = 2018;
    job().run.uniform_generator.use_seed(3);
    Innovations& in = job().innovations;
    in.disabled_children_by_age.resize(rows, in.children_by_age.extent(2),
                                       in.children_by_age.extent(3));
    PopulationStore& p = job().population;
    p.spouse_link.allocate(rows, years);
    for (int r = 1; r <= rows; ++r) {
      p.age(r, 4) = 22 + r % 8;
      const bool couple = r % 3 != 0 && !(r % 3 == 1 && r == rows);
      p.ben_unit(r, 4) = couple ? (r % 3 == 1 ? r : r - 1) : r;
      if (couple && r % 3 == 2) p.age(r, 4) = p.age(r - 1, 4);
      const int h = static_cast<int>(p.age(r, 4)) - 20 + d.table_age_offset + 1;
      in.adults_by_age(r, h + 1) = couple ? 2 : 1;
      if (r % 1000 < unmatched_per_mille) in.children_by_age(r, h + 1, 2) = 1;
      for (int i = 1; i <= in.family_event_draws.extent(2); ++i)
        in.family_event_draws(r, i) = 0.013 * ((7 * r + 3 * i) % 71) + 0.02;
    }
  }
};

void BM_CrossSectionalInitialisation(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TenThousand f(static_cast<int>(state.range(0)));
    CrossSectionWork work;
    std::int32_t row_count = 0;
    state.ResumeTiming();
    DEMOG_PREALLOCATE(f.job(), work, 0, row_count);
    benchmark::DoNotOptimize(row_count);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CrossSectionalInitialisation)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
