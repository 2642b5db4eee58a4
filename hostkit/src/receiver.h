// The output routines the kit registers with the filter and the state they work on. The
// routines are C callbacks inside the filter's calls: they run no code of the kit's users
// and never throw; an allocation that fails is kept and ends the stream through the break
// answer. Each piece of the work has its own part: typed values (cell_values.h), text
// pieces (TextAssembler), rows (BatchBuilder) and the breaks that end records and tables
// (TableBreaks).
#pragma once

#include <array>
#include <exception>

#include "batch_builder.h"
#include "rbhost/library.h"
#include "text_assembler.h"

namespace rbhost {

// What the breaks of the current table said. An SoAbort means damage to the current table's
// chain when a record break or break 3 follows it; followed by break 2 with no record break
// between, it means the tables after this one could not be read from the schema file.
struct TableBreaks {
    uint64_t records = 0;
    uint32_t endBreak = 0;     // SO_BREAK_SECTION_NEXT or SO_BREAK_SECTION_LAST once it ended
    bool damaged = false;      // the table's record chain could not be followed
    bool tablesLost = false;   // the tables after this one could not be read
    bool abortPending = false; // an SoAbort came that no break has placed yet

    void Begin() { *this = TableBreaks{}; }
    bool ended() const { return endBreak != 0; }
    // Places a pending abort at the break `breakCode`: at break 2 it means lost tables.
    void PlaceAbort(uint32_t breakCode) {
        if (abortPending && breakCode == SO_BREAK_SECTION_LAST) {
            abortPending = false;
            tablesLost = true;
        }
        PlaceAbortAsDamage();
    }
    void PlaceAbortAsDamage() {
        if (abortPending) damaged = true;
        abortPending = false;
    }
};

struct Receiver {
    explicit Receiver(const CodePage &codePage) : text(codePage) {}

    // Gathered while a section starts.
    std::array<FieldDescRecord, VW_MAX_COLUMNS> fields{};
    int fieldCount = 0;

    TableBreaks breaks;
    BatchBuilder rows;
    TextAssembler text;
    std::exception_ptr error;  // what failed inside a routine; the stream stops with it

    // Before VwStreamSection: forgets the table before, and what failed in it (the
    // section start may already report damage).
    void BeginSection() {
        fieldCount = 0;
        breaks.Begin();
        error = nullptr;
    }
    // After it: an abort the section start sent is damage to this table's chain. Then sets
    // the batch up for the `chosen` columns of `table` (BatchBuilder::Begin).
    void BeginTable(const TableInfo &table, const std::vector<size_t> &chosen, bool withCells,
                    size_t rowsPerBatch, const DateRange &dates);
};

// Registers the routines on `instance` with `receiver` as its first user word; the cell
// routines only when `withCells`, so that otherwise the filter passes over cells.
void RegisterRoutines(const FilterEntryPoints &entry, VwInstance *instance, Receiver &receiver);
// The filter looks at the cell routines per record, so this may change between sections.
void ReceiveCells(const FilterEntryPoints &entry, VwInstance *instance, bool receive);

}  // namespace rbhost
