// The summary dict of a table's stream, worded as every front end words it.
#include "table_summary.h"

namespace rbpy {

// Builds the Python dict that sums up a table's stream, copying the record count and damage flag
// from the result and taking the sentences from rbhost's describing functions, with done and
// givenAs supplying the caller's wording.
py::dict TableSummary(const std::string &dataFile, const rbhost::TableInfo &streamed,
                      const rbhost::TableInfo &listed, const rbhost::TableResult &result,
                      const char *done, const char *givenAs) {
    py::dict summary;
    summary["records"] = result.records;
    summary["damaged"] = result.damaged;
    // Both damage keys are absent for an undamaged table, so a reader of the dict must test
    // "damaged" first.
    if (result.damaged) {
        const rbhost::DamageNote note =
            rbhost::DescribeDamage(dataFile, streamed, result.records, done);
        summary["damage_message"] = note.message;
        summary["damage_complete"] = note.complete;
    }
    py::list valueNotes;
    for (const std::string &note :
         rbhost::DescribeValueChanges(dataFile, streamed, result, givenAs))
        valueNotes.append(note);
    summary["value_notes"] = valueNotes;
    // An empty string keeps the key present when no column was left out.
    summary["columns_left_out"] = rbhost::ColumnsLeftOut(listed) > 0
                                      ? rbhost::ColumnsLeftOutNote(dataFile, listed, done)
                                      : std::string();
    return summary;
}

}  // namespace rbpy
