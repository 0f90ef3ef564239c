// The comma-separated export to "output.csv".
#pragma once

#include <cstdint>

#include "platform/error.h"

namespace samplerows {

// Writes rows 0 to rows - 1 as "<n>,ice hockey,pizza\n", one write per row.
// The file is created or truncated first; it is never closed here.
MaybeError writeCSV(std::int64_t rows);

}  // namespace samplerows
