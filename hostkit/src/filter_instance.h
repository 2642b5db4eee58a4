// One open stream of the filter over a database: the lifecycle from VwAllocProc to
// VwFreeProc around the data file the kit opens, and the calls that drive it. Each
// FilterInstance owns its instance, reader and host files, so that instances on several
// threads share nothing but the loaded library.
#pragma once

#include "posix_file.h"
#include "rbhost/database_path.h"
#include "rbhost/library.h"
#include "receiver.h"

namespace rbhost {

class FilterInstance {
public:
    // Opens the stream with `receiver` behind the routines; fails with kPathTooLong,
    // kNotFound, kFilter, kSchema or kNoTables as the file and VwStreamOpen answer.
    FilterInstance(const FilterEntryPoints &entry, const DatabasePaths &paths, Receiver &receiver);
    ~FilterInstance();
    FilterInstance(const FilterInstance &) = delete;
    FilterInstance &operator=(const FilterInstance &) = delete;

    void ReceiveCells(bool receive) { rbhost::ReceiveCells(entry_, instance_, receive); }
    void StartSection();
    void Read();
    VwSaveData Save() const;
    VwSectionData Section() const;
    // Puts `save` back (VwSetData) and moves the reader to its seekPosition (VwStreamSeek),
    // which loads the columns of the table it names when another table is loaded.
    void PutBack(const VwSaveData &save);
    // Fails with kRead (a ReadError) once a read of the data or schema file has failed: the
    // filter took it for the end of the data, so what it gave since may be cut short.
    // `where` names the file or table being read.
    void FailOnReadError(const std::string &where) const;
    bool ReadFailed() const { return readFailure_.systemError != 0; }

private:
    void Release();

    const FilterEntryPoints &entry_;
    ReadFailure readFailure_;
    PosixFile *dataFile_ = nullptr;
    VwInstance *instance_ = nullptr;
    VwReader *reader_ = nullptr;
    bool open_ = false;
};

enum class TableStep {
    kNextTable,   // break 3: the next user table is loaded
    kLastTable,   // break 2: the catalog has no user table after it
    kTablesLost,  // SoAbort, then break 2: the tables after it could not be read
};

// Steps the filter past a table: puts back `save`, the table's save block, with its record
// index at `recordCount` (the table's count, as its section block holds it), so that the
// filter finds the table finished. The next VwStreamRead then ends it with one section-end
// break and no record, and loads the next user table. Fails with kFilter, naming `where`,
// when the filter does anything else. No record comes, so no cell routine runs.
TableStep StepPastTable(FilterInstance &filter, Receiver &receiver, VwSaveData save,
                   uint16_t recordCount, const std::string &where);

}  // namespace rbhost
