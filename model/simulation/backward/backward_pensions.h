#pragma once
// The pension accounts of a unit's backward step: the occupational and
// personal pots and the two state-pension entitlements of the target column
// rebuilt from those of the next column. The working branch runs the
// contribution category, the two contributions, their cap and conversion,
// the pots and both state-pension accruals backward, the discounting and the
// pension income; the retired branch reads the pensions in payment instead.
// Both end with the inversion of the annuity purchase in the year of the
// receipt age, the stores, the bounds and the pension values. Pots before the
// receipt age are in units of `pension_pot_unit_price`, after it in weekly
// annuity income. Each writes only the unit's own row and its work entries.

#include "simulation/backward/backward_step_context.h"

// Year values of the accounts: receipt age, annuity and pot prices, the value
// factor of cp2.
void prepare_backward_pensions(BackwardStep& b);

// Retired branch: pensions in payment of the next year brought back, `peninc`
// and the state pension income.
void read_retired_pensions(BackwardStep& b);

// Working branch, in this order.
void assign_contribution_category(BackwardStep& b);
void compute_pension_contributions(BackwardStep& b);  // occupational, personal, cap
void convert_pension_contributions(BackwardStep& b);  // to pot units, the negative stop, `ppc`
void bring_pots_backward(BackwardStep& b);
void accrue_first_tier_backward(BackwardStep& b);
void accrue_second_tier_backward(BackwardStep& b);
void discount_pensions(BackwardStep& b);
void compute_state_pension_income(BackwardStep& b);

// Both branches, after the tax passes: in the year of the receipt age, the
// pots and the wealth requirement before the annuity purchase and the tax on
// the lump sums. Returns that tax (0 in any other year).
double invert_receipt_age_purchase(BackwardStep& b);

// The start-of-year values into `cp1`, `cp2`, `PPpen`, `OPpen`.
void store_pension_accounts(BackwardStep& b);
// Cap of `cp1` and bounds of the pots, after `w` is stored.
void bound_pension_accounts(BackwardStep& b);
// `OPpenb` and `PPpenb`; returns their sum (held arrays only).
double value_pension_accounts(BackwardStep& b);
