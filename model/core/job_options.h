/*
 * Holds one job's options both as the whole table and as named pieces copied from its columns.
 * Single-column options sit in OptionRecord members, which check every index; the per-age
 * schedules and the three tax columns sit in plain arrays. kOptionRecordColumns ties each record
 * to its column, name and length, so one loop can go through all the records. The pieces have
 * their own storage, so a change to a record does not show in JobParameterTable until it is
 * written back.
 */
#pragma once
// The job table read from the job workbook and the option records, schedules
// and tax schedule copied from its columns.

#include "core/arrays.h"
#include "core/option_record.h"

inline constexpr int kJobTableRows = 210;
inline constexpr int kJobTableColumns = 47;
inline constexpr int kTaxScheduleRows = 210;

// Per-age schedules: row a belongs to the a-th age from the lowest.
struct AgeSchedules {
  // The numbers in the names skip 13 to 15, so a member's position here is not its column.
  Vec1<double> column1, column2;
  Array2<double> columns3to5, columns6to8;  // age_count x 3
  Vec1<double> column9, column10, column11, column12, column16, column17;
};

struct JobOptions {
  Array2<double> JobParameterTable;  // 210 x 47, column by column

  // Until a record is given a name and length, its allocated() is false.
  OptionRecord ModelOptions;             // column 18
  OptionRecord SinglesParameters;        // 19
  OptionRecord CouplesParameters;        // 20
  OptionRecord WageEquation2Parameters;  // 21
  OptionRecord WageEquationParameters;   // 22
  OptionRecord PolicyParameters;         // 26
  OptionRecord PensionOptions;           // 27
  OptionRecord EconomyOptions;           // 28
  OptionRecord ExpectationOptions;       // 29
  OptionRecord StatePensionOptions;      // 30
  OptionRecord DemographicOptions;       // 31
  OptionRecord InnovationOptions;        // 32
  OptionRecord EmploymentOptions;        // 33
  OptionRecord GridOptions;              // 34
  OptionRecord SolverOptions;            // 35
  OptionRecord HousingParameters;        // 36
  OptionRecord EducationOptions;         // 37
  OptionRecord StartingPopulationOptions;// 38
  OptionRecord ConsumptionOptions;       // 39
  OptionRecord AnalysisOptions;          // 40
  OptionRecord EstimationOptions;        // 41
  OptionRecord SimulationFrameOptions;   // 42
  OptionRecord HealthOptions;            // 43
  OptionRecord IndirectTaxParameters;    // 44
  OptionRecord SelfEmploymentOptions;    // 45
  OptionRecord TransitionOptions;        // 46
  OptionRecord FirstStageOptions;        // 47

  AgeSchedules schedules;
  // These three columns are why the record columns jump from 22 to 26.
  Array2<double> TaxScheduleTable;  // 210 x 3, columns 23 to 25
};

// The single-column records in job-table column order, for filling and write-back.
struct OptionRecordColumn {
  int column;
  // Pointer to member: for a JobOptions o and an entry e, o.*e.record is the record itself, so one
  // entry serves every job.
  OptionRecord JobOptions::*record;
  // OptionRecord keeps this pointer without copying the text, so the text must outlive the record,
  // as the literals below do.
  const char* name;
  // Rows the record takes, counted from 1 and at most kJobTableRows. SolverOptions built with
  // length 10 stops on element 11, although the table has a row 11.
  int length;
};
// Every record has the same type, so an entry with the wrong member or column still compiles; keep
// the entries in step with the members of JobOptions.
inline constexpr OptionRecordColumn kOptionRecordColumns[] = {
    {18, &JobOptions::ModelOptions, "ModelOptions", 75},
    {19, &JobOptions::SinglesParameters, "SinglesParameters", 9},
    {20, &JobOptions::CouplesParameters, "CouplesParameters", 18},
    {21, &JobOptions::WageEquation2Parameters, "WageEquation2Parameters", 103},
    {22, &JobOptions::WageEquationParameters, "WageEquationParameters", 46},
    {26, &JobOptions::PolicyParameters, "PolicyParameters", 184},
    {27, &JobOptions::PensionOptions, "PensionOptions", 182},
    {28, &JobOptions::EconomyOptions, "EconomyOptions", 71},
    {29, &JobOptions::ExpectationOptions, "ExpectationOptions", 86},
    {30, &JobOptions::StatePensionOptions, "StatePensionOptions", 33},
    {31, &JobOptions::DemographicOptions, "DemographicOptions", 100},
    {32, &JobOptions::InnovationOptions, "InnovationOptions", 100},
    {33, &JobOptions::EmploymentOptions, "EmploymentOptions", 46},
    {34, &JobOptions::GridOptions, "GridOptions", 19},
    {35, &JobOptions::SolverOptions, "SolverOptions", 10},
    {36, &JobOptions::HousingParameters, "HousingParameters", 150},
    {37, &JobOptions::EducationOptions, "EducationOptions", 182},
    {38, &JobOptions::StartingPopulationOptions, "StartingPopulationOptions", 114},
    {39, &JobOptions::ConsumptionOptions, "ConsumptionOptions", 85},
    {40, &JobOptions::AnalysisOptions, "AnalysisOptions", 80},
    {41, &JobOptions::EstimationOptions, "EstimationOptions", 196},
    {42, &JobOptions::SimulationFrameOptions, "SimulationFrameOptions", 93},
    {43, &JobOptions::HealthOptions, "HealthOptions", 69},
    {44, &JobOptions::IndirectTaxParameters, "IndirectTaxParameters", 150},
    {45, &JobOptions::SelfEmploymentOptions, "SelfEmploymentOptions", 25},
    {46, &JobOptions::TransitionOptions, "TransitionOptions", 98},
    {47, &JobOptions::FirstStageOptions, "FirstStageOptions", 1},
};
