// One open stream of the filter over a database: the lifecycle from VwAllocProc to
// VwFreeProc, the output routines that turn the filter's calls into TableSink calls, and
// the catalog walk that lists the tables without reading their records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "database_path.h"
#include "filter_library.h"
#include "progress.h"
#include "table_model.h"

namespace rbdump {

struct DamagedTable {
    std::string name;
    uint64_t recordsRead;
    uint32_t recordCount;  // what the catalog says
};

struct StreamReport {
    std::vector<DamagedTable> damaged;  // chosen tables whose record chain is damaged (SoAbort)
    bool textCut = false;               // a text longer than rbdump's text room was cut
};

enum class CellDelivery { kDecoded, kPassedOver };

class FilterStream {
public:
    // Opens the stream; fails with kNotFound, kSchema or kNoTables as VwStreamOpen answers.
    FilterStream(const FilterLibrary &library, const DatabasePaths &paths,
                 const CodePage &codePage);
    ~FilterStream();
    FilterStream(const FilterStream &) = delete;
    FilterStream &operator=(const FilterStream &) = delete;

    // The user tables in catalog order, with their columns and catalog record counts. Walks
    // the catalog by putting back save blocks of the following tables; reads no record.
    // Use a stream for either this or Stream, not both.
    std::vector<TableInfo> ReadCatalog();

    // Streams the `chosen` tables (catalog positions, ascending) into `sink`, holding one
    // record at a time, and stops after the last of them. The sink hears of chosen tables
    // only; with kPassedOver it gets their records but no cells. The cells of tables not
    // chosen are always passed over by the filter without being decoded.
    StreamReport Stream(const std::vector<size_t> &chosen, CellDelivery cells, TableSink &sink,
                        Progress &progress);

    uint64_t dataFileSize() const;

    struct Receiver;

private:
    void Release();
    // Registers the cell routines, or none of them so that the filter passes over cells.
    // The filter looks at them per record, so this may change between sections.
    void ReceiveCells(bool receive);
    // Reads the current table's records up to its section-end break.
    void ReadRecords(const TableInfo &table);

    const FilterEntryPoints &entry_;
    const DatabasePaths &paths_;
    const CodePage &codePage_;
    std::unique_ptr<Receiver> receiver_;
    struct PosixFile *dataFile_ = nullptr;
    VwInstance *instance_ = nullptr;
    VwReader *reader_ = nullptr;
    bool open_ = false;
};

}  // namespace rbdump
