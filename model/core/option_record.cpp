/*
 * Stops the job on an index outside the record, reporting the index, name and length.
 */
#include "core/option_record.h"

#include "core/fatal.h"
#include "core/text.h"

void OptionRecord::out_of_range(int k) const {
  fatal_stop({format("element %d of %s is read, but the record has %d elements", k, name(),
                     length()),
              "please check the job file"});
}
