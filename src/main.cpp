// samplerows: writes generated sample rows to output.csv or output.parquet.
#include <cstdint>
#include <string>

#include "csv_export.h"
#include "parquet_export.h"
#include "platform/flags.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/quote.h"

int main(int argc, char** argv) {
  using namespace samplerows;
  prepareProcess();

  FlagSet flags(argc > 0 ? argv[0] : "");
  // defineString and defineInt hand back pointers, which are read only after parseOrExit; without
  // arguments they give "csv" and 1000.
  const std::string* type = flags.defineString("type", "csv", "");
  const std::int64_t* amount = flags.defineInt("amount", 1000, "");
  flags.parseOrExit(argc, argv);

  logInfo("Running", {LogAttribute::text("type", *type), LogAttribute::integer("rows", *amount)});

  MaybeError error;
  if (*type == "csv") {
    error = writeCSV(*amount);
  } else if (*type == "parquet") {
    error = writeParquet(*amount);
  } else {
    // Reached after the "Running" line is logged, but before either export has created a file.
    error = Error("unknown type " + quote(*type) + ": use csv or parquet");
  }
  // Each branch leaves its failure in error, so this one check covers them all.
  if (error) logFatal(*error);
  return 0;
}
