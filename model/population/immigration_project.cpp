/*
 * Adds the immigrants of one projection year by copying people already in the population. Targets
 * by age band, region, type and income category are set up first, with income fifths by age from
 * the year before. Donors are then picked by stored uniform draws, and a donor's household is
 * copied when some type still has room for it. Copies are numbered and linked in draw order, and
 * their histories are completed in parallel after the last draw. Years up to the cross-section
 * year add nobody; there the money of arrivals is copied from their donors again.
 */
#include "population/immigration_project.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/ordered_parallel_for.h"
#include "core/parallel_for.h"
#include "core/parallel_rows.h"
#include "core/parallel_sort.h"
#include "events/event_table_reads.h"
#include "numerics/ranking.h"
#include "population/person_histories.h"
#include "population/total_wealth.h"

namespace {

// Bands for adults only: 1 is never returned, as the targets keep it for children. The cuts lie
// halfway between whole ages, so 24 falls in band 2 and 25 in band 3.
int age_band(double age) {
  if (age < 24.5) return 2;
  if (age < 34.5) return 3;
  if (age < 44.5) return 4;
  if (age < 64.5) return 5;
  return 6;
}

// Numbers bands 2 to 6 and fifths 1 to 5 as 1 to 25: band 3 in fifth 2 gives 2 + 5 = 7.
// immigration_targets lays out its category targets in the same way, so the two must change
// together.
int category_of(int band, int quintile) { return (band - 1) + 5 * (quintile - 1); }

int year_of(const Job& job, int t) {
  return nint(job.options.SimulationFrameOptions(3)) + t - job.population.reference_period;
}

template <typename A>
void copy_if(A& a, std::int32_t to, std::int32_t from, int t) {
  if (a.present()) a(to, t) = a(from, t);
}

// The rows of the store by person number, built once per call: first_row(n)
// is the lowest row whose number rounds to n, 0 if none does.
class RowsByNumber {
 public:
  explicit RowsByNumber(const StoreVec& psnno) {
    const std::int32_t rows = psnno.size();
    entries_.reserve(static_cast<std::size_t>(rows));
    for (std::int32_t k = 1; k <= rows; ++k) entries_.push_back({nint(psnno(k)), k});
    parallel_sort_distinct(entries_);
  }
  std::int32_t first_row(std::int32_t number) const {
    // Row numbers start at 1, so searching with row 0 lands on the first entry of the number, the
    // one with the lowest row.
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{number, 0});
    return it != entries_.end() && it->number == number ? it->row : 0;
  }

 private:
  struct Entry {
    std::int32_t number;
    std::int32_t row;
    bool operator<(const Entry& o) const {
      return number != o.number ? number < o.number : row < o.row;
    }
  };
  std::vector<Entry> entries_;
};

// Step 2: money variables of the immigrants arriving in t copied again.
void refresh_arrivals(Job& job, int t, std::int32_t row_count) {
  PopulationStore& p = job.population;
  const RowsByNumber rows_by_number(p.psnno);
  for (std::int32_t r = 1; r <= row_count; ++r) {
    if (nint(p.age(r, t)) != nint(p.immig_age(r))) continue;
    // donor holds a person number, not a row, hence the lookup; an arrival whose donor is not
    // found keeps its amounts.
    const std::int32_t j = rows_by_number.first_row(nint(p.donor(r)));
    if (j == 0) continue;
    for (StoreArray2* a : {&p.cp1, &p.cp2, &p.unempins})
      if (a->present()) (*a)(r, t) = 0;
    for (StoreArray2* a : {&p.dppart, &p.ind_eff, &p.isa, &p.obw, &p.PPcr, &p.training})
      copy_if(*a, r, j, t);
    if (p.OPpen.present()) {
      p.OPpen(r, t) = p.OPpen(j, t);
      copy_if(p.OPpenb, r, j, t);
    }
    if (p.PPpen.present()) {
      p.PPpen(r, t) = p.PPpen(j, t);
      copy_if(p.PPpenb, r, j, t);
    }
    for (StoreArray2* a : {&p.humcap, &p.ret, &p.w}) (*a)(r, t) = (*a)(j, t);
    set_total_wealth(p, r, t);
    p.prec(r, 1) = p.prec(j, 1);
  }
}

struct Creation {
  std::int32_t next_number = 0;
  int type = 0;
};

// Step 12: row n copies row `from`; its history is completed once the draws end.
std::int32_t create_row(Job& job, CrossSectionWork& work, int t, std::int32_t& row_count,
                        std::int32_t from, Creation& c) {
  PopulationStore& p = job.population;
  Innovations& in = job.innovations;
  const JobOptions& o = job.options;
  const std::int32_t n = ++row_count;
  if (n > p.psnno.size()) internal_error("immigrant row beyond the store");
  // row_count belongs to the caller and moves on with every copy. Taking the last place,
  // population_size, records the store as full with the year before t, and the draw loop stops on
  // that record.
  if (n == job.settings.population_size) record_store_full(work.status, year_of(job, t) - 1);
  // next_number starts at the highest number in the store, so each new person gets an unused one;
  // donor keeps the source's person number, which refresh_arrivals looks up.
  p.psnno(n) = ++c.next_number;
  p.donor(n) = p.psnno(from);
  p.immig_age(n) = p.age(from, t);
  if (p.immig_type.present()) p.immig_type(n) = c.type;
  p.yrenter(n) = o.SimulationFrameOptions(3) + t - p.reference_period;
  for (StoreArray2* a : {&p.age, &p.na, &p.nk, &p.eqs, &p.region, &p.humcap, &p.ret, &p.w})
    (*a)(n, t) = (*a)(from, t);
  p.bcohort(n) = p.bcohort(from);
  p.prec(n, 1) = p.prec(from, 1);
  for (StoreArray3* a : {&p.nk_all, &p.nkd_all})
    if (a->present())
      for (int g = 1; g <= a->extent(3); ++g) (*a)(n, t, g) = (*a)(from, t, g);
  if (p.education.present()) p.education(n, 1) = p.education(from, 5);
  for (StoreArray2* a : {&p.dppart, &p.hlthstate, &p.carer, &p.ind_eff, &p.isa, &p.obw, &p.PPcr,
                         &p.pubsec, &p.semp, &p.training})
    copy_if(*a, n, from, t);
  if (p.OPpen.present()) {
    p.OPpen(n, t) = p.OPpen(from, t);
    copy_if(p.OPpenb, n, from, t);
  }
  if (p.PPpen.present()) {
    p.PPpen(n, t) = p.PPpen(from, t);
    copy_if(p.PPpenb, n, from, t);
  }
  for (StoreArray2* a : {&p.cp1, &p.cp2, &p.unempins})
    if (a->present()) (*a)(n, t) = 0;
  set_total_wealth(p, n, t);
  for (int j = 1; j <= p.inherit_age.extent(2); ++j) p.inherit_age(n, j) = 999;
  for (int j = 1; j <= p.inherit_val.extent(2); ++j) p.inherit_val(n, j) = 0;
  const double age = p.age(from, t);
  if (nint(age) < nint(in.education_age_bound_1(from))) {
    if (p.student.present()) p.student(n, t) = p.student(from, t);
    in.education_age_bound_1(n) = in.education_age_bound_1(from);
  }
  in.education_age_bound_2(n) = in.education_age_bound_2(from);
  // The household tables are shifted by table_age_offset against the life index below: with a
  // first age of 20 and an offset of 5, age 30 is column 16 here and 11 there. Only the column of
  // the arrival age is copied.
  const int h = nint(age - o.ModelOptions(6)) + job.derived.table_age_offset + 1;
  table_at(in.adults_by_age, "adults_by_age", n, h) = in.adults_by_age(from, h);
  for (int k = 1; k <= in.children_by_age.extent(3); ++k)
    in.children_by_age(n, h, k) = in.children_by_age(from, h, k);
  if (in.disabled_children_by_age.size() > 0)
    for (int k = 1; k <= in.disabled_children_by_age.extent(3); ++k)
      in.disabled_children_by_age(n, h, k) = in.disabled_children_by_age(from, h, k);
  const int life = nint(age - o.ModelOptions(6)) + 1;
  table_at(in.health_state_by_age, "health_by_age", n, life) = in.health_state_by_age(from, life);
  if (in.carer_status_by_age.size() > 0)
    in.carer_status_by_age(n, life) = in.carer_status_by_age(from, life);
  return n;
}

// The history of a new row and its forward projection flags. A row's own
// records alone are read and written, and the donor draws read only rows that
// were there before the call, so the new rows are finished after the draws,
// in parallel; a stop is the one the first failing row gives.
void finish_rows(Job& job, CrossSectionWork& work, int t, const std::vector<std::int32_t>& rows) {
  PopulationStore& p = job.population;
  parallel_for_first_failure_in_order(
      0, static_cast<std::int64_t>(rows.size()), [&](int, std::int64_t k) {
        const std::int32_t n = rows[static_cast<std::size_t>(k)];
        // create_row sets the age in period t alone, so the histories must be completed before
        // later ages are tested for the flags: 1 for the arrival period, 2 for each later one with
        // an age.
        complete_person_histories(job, n);
        if (work.forward_projection_flags)
          for (int s = t; s <= p.years_held; ++s)
            if (p.age(n, s) > 0.5)
              table_at(*work.forward_projection_flags, "forward_projection_flags", n, s) =
                  s == t ? 1 : 2;
      });
}

void copy_wage_offers(Job& job, std::int32_t n, std::int32_t from, int t) {
  PopulationStore& p = job.population;
  copy_if(p.wage_offer, n, from, t);
  copy_if(p.wage_offer2, n, from, t);
}

}  // namespace

ImmigrationTargets immigration_targets(const Job& job, int year) {
  const OptionRecord& eo = job.options.EconomyOptions;
  const MigrationTables& m = job.migration;
  const int R = nint(eo(64)), O = nint(eo(67)) + 1;
  // Years outside the tables use the nearest end: with tables from 2010 to 2020, 2025 reads index
  // 11 and 2005 index 1.
  const int yi = nint(std::min(eo(69), std::max<double>(year, eo(68))) - eo(68) + 1);
  const double scale = job.options.SimulationFrameOptions(1);
  ImmigrationTargets x;
  x.band.resize(6, R, O);
  x.category.resize(25, O);
  std::mutex total_lock;
  std::int64_t total = 0;
  parallel_for(1, O + 1, Schedule::kStatic, [&](int, std::int64_t i64) {
    const int i = static_cast<int>(i64);
    std::int64_t own = 0;
    for (int b = 1; b <= 6; ++b)
      for (int j = 1; j <= R; ++j) {
        // Cells get 1% of slack and are scaled to the simulated population: a count of 1000 at a
        // scale of 100 gives 10.1, stored as 10.
        const std::int32_t v = nint(table_at(m.M5, "immigrant_counts", b, yi, j, i) * 1.01 / scale);
        x.band(b, j, i) = v;
        own += v;
      }
    // Category targets split the adults of a band, summed over regions, by income fifth; b runs
    // one below the band number, and band 1, the children, has no category.
    for (int b = 1; b <= 5; ++b) {
      std::int64_t sum = 0;
      for (int j = 1; j <= R; ++j) sum += x.band(b + 1, j, i);
      for (int c = 5; c >= 1; --c)
        x.category(b + 5 * (c - 1), i) =
            nint(table_at(m.M3, "immigrant_income_shares", b, c, i) * static_cast<double>(sum));
    }
    // Each type writes its own cells without a lock; only the total is shared, and whole numbers
    // add to the same sum in whatever order.
    std::lock_guard<std::mutex> hold(total_lock);
    total += own;
  });
  // Takes the 1% out again: 1010 places give 1000 persons, so the cells have a little more room
  // than the draws must fill.
  x.persons = nint(static_cast<double>(total) / 1.01);
  return x;
}

namespace {

constexpr int kQuintileAges = 58;  // 18 .. 75, the last taking everyone older

// The walk of the rows of age index i (rows[0..n-1]) in ascending order of
// income: each fifth of the age's count passed sets the age's next bound.
void walk_age_quintiles(IncomeQuintiles& q, int i, const std::int32_t* rows, std::size_t n,
                        double count) {
  // With ten rows a fifth is two, so the bounds are the incomes of rows 3, 5, 7 and 9. A count of
  // five or fewer sets no bound. The count may exceed n, since the first age also counts people
  // under 18, who are not in its list.
  if (!(count > 5)) return;
  int seen = 0, quintile = 1;
  for (std::size_t k = 0; k < n && quintile < 5; ++k)
    if (++seen > quintile * count / 5) q.bounds(i, quintile++) = q.equivalent_income(rows[k]);
}

}  // namespace

IncomeQuintiles income_quintiles(const Job& job, int t) {
  const PopulationStore& p = job.population;
  const std::int32_t N = p.unit_count;
  IncomeQuintiles q;
  q.bounds.resize(kQuintileAges, 4);
  q.equivalent_income.resize(N);
  // Rows of ages 18 and over by age (row order kept), as a counting sort. The
  // rows' incomes and ages are found in parallel runs, each thread counting
  // its rows apart: whole numbers, so the totals do not depend on the order.
  struct Tally {
    std::vector<double> counts = std::vector<double>(kQuintileAges + 1, 0.0);
    std::vector<std::int32_t> first = std::vector<std::int32_t>(kQuintileAges + 1, 0);
    bool unordered = false;
  };
  std::vector<Tally> tallies(static_cast<std::size_t>(std::max(1, max_threads())));
  std::vector<std::int8_t> age_of_row(static_cast<std::size_t>(std::max(N, 0)), -1);
  parallel_for_rows(1, N, [&](int thread_id, std::int64_t row) {
    const auto r = static_cast<std::int32_t>(row);
    Tally& tally = tallies[static_cast<std::size_t>(thread_id)];
    if (!(p.age(r, t - 1) > 0.5)) return;
    const double income = p.prett(r, t - 1) / p.eqs(r, t - 1);
    q.equivalent_income(r) = income;
    // Zero income over a zero scale is not a number; one such row switches all ages to the ranking
    // route.
    tally.unordered = tally.unordered || std::isnan(income);
    tally.counts[static_cast<std::size_t>(std::clamp(nint(p.age(r, t - 1) - 17), 1, kQuintileAges))] += 1;
    const int age = nint(p.age(r, t - 1));
    if (age < 18) return;
    const int i = std::min(age, 75) - 18;
    age_of_row[static_cast<std::size_t>(r - 1)] = static_cast<std::int8_t>(i);
    // Counted one slot up, so that the running sum below turns counts into starts: 3 rows aged 18
    // and 2 aged 19 give 0, 3, 5, and slot i + 1 is also the end of age i.
    ++tally.first[static_cast<std::size_t>(i) + 1];
  });
  Vec1<double> counts(kQuintileAges);
  std::vector<std::int32_t> first(kQuintileAges + 1, 0);
  bool unordered = false;
  for (const Tally& tally : tallies) {
    for (int i = 1; i <= kQuintileAges; ++i) {
      counts(i) += tally.counts[static_cast<std::size_t>(i)];
      first[static_cast<std::size_t>(i)] += tally.first[static_cast<std::size_t>(i)];
    }
    unordered = unordered || tally.unordered;
  }
  for (int i = 1; i <= kQuintileAges; ++i)
    first[static_cast<std::size_t>(i)] += first[static_cast<std::size_t>(i) - 1];
  std::vector<std::int32_t> rows(static_cast<std::size_t>(first.back()));
  auto place_rows = [&](auto row_at) {
    std::vector<std::int32_t> next(first.begin(), first.end() - 1);
    for (std::int32_t k = 1; k <= N; ++k) {
      const std::int32_t r = row_at(k);
      const int i = age_of_row[static_cast<std::size_t>(r - 1)];
      if (i >= 0) rows[static_cast<std::size_t>(next[static_cast<std::size_t>(i)]++)] = r;
    }
  };
  const Vec1<double>& income = q.equivalent_income;
  if (!unordered) {
    place_rows([](std::int32_t k) { return k; });
  } else {
    // An income that is not a number has no place in an order by value: the
    // stable ranking of every row decides the order within each age.
    Vec1<std::int32_t> ranking(N);
    rank_real_vector(income, ranking);
    place_rows([&](std::int32_t k) { return ranking(k); });
  }
  // Each age apart: its rows in ascending income, equal incomes in row order
  // (the order of the stable ranking of all rows, restricted to the age).
  parallel_for(0, kQuintileAges, Schedule::kDynamic, [&](int, std::int64_t i64) {
    const int i = static_cast<int>(i64);
    std::int32_t* begin = rows.data() + first[static_cast<std::size_t>(i)];
    std::int32_t* end = rows.data() + first[static_cast<std::size_t>(i) + 1];
    // Skipped after the ranking, whose order already stands; comparing incomes that are not
    // numbers would break the strict ordering std::sort requires.
    if (!unordered)
      std::sort(begin, end, [&](std::int32_t a, std::int32_t b) {
        return income(a) != income(b) ? income(a) < income(b) : a < b;
      });
    walk_age_quintiles(q, i + 1, begin, static_cast<std::size_t>(end - begin), counts(i + 1));
  });
  return q;
}

void IMMIGRATION_PROJECT(Job& job, CrossSectionWork& work, std::int32_t t,
                         std::int32_t& row_count) {
  PopulationStore& p = job.population;
  const JobSettings& js = job.settings;
  const int year = year_of(job, t);
  // Donors and income bounds are read from period t - 1, so period 1 cannot be projected.
  if (t < 2 || t > p.years_held)
    fatal_stop({"evolving cross-section asked for period " + std::to_string(t),
                "expected a period within 2.." + std::to_string(p.years_held), kContactSupport});
  if (year <= js.evolving_cross_section_year) {
    refresh_arrivals(job, t, row_count);
    return;
  }
  if (row_count >= js.population_size) return;

  Creation c;
  double largest = 0;
  for (int r = 1; r <= p.psnno.size(); ++r) largest = std::max(largest, p.psnno(r));
  c.next_number = nint(largest);
  ImmigrationTargets target = immigration_targets(job, year);
  const IncomeQuintiles q = income_quintiles(job, t);
  if (target.persons <= 0) return;

  const int O = target.band.extent(3);
  Array3<std::int32_t> band_count(target.band.extent(1), target.band.extent(2), O);
  Array2<std::int32_t> category_count(25, O);
  const Array2<double>& u16 = job.innovations.immigration_projection_draws;
  const std::int32_t N = p.unit_count;
  const int columns = js.age_count;
  std::int32_t s = 1;
  // The draws are read down a column of population_size values and on into the next, wrapping to
  // the first after age_count. The starting column moves on with the period, so successive years
  // begin at different draws.
  int column = t - p.reference_period;
  if (column < 1 || column > columns) column = 1;
  std::int64_t created = 0, draws = 0;
  // Full cells can make the loop refuse donor after donor, so it gives up after 200 draws per
  // wanted person, 10000 for 50.
  const std::int64_t bound = 200 * static_cast<std::int64_t>(target.persons);
  bool store_filled = false, bound_reached = false;
  std::vector<std::int32_t> new_rows;
  while (created < target.persons && !store_filled) {
    if (draws >= bound) {
      bound_reached = true;
      break;
    }
    ++draws;
    const double u = table_at(u16, "immigration projection draws (innovation 16)", s, column);
    if (++s > js.population_size) {
      s = 1;
      if (++column > columns) column = 1;
    }
    const std::int32_t d = std::clamp(nint(N * u), 1, N);
    if (!(p.age(d, t - 1) > 0.5) || !(p.age(d, t) > 0.5)) continue;
    const int g = nint(p.region(d, t));
    const int b = age_band(p.age(d, t));
    const int A = std::clamp(nint(p.age(d, t - 1)), 18, 75);
    // The first bound not below the income decides: with bounds 10, 20, 30 and 40, an income of 20
    // is in fifth 2, and 45 passes them all into 5. An income that is not a number also ends in 5.
    int quintile = 5;
    for (int k = 1; k <= 4; ++k)
      if (q.bounds(A - 17, k) >= q.equivalent_income(d)) {
        quintile = k;
        break;
      }
    const int k = category_of(b, quintile);
    const bool couple = p.na(d, t) > 1.5;
    std::int32_t e = 0;
    if (couple) {
      e = p.spouse_link(d, t);
      if (e == 0) fatal_stop({"spouse not pre-allocated 6 - please contact TOVEK for support"});
    }
    // A partner in another age band fills a cell of its own, in the same income fifth as the drawn
    // person; in the same band both count in one cell.
    const int pb = couple ? age_band(p.age(e, t)) : 0;
    const bool partner_cell = couple && pb != b;
    const int pk = partner_cell ? category_of(pb, quintile) : 0;
    // Types are tried in ascending order and the first with room takes the household. The counts
    // it would reach are worked out apart and stored only after the rows are made, so a refused
    // type changes nothing. A couple in one band needs two places: at 4 of 5 it is refused while a
    // single fits.
    for (int i = 1; i <= O; ++i) {
      int nd = table_at(band_count, "band counts", b, g, i) + 1;
      int nx = category_count(k, i) + 1;
      const int nc = nint(p.nk(d, t)) + band_count(1, g, i);
      if (couple && !partner_cell) {
        ++nd;
        ++nx;
      }
      const int pd = partner_cell ? band_count(pb, g, i) + 1 : 0;
      const int px = partner_cell ? category_count(pk, i) + 1 : 0;
      // Only the adults take store rows, so na is tested against the space left; children take up
      // places in band 1.
      if (nd > target.band(b, g, i) || (partner_cell && pd > target.band(pb, g, i)) ||
          nc > target.band(1, g, i) || nx > target.category(k, i) ||
          (partner_cell && px > target.category(pk, i)) ||
          nint(p.na(d, t)) + row_count > js.population_size)
        continue;
      c.type = i;
      // Read from the donor so that the copy of the reference adult gives the new unit its number,
      // whichever of the two was drawn.
      const bool donor_is_reference = nint(p.psnno(d)) == nint(p.ben_unit(d, t));
      const std::int32_t n = create_row(job, work, t, row_count, d, c);
      copy_wage_offers(job, n, d, t);
      new_rows.push_back(n);
      if (couple) {
        const std::int32_t m = create_row(job, work, t, row_count, e, c);
        copy_wage_offers(job, m, d, t);
        p.spouse_link(m, t) = n;
        p.spouse_link(n, t) = m;
        const double unit = donor_is_reference ? p.psnno(n) : p.psnno(m);
        p.ben_unit(n, t) = unit;
        p.ben_unit(m, t) = unit;
        new_rows.push_back(m);
      } else {
        p.ben_unit(n, t) = p.psnno(n);
        if (p.spouse_link.present()) p.spouse_link(n, t) = 0;
      }
      band_count(b, g, i) = nd;
      category_count(k, i) = nx;
      band_count(1, g, i) = nc;
      if (partner_cell) {
        band_count(pb, g, i) = pd;
        category_count(pk, i) = px;
      }
      // Children count as persons here: a couple with two children adds 4, so the last household
      // may carry created past the target.
      created += nint(p.na(d, t) + p.nk(d, t));
      store_filled = work.status.store_full == 1;
      break;
    }
  }
  // Runs however the loop ended, so rows made before a full store or the draw bound stopped it are
  // completed too.
  finish_rows(job, work, t, new_rows);
  if (bound_reached)
    job.console().line("evolving cross-section: donor draws ended at their bound in " +
                       std::to_string(year));
}
