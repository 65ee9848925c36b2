#include "decisions/axes_su.h"

void AXES_SU(Job& /*job*/) {}
