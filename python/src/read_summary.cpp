// A table read's summary for Python, worded by the kit as for every front end.
#include "read_summary.h"

namespace rbpy {

py::dict ReadSummary(const std::string &dataFile, const rbhost::TableInfo &listed,
                     const rbhost::TableInfo &streamed, const rbhost::TableResult &result) {
    py::dict summary;
    summary["records"] = result.records;
    summary["damaged"] = result.damaged;
    if (result.damaged) {
        const rbhost::DamageNote note =
            rbhost::DescribeDamage(dataFile, streamed, result.records, "read");
        summary["damage_message"] = note.message;
        summary["damage_complete"] = note.complete;
    }
    py::list valueNotes;
    for (const std::string &note :
         rbhost::DescribeValueChanges(dataFile, streamed, result, "given as null"))
        valueNotes.append(note);
    summary["value_notes"] = valueNotes;
    // Of the table as listed: a choice of columns leaves out what the table does.
    summary["columns_left_out"] = rbhost::ColumnsLeftOut(listed) > 0
                                      ? rbhost::ColumnsLeftOutNote(dataFile, listed, "read")
                                      : std::string();
    return summary;
}

}  // namespace rbpy
