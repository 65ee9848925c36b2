#include "jobs/year_frame.h"

// Not yet built: both steps come with the tax interface.
void set_year_frame_and_lower_bound_of_resources(Job& /*job*/) {}
void set_pension_axes(Job& /*job*/) {}
