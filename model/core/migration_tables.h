#pragma once
// The migration tables the job loader reads with the parameter workbooks and
// keeps for the job. R regions, Na immigration and emigration years, Nb years
// of the emigrants' origin shares, Y origin types; age band 1 is children,
// bands 2 to 6 adults.

#include "core/arrays.h"

struct MigrationTables {
  Array3<double> M1;  // 13 x R x R: region next year given region this year, by age band
  Array2<double> M2;  // 13 x R: weight of each region among adults of an age band
  Array3<double> M3;  // 5 x 5 x Y: immigrants' income quintile shares by adult band and origin
  Array2<double> M4;  // Nb x Y: share of a year's emigrants who are earlier immigrants, by origin
  Array4<double> M5;  // 6 x Na x R x Y: immigrants by band, year, region and origin
  Array3<double> M6;  // 6 x Na x R: emigrants by band, year and region
};
