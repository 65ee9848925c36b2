#pragma once
// The settings that follow the interest rate: the gross rate
// (ExpectationOptions element 1), the rates ExpectationOptions 6 and 7 and
// PensionOptions 36 and 180, the gross factor ExpectationOptions 8, and the
// yearly series of MacroYearSeries 1 (risky_r) to 5: 1 to 3 gross factors, 4
// and 5 rates. The general-equilibrium job keeps them in proportion to its
// trial rate; the elasticities job shifts them all by one amount.
//
// A risky_r year of 0 or below is a year without a value (the derivation
// writes -999 there): it stays as it is, so that no rescaling or shift ever
// turns it into a return.

#include <array>

#include "core/job.h"

struct InterestRateSettings {
  double gross_rate = 0;  // ExpectationOptions element 1
  double expectation6 = 0, expectation7 = 0, expectation8 = 0;
  double pension36 = 0, pension180 = 0;
  // MacroYearSeries 1 to 5 over the series years (empty when there are none).
  std::array<Vec1<double>, 5> series;
};

InterestRateSettings current_interest_rate_settings(const Job& job);

// The settings of `from` with every rate multiplied by q and the rate part
// of every gross factor (x - 1) multiplied by q; the gross rate itself is set
// to 1 + new_rate.
InterestRateSettings rescaled_interest_rate_settings(const InterestRateSettings& from, double q,
                                                     double new_rate);

// The settings of `from` with every rate and gross factor moved by `shift`.
InterestRateSettings shifted_interest_rate_settings(const InterestRateSettings& from, double shift);

void put_interest_rate_settings(Job& job, const InterestRateSettings& settings);

// The general-equilibrium job's move of the settings to a new trial rate: q
// = new rate / rate in force (ExpectationOptions element 1 - 1). A rate in
// force of 0 has no q: the settings are then rescaled from those before the
// last move from a rate other than 0, by new rate / that rate; when the job
// loaded a rate of 0 and never left it, every setting moves by the new rate
// (as the elasticities job shifts them).
class InterestRateFollower {
 public:
  void move_to(Job& job, double new_rate);

 private:
  bool have_reference_ = false;
  InterestRateSettings reference_;  // before the last move from a rate other than 0
  double reference_rate_ = 0;
};
