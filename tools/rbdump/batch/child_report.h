// What the child of a batch (rbdump export or load run for one database) tells the batch
// beside its exit code and its stderr: the tables it streamed, on the file descriptor the
// hidden program option --batch-report-fd gives it. One line per table, written when its
// streams have ended:
//   table TAB <catalog record count> TAB <records written> TAB <name as rbdump shows it> LF
// The name comes last and holds no tab or line break (rbdump's names are printable), so
// the line splits unambiguously. A child that dies before it gets there writes nothing,
// and its record lists no tables.
//
// For the batch's tests only, the child also reads the environment variable
// RBDUMP_BATCH_TEST_FAULT when it has a report descriptor: a list of KIND:TEXT separated by
// commas, where "crash:TEXT" makes a child whose data file path holds TEXT die of SIGSEGV
// once it has streamed, and "memory:TEXT" makes it allocate (and touch) memory until the
// batch kills it.
#pragma once

#include <string>
#include <vector>

#include "status_record.h"

namespace rbdump::batch {

inline constexpr const char *kReportFdOption = "--batch-report-fd";
inline constexpr const char *kTestFaultVariable = "RBDUMP_BATCH_TEST_FAULT";

// In the child: report to `fd` each time streams end.
void ReportStreamsTo(int fd);

// In the batch: the tables of what a child wrote on its descriptor.
std::vector<TableCount> ParseChildReport(const std::string &text);

}  // namespace rbdump::batch
