#pragma once
// The fields of a starting record that become money or pension rights of the
// benefit unit: each is taken from one record of a couple (the reference
// adult's), and those the model holds as pension values or balances are
// never negative. Fields counted from 1, as the records are described.

struct StartingMoneyField {
  int field;
  const char* name;
  // Refused below zero (the insurance balance only where the job reads it).
  // Wealth is not (a debt is negative wealth, which the
  // state grid holds down to the age's lower bound), nor business wealth
  // outside a pension pot, nor the accrual share, a share rather than money.
  bool never_negative;
};

inline constexpr StartingMoneyField kStartingMoneyFields[] = {
    {9, "wealth", false},
    {23, "occupational pension", true},
    {24, "personal pension", true},
    {25, "state second-tier pension value", true},
    {31, "tax-favoured savings balance", true},
    {32, "business wealth", false},
    {34, "unemployment-insurance balance", true},
    {35, "accrual share of a defined-benefit right", false},
};

inline constexpr int kBusinessWealthField = 32;
inline constexpr int kInsuranceBalanceField = 34;
