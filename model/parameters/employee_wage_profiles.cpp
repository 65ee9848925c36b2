/*
 * Walks a fixed table of twelve wage groups and has fill_projected_profile fill two profiles for
 * each, first the log-wage level and then its variance. A row's sector flag picks the source
 * block, the destination family and the kind passed on, so private and public groups share one
 * loop. The rows carry the renumbering between workbook tables and family members. The same status
 * object goes through all the calls.
 */
#include "parameters/employee_wage_profiles.h"

#include "parameters/profile_projection.h"

namespace {

// Second half of both messages in eleven of the twelve groups. Their first halves end in "strictly
// " with a trailing space so that the sentence runs on into this text; the first group breaks its
// wording elsewhere and spells out its own.
constexpr const char* kRevise = "positive number please revise model parameters and restart";

// One row ties the tables to read to the members to write. The rows are filled by position, so a
// change in the field order must be carried through kGroups.
struct WageGroup {
  bool public_sector;
  int level_table, variance_table;      // workbook tables
  // Numbered from 1 to 12, unlike the array index. Single non-graduates read tables 3 and 4 and
  // fill members 5 and 6, which are profiles[4] and profiles[5].
  int level_profile, variance_profile;  // family members
  VarianceMessages messages;
};

// The workbooks list non-graduates before graduates, the families graduates first.
constexpr WageGroup kGroups[] = {
    {false,
     1,
     2,
     1,
     2,
     {"variance of single employees below strictly positive number",
      "please revise model parameters and restart",
      "variance of single employees projected below strictly positive number",
      "please revise model parameters and restart"}},
    {false,
     3,
     4,
     5,
     6,
     {"variance of single non-graduate employees below strictly ", kRevise,
      "variance of single non-graduate employees projected below strictly ", kRevise}},
    {false,
     5,
     6,
     3,
     4,
     {"variance of single graduate employees below strictly ", kRevise,
      "variance of single graduate employees projected below strictly ", kRevise}},
    {false,
     7,
     8,
     7,
     8,
     {"variance of couple employees below strictly ", kRevise,
      "variance of couple employees projected below strictly ", kRevise}},
    {false,
     9,
     10,
     11,
     12,
     {"variance of couple non-graduate employees below strictly ", kRevise,
      "variance of couple non-graduate employees projected below strictly ", kRevise}},
    {false,
     11,
     12,
     9,
     10,
     {"variance of couple graduate employees below strictly ", kRevise,
      "variance of couple graduate employees projected below strictly ", kRevise}},
    {true,
     1,
     2,
     1,
     2,
     {"variance of single public-sector employees below strictly ", kRevise,
      "variance of single public-sector employees projected below strictly ", kRevise}},
    {true,
     3,
     4,
     5,
     6,
     {"variance of single public-sector non-graduate employees below strictly ", kRevise,
      "variance of single public-sector non-graduate employees projected below strictly ",
      kRevise}},
    {true,
     5,
     6,
     3,
     4,
     {"variance of single public-sector graduate employees below strictly ", kRevise,
      "variance of single public-sector graduate employees projected below strictly ", kRevise}},
    {true,
     7,
     8,
     7,
     8,
     {"variance of couple public-sector employees below strictly ", kRevise,
      "variance of couple public-sector employees projected below strictly ", kRevise}},
    {true,
     9,
     10,
     11,
     12,
     {"variance of couple public-sector non-graduate employees below strictly ", kRevise,
      "variance of couple public-sector non-graduate employees projected below strictly ",
      kRevise}},
    {true,
     11,
     12,
     9,
     10,
     {"variance of couple public-sector graduate employees below strictly ", kRevise,
      "variance of couple public-sector graduate employees projected below strictly ", kRevise}},
};

}  // namespace

void derive_employee_wage_profiles(const AgeYearBlockView& employee_block,
                                   const AgeYearBlockView& public_block, const ProfileFrame& frame,
                                   ImputationStatus& status,
                                   std::array<Array2<double>, 12>& EmployeeWageProfiles,
                                   std::array<Array2<double>, 12>& PublicEmployeeWageProfiles) {
  // Within a sector no two rows name the same member, so the six rows fill all twelve arrays of
  // its family once.
  for (const WageGroup& group : kGroups) {
    // Block, family and kind must switch together, since both sectors use the same table and
    // member numbers.
    const AgeYearBlockView& block = group.public_sector ? public_block : employee_block;
    auto& profiles = group.public_sector ? PublicEmployeeWageProfiles : EmployeeWageProfiles;
    const int kind = group.public_sector ? kPublicEmployeeWages : kEmployeeWages;
    fill_projected_profile(block, group.level_table, frame, kind, status,
                           profiles[group.level_profile - 1], nullptr);
    // Only the variance call gets messages; the level call passes a null pointer in their place.
    fill_projected_profile(block, group.variance_table, frame, kind, status,
                           profiles[group.variance_profile - 1], &group.messages);
  }
}
