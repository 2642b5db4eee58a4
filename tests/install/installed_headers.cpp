// A C++ host's view of the installed headers: the column types, the system table names and
// the schema file's layout come beside filter.h and host.h and agree with their C codes and
// with each other. Exit status 0 when they do, 1 with a message when not.
#include <rbfilter/column_type.hpp>
#include <rbfilter/filter.h>
#include <rbfilter/host.h>
#include <rbfilter/schema_layout.hpp>
#include <rbfilter/system_tables.hpp>

#include <cstdio>
#include <cstring>

namespace {

bool Check(bool holds, const char *what) {
    if (!holds) std::fprintf(stderr, "installed headers: %s\n", what);
    return holds;
}

}  // namespace

int main() {
    using rbfilter::ColumnType;
    bool ok = Check(rbfilter::ColumnTypeOf(-RB_TYPE_DATE) == ColumnType::Date,
                    "a negative type code selects its type");
    ok &= Check(std::strcmp(rbfilter::ColumnTypeName(rbfilter::ColumnTypeOf(RB_TYPE_NOTE)),
                            "note") == 0,
                "the note type is named note");
    ok &= Check(rbfilter::IsSystemTableName("SYSINFO "), "SYSINFO is a system table");
    ok &= Check(!rbfilter::IsSystemTableName("CUSTOMER"), "CUSTOMER is no system table");
    ok &= Check(rbfilter::table_entry::kNameSize == rbfilter::kStoredNameSize,
                "a table entry's name field holds a stored system table name");
    ok &= Check(rbfilter::column_entry::kPerBlock * rbfilter::column_entry::kSize ==
                    rbfilter::column_entry::kBlockStride,
                "the column catalog's block stride is its used entries");
    ok &= Check(UT_OPTION_READER_BUFFER_KB != 0, "host.h names the reader buffer option");
    return ok ? 0 : 1;
}
