// Opening and closing a filter stream, and the one way the kit moves from table to table
// without streaming records: the end of a table put back at its count.
#include "filter_instance.h"

#include <cerrno>
#include <cstring>

#include "rbhost/error.h"

namespace rbhost {

namespace {

// Brings up a filter stream in a fixed order (data file, instance, reader, routines, open) and
// takes it down again from whatever stage it reached. Calls that can read the files run inside a
// ReadFailureScope on readFailure_. StartSection, Read and PutBack do not look at the outcome, so
// their caller has to ask FailOnReadError afterwards. StepPastTable combines these calls to end a
// table without reading its records, then checks what the receiver saw and where the filter now
// stands.
constexpr size_t kFilterNameRoom = 147;  // the filter keeps at most 147 characters of a name

}  // namespace

FilterInstance::FilterInstance(const FilterEntryPoints &entry, const DatabasePaths &paths,
                               Receiver &receiver)
    : entry_(entry) {
    if (paths.dataFile.size() > kFilterNameRoom)
        Fail(ErrorKind::kPathTooLong, paths.dataFile + ": the path is longer than " +
                                          std::to_string(kFilterNameRoom) + " characters");
    try {
        dataFile_ = PosixFile::Open(paths.dataFile, &readFailure_);
        if (dataFile_ == nullptr)
            Fail(ErrorKind::kNotFound, paths.dataFile + ": cannot open: " + std::strerror(errno));
        instance_ = entry_.allocProc();
        if (instance_ == nullptr)
            Fail(ErrorKind::kFilter, "the filter could not allocate an instance");
        entry_.localUp(&dataFile_->base, &reader_, instance_);
        RegisterRoutines(entry_, instance_, receiver);
        OpenInfoRecord info{};
        int32_t result = 0;
        {
            const ReadFailureScope scope(readFailure_);
            result = entry_.streamOpen(reader_, VW_FILE_TYPE_RBASE_5000, paths.dataFile.c_str(),
                                       &info, instance_);
        }
        // Comes before the tests of the result: the filter takes a failed read for the end of the
        // data, so it could otherwise be reported as a missing schema or an empty database.
        FailOnReadError(readFailure_.path);
        if (result == VW_OPEN_NO_SCHEMA)
            Fail(ErrorKind::kSchema, paths.schemaFile +
                                         ": the schema file cannot be opened; check that it is "
                                         "readable and beside the data file");
        if (result != VW_OPEN_OK)
            Fail(ErrorKind::kNoTables,
                 paths.schemaFile +
                     ": no user table can be read from this schema file (the "
                     "database is empty, or the file is damaged or not an RBase "
                     "5000 schema)");
        // Set only once the open has succeeded, so that Release closes no stream that was not
        // opened.
        open_ = true;
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was acquired
        // so far is released here.
        Release();
        throw;
    }
}

FilterInstance::~FilterInstance() {
    Release();
}

// Each member is reset once it is released, so a second call finds nothing left to undo. The
// reader goes before the file under it, and the instance last, since the close call still takes
// it.
void FilterInstance::Release() {
    if (open_) entry_.streamClose(reader_, instance_);
    open_ = false;
    if (reader_ != nullptr) {
        HostFile *given = nullptr;
        entry_.localDown(reader_, &given);
        reader_ = nullptr;
    }
    PosixFile::Close(dataFile_);
    dataFile_ = nullptr;
    if (instance_ != nullptr) entry_.freeProc(instance_);
    instance_ = nullptr;
}

VwSaveData FilterInstance::Save() const {
    VwSaveData save{};
    entry_.getData(&save, instance_);
    return save;
}

VwSectionData FilterInstance::Section() const {
    VwSectionData section{};
    entry_.getSectionData(&section, instance_);
    return section;
}

void FilterInstance::StartSection() {
    const ReadFailureScope scope(readFailure_);
    entry_.streamSection(reader_, instance_);
}

void FilterInstance::Read() {
    const ReadFailureScope scope(readFailure_);
    entry_.streamRead(reader_, instance_);
}

void FilterInstance::PutBack(const VwSaveData &save) {
    const ReadFailureScope scope(readFailure_);
    entry_.setData(&save, instance_);
    entry_.streamSeek(reader_, instance_);
}

void FilterInstance::FailOnReadError(const std::string &where) const {
    if (readFailure_.systemError == 0) return;
    const std::string &path = readFailure_.path;
    // When `where` already starts with the failing file's path, the path is not repeated; when
    // `where` names the data file but the schema read failed, the message names the schema file
    // too.
    const bool named = where.compare(0, path.size(), path) == 0;
    const std::string what = named ? "a read failed: " : "a read of " + path + " failed: ";
    throw ReadError(readFailure_.systemError, path,
                    where + ": " + what + std::strerror(readFailure_.systemError));
}

TableStep StepPastTable(FilterInstance &filter, Receiver &receiver, VwSaveData save,
                   uint16_t recordCount, const std::string &where) {
    // `save` is a copy, so the caller's block keeps its own record index.
    save.recordIndex = recordCount;
    filter.PutBack(save);
    receiver.breaks.Begin();
    // An error left from an earlier read would otherwise be rethrown below as if this one had
    // raised it.
    receiver.error = nullptr;
    filter.Read();
    filter.FailOnReadError(where);
    const TableBreaks &breaks = receiver.breaks;
    if (receiver.error) std::rethrow_exception(receiver.error);
    if (breaks.records != 0 || !breaks.ended())
        Fail(ErrorKind::kFilter, where + ": the filter did not end the table at its record count");
    // Tested before the last-table case, because lost tables end with the same break 2 and would
    // pass for a normal end of the catalog.
    if (breaks.tablesLost) return TableStep::kTablesLost;
    if (breaks.endBreak == SO_BREAK_SECTION_LAST) return TableStep::kLastTable;
    const VwSaveData next = filter.Save();
    // The index has to grow but may skip: from table 2 to 5 is accepted if the section block also
    // says 5.
    if (next.tableIndex <= save.tableIndex || filter.Section().sectionTable != next.tableIndex)
        Fail(ErrorKind::kFilter, where + ": the filter did not load the table after it");
    return TableStep::kNextTable;
}

}  // namespace rbhost
