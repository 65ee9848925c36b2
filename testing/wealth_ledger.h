#pragma once
// The wealth ledger of a saved population: for every year to the next, where
// the population's free wealth went. Read from a saved set in the stream form
// (exact reals), so that a unit's wealth next year can be held against its
// resources at the end of the year to the penny.
//
// A unit of year y is the set of present rows (age > 0.5) with one ben_unit;
// its wealth and its period's amounts are those of its reference row (both
// rows of a couple carry them). Its resources at the end of the year are
//   R = w(y) + 52 x (net + hsguret - cons - comexcc - comexhl - comexhs
//                    - comexot - the indirect-tax amounts held)
//       + in the year it takes its pensions, their lump sums after tax less
//         the free wealth it turns into an annuity,
// in the money of the saved set (wealth is saved as 52 weekly amounts, the
// period's amounts as weekly ones). The units of year y and of year y + 1
// are joined by the adults present in both years; each group so joined is
// one movement of wealth, classified by what happened to its adults:
// carried (the same adults), marriage (two singles become one couple),
// separation (a couple becomes two units), break-up (a partner died or left),
// the dead or emigrants leaving with everything, and arrivals (entrants and
// immigrants, no adult present the year before). A movement's residual is
// the next year's wealth less its inheritances received, less the resources
// it came from, less what the bound of no wealth below 0 gave (shown apart
// as the consumption beyond resources).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The variables of a saved set in the stream form.
class SavedStreamPopulation {
 public:
  // Reads popn_reference.dat and the named variables present (an absent
  // variable file is left out; has() tells).
  SavedStreamPopulation(const std::filesystem::path& job_directory,
                        const std::vector<std::string>& names);
  int rows() const { return rows_; }
  int years() const { return years_; }
  int first_year() const { return first_year_; }
  bool has(const std::string& name) const { return values_.count(name) > 0; }
  // Row 1.., column 1.. (a per-row variable has columns 1..its width).
  double operator()(const std::string& name, int row, int column) const;
  int columns(const std::string& name) const;

 private:
  int rows_ = 0, years_ = 0, first_year_ = 0;
  std::map<std::string, std::vector<double>> values_;
};

// The kinds of movement of a year.
enum class Movement { kCarried, kMarriage, kSeparation, kBreakUp, kOther, kCount };

struct LedgerYear {
  int year = 0;           // the year y of the movement y -> y + 1
  bool last = false;      // the last year held: no movement, only the shortfall
  int units = 0;          // units of year y
  double opening = 0.0;   // total wealth of year y (reference rows)
  double closing = 0.0;   // total wealth of year y + 1
  // Flows, each signed as it changes the total.
  double saving = 0.0;          // sum over every unit of R - w(y) - its pension take-up
  // At the take-up of pensions: the lump sums after their tax, less the free
  // wealth turned into an annuity (both in the units' resources R).
  double pension_take_up = 0.0;
  double lump_sums = 0.0;           // after their tax
  double annuity_purchases = 0.0;   // free wealth turned into an annuity (negative)
  int units_taking_pensions = 0;
  double inheritances = 0.0;    // received by reference rows in y + 1
  double estates = 0.0;         // minus the resources of units whose adults all died
  double emigrants = 0.0;       // minus what emigrants took with them
  double arrivals = 0.0;        // wealth of units without an adult of year y
  // What the bound at 0 gave units that ended below it by more than a penny.
  double beyond_resources = 0.0;
  double residual[static_cast<int>(Movement::kCount)] = {};
  // Break-ups where one partner emigrates and the other stays: the emigrant
  // takes its share of the unit's resources (a reference adult the share it
  // keeps at a parting, a partner the rest), booked among the emigrants; the
  // stayer's wealth next year is held against the other share.
  int emigrant_break_ups = 0;
  int count[static_cast<int>(Movement::kCount)] = {};
  int conserved[static_cast<int>(Movement::kCount)] = {};  // within a penny an adult
  // Units of year y (every year, the last one too) whose resources at the end
  // of the year are below 0 by more than a penny, and their shortfall.
  int units_beyond_resources = 0;
  double shortfall = 0.0;
  // Arriving rows whose total wealth w2 is not their own balances' sum.
  int arrivals_without_their_total = 0;
  // Immigrants (arriving at their immig_age) whose wealth is not that of the
  // row they copy (donor), where that row is held, before the donor's
  // inheritances of the year.
  int immigrants_unlike_their_donor = 0;
  int immigrants = 0;
  // The part of `inheritances` that fell due on a partner's row, received on
  // its unit's reference row.
  double inheritances_of_partners = 0.0;
  // Each estate of the year (a unit whose adults all died, with more than
  // half a unit of money a week) shared out once: the inheritances falling
  // due next year, every one a share W / k of one estate W among k heirs,
  // are matched to the estates. An estate none of whose shares is found is
  // left without an heir (no child present next year and no one of the
  // population's heir search: it leaves the population); shares the
  // heirs' rows had no free slot for are lost to the full rows; an
  // inheritance matched to no estate is one given beyond the estates.
  int estates_bequeathed = 0;              // estates above the threshold
  double estates_below_the_threshold = 0.0;  // minus their money
  double estates_without_an_heir = 0.0;    // minus their money
  int estates_without_an_heir_count = 0;
  double shares_lost_to_full_rows = 0.0;   // minus the shares not given
  double inheritances_without_an_estate = 0.0;
  int inheritances_without_an_estate_count = 0;

  double named_flows() const {
    return saving + pension_take_up + inheritances + estates + emigrants + arrivals +
           beyond_resources;
  }
  double residuals() const {
    double total = 0.0;
    for (double r : residual) total += r;
    return total;
  }
};

// Stocks of the saved set the ledger does not follow; a set holding one of
// them (savings accounts, a business, an unemployment account) needs more
// flows. The pension pots are followed where they meet free wealth, at their
// take-up: what goes into them and what they earn before it, and the annuity
// income after it (in net), leave free wealth through net income.
std::vector<std::string> unfollowed_stocks(const SavedStreamPopulation& set);

// The job's terms of pension take-up, which the saved set does not hold: the
// shares of each pot paid as a lump sum, the tax rate on lump sums (the job
// has to tax every age band alike for the ledger to follow it), the share of
// free wealth that buys an annuity and the price of a pot unit (weekly).
struct PensionTakeUpTerms {
  bool occupational = false, personal = false;
  double occupational_lump_share = 0.0, personal_lump_share = 0.0;
  double lump_sum_tax_rate = 0.0;
  double wealth_annuity_share = 0.0;
  double pot_unit_price = 0.0;
};

// The job's terms the ledger follows beyond the saved set.
struct LedgerTerms {
  PensionTakeUpTerms pensions;
  // The share of free wealth the reference adult keeps when a couple parts
  // with both alive (ExpectationOptions element 16); the partner takes the
  // rest, and an emigrant takes its share abroad.
  double wealth_kept_at_parting = 1.0;
  // Bequests on (EconomyOptions element 50): the estates are matched to the
  // inheritances of the year.
  bool bequests = false;
};

// The variables the ledger and the checks below read.
std::vector<std::string> ledger_variables();

// One entry per year of the set; the last entry (the last year) has only the
// units and their shortfall, having no next year.
std::vector<LedgerYear> wealth_ledger(const SavedStreamPopulation& set, const LedgerTerms& terms);

// A unit of a year column: its reference row and its adults' rows, in row
// order.
struct SavedUnit {
  int reference = 0;
  std::vector<int> adults;
};
// The units of a year column by ben_unit.
std::map<long long, SavedUnit> saved_units(const SavedStreamPopulation& set, int column);

// How many of the checked items hold, and the first that does not.
struct CheckTally {
  int checked = 0;
  int failing = 0;
  double largest = 0.0;   // the largest difference, in the check's money
  std::string first;      // the first failing item, for a test's message
  void add(double difference, double tolerance, const std::string& item);
};

// Net income from its saved parts, for every unit-year: earnings, private
// pensions in payment, the counted return on housing and investment income,
// the seven benefits (the UK tax functions pay the state pension in the
// first), less the seven taxes (without the tax on the year's pension lump
// sums, which taxagg also holds), national insurance and the employee pension
// contributions; weekly, to a penny. Also benagg and taxagg from their
// components. The tax functions' further terms are taken to be nothing: a
// deduction from earnings (PolicyParameters element 66, the tax output that
// is not saved), an untaxed share of pensions and the tax residual profiles.
CheckTally net_income_from_parts(const SavedStreamPopulation& set, const PensionTakeUpTerms& terms);

// The growth of the private pension pots before their take-up, as the
// forward step grows them: ModelOptions elements 11 and 26 say which pots
// are held, PensionOptions element 180 is the occupational pot's return and
// element 36 the personal pot's (neither stochastic nor charged: the ledger
// refuses a job that has them so).
struct PotTerms {
  bool occupational = false, personal = false;
  double occupational_return = 0.0, personal_return = 0.0;
  double pot_unit_price = 0.0;
  // The pot's bound next year, in pot units: the grid's upper bound of the
  // pot at the next age, by this year's age (a couple's; half of it a
  // single's when PensionOptions element 17 sets the bounds per adult; an age
  // without an entry has none), and the job's largest pension value
  // (PensionOptions element 41 with 40 for the occupational pot, 39 for the
  // personal one).
  std::map<int, double> occupational_bound, personal_bound;
  bool bound_per_adult = false;
  double occupational_cap = 1e300, personal_cap = 1e300;
};

// For every unit of a year whose adults are the same the next year and which
// has no private pension in payment (peninc 0: before its receipt age), each
// pot next year is this year's grown at its return plus the year's
// contributions (saved as 52 weekly amounts), held at its bound; held in
// money (pot units times the pot price, 52 times), to a penny.
CheckTally pot_ledger(const SavedStreamPopulation& set, const PotTerms& terms);

// The return on wealth: every unit-year's investment income (ninvinc,
// weekly) is the year's safe return on the share of its free wealth that is
// not the home, (1 - AgeSchedules column 9 at the reference adult's age),
// in the year of take-up the wealth with the lump sums after their tax and
// less what turns into an annuity; to a penny. Units in debt pay the borrowing rate and are counted apart.
struct ReturnTerms {
  PensionTakeUpTerms pensions;
  std::map<int, double> safe_return;  // by calendar year (a rate)
  std::map<int, double> home_share;   // by age
};
struct ReturnTally {
  CheckTally income;
  int in_debt = 0;
};
ReturnTally return_on_wealth(const SavedStreamPopulation& set, const ReturnTerms& terms);

// The variables a partner's row repeats from its unit's reference row in
// every year both are a couple: the unit's money, income, spending and
// stocks.
std::vector<std::string> partner_row_variables();
// Every partner row of a couple, every year, against its reference row.
CheckTally partner_rows_repeat_their_unit(const SavedStreamPopulation& set);

// The pension items and wealth where a couple parts. A survivor (one
// partner dead, the other on its own next year) holds the couple's pension
// items of next year (the pots grown as the pot check grows them, an
// annuity in payment at PensionOptions element 164) times the survivor's
// share (ExpectationOptions element 22), converted to pot units when a
// survivor younger than the earliest pension age takes over the pension of
// a partner already in receipt (the pot unit's price over the annuity
// factor of the survivor's next age), held at its own single bound. At a
// separation with both staying the reference adult keeps the shares of
// elements 16 (free wealth, of the unit's resources) and 20 (pension items)
// and the partner takes the rest (converted as a survivor's), each held at
// its single bound. Where the saved set holds the savings account (isa),
// the couple's balance next year is this year's grown at its return
// (ExpectationOptions element 27 at 0: a safe one) plus the year's saving
// (isa_cont, weekly) and goes whole to a survivor; at a separation the
// reference adult keeps element 29's share and the partner takes the rest
// (the grid's bound of the balance is not applied).
// Units taking their pensions that year are left out.
struct PartingTerms {
  PotTerms pots;
  double annuity_growth = 0.0;        // PensionOptions element 164
  double survivor_share = 1.0;        // ExpectationOptions element 22
  double wealth_kept = 1.0;           // element 16
  double pensions_kept = 1.0;         // element 20
  double isa_growth = 1.0;            // element 26
  double isa_kept = 1.0;              // element 29
  int earliest_pension_age = 0;
  // The annuity factor of an age next year in a calendar year.
  std::function<double(int next_age, int calendar_year)> annuity_factor;
};
struct PartingTally {
  CheckTally survivors, separations;
  int survivors_with_pensions = 0, separations_with_pensions = 0;
  int converted = 0;      // survivors' items converted to pot units
  int with_isa = 0;       // partings with a savings balance
  int left_out = 0;       // partings in a year of take-up
};
PartingTally parting_ledger(const SavedStreamPopulation& set, const PartingTerms& terms);

// The table of the flows, one line a year, for a test's message.
std::string ledger_table(const std::vector<LedgerYear>& ledger);

const char* movement_name(Movement m);
