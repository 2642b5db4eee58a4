// The output routines. A record break ends the record in the batch and asks the filter to
// stop when the batch is full, so that it is handed on outside the filter's call; a
// section-end break always stops, since the next table needs its section started first.
#include "receiver.h"

#include <cstring>

#include "cell_values.h"

namespace rbhost {

namespace {

constexpr int32_t kStop = 1;
constexpr int32_t kGoOn = 0;

Receiver &From(VwUserWord word) {
    return *reinterpret_cast<Receiver *>(word);
}

// Inside a catch: keeps the exception, which stops the stream.
int32_t KeepFailure(Receiver &r) {
    r.error = std::current_exception();
    return kStop;
}

// Runs `action`; an exception (an allocation that failed) is kept and stops the stream.
template <typename Action>
int32_t Guard(Receiver &r, Action &&action) {
    if (r.error) return kStop;
    try {
        return action();
    } catch (...) {
        return KeepFailure(r);
    }
}

int32_t OnBreak(uint32_t code, uint32_t value, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return Guard(r, [&] {
        r.text.Finish();
        r.breaks.PlaceAbort(code);
        if (code == SO_BREAK_RECORD) {
            r.rows.EndRecord(value);
            ++r.breaks.records;
            return r.rows.full() ? kStop : kGoOn;
        }
        if (code == SO_BREAK_SECTION_NEXT || code == SO_BREAK_SECTION_LAST) {
            r.breaks.endBreak = code;
            return kStop;
        }
        return kGoOn;
    });
}

int32_t OnCellValue(const void *value, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return Guard(r, [&] {
        r.text.Finish();
        if (ColumnValues *column = r.rows.NextCell()) WriteValue(*column, r.rows.row(), value);
        return kGoOn;
    });
}

int32_t OnTextValue(const char *text, uint32_t length, uint32_t more, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return Guard(r, [&] {
        r.text.Finish();
        ColumnValues *column = r.rows.NextCell();
        if (text == nullptr || (column != nullptr && !HoldsText(column->type))) {
            if (column != nullptr) WriteNull(*column, r.rows.row());
            return kGoOn;
        }
        r.text.Start(column, r.rows.row(), text, length, more);
        return kGoOn;
    });
}

int32_t OnTextMore(const char *text, uint32_t length, uint32_t more, VwUserWord u1,
                   VwUserWord u2) {
    Receiver &r = From(u1);
    if (!r.text.pending()) return OnTextValue(text, length, more, u1, u2);
    return Guard(r, [&] {
        r.text.Continue(text, length, more);
        return kGoOn;
    });
}

int32_t OnFieldsBegin(VwUserWord u1, VwUserWord) {
    From(u1).fieldCount = 0;
    return kGoOn;
}

int32_t OnFieldDesc(const FieldDescRecord *field, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    if (field != nullptr && r.fieldCount < VW_MAX_COLUMNS) r.fields[r.fieldCount++] = *field;
    return kGoOn;
}

// The chain cannot be followed, or the tables after this one cannot be read: the break
// that follows tells which (TableBreaks::PlaceAbort). The filter ends the table itself;
// every record it has delivered or still delivers is whole, so all of them are kept.
int32_t OnAbort(uint32_t, VwUserWord u1, VwUserWord) {
    From(u1).breaks.abortPending = true;
    return kGoOn;
}

template <typename Fn>
VwRoutine Routine(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

}  // namespace

void Receiver::BeginTable(const TableInfo &table, const std::vector<size_t> &chosen,
                          bool withCells, size_t rowsPerBatch, const DateRange &dates) {
    breaks.PlaceAbortAsDamage();
    text.Finish();
    rows.Begin(table, chosen, withCells, rowsPerBatch, dates);
}

void RegisterRoutines(const FilterEntryPoints &entry, VwInstance *instance, Receiver &receiver) {
    entry.setSoRtn(SO_BREAK_ID, Routine(OnBreak), instance);
    entry.setSoRtn(SO_FIELDS_BEGIN_ID, Routine(OnFieldsBegin), instance);
    entry.setSoRtn(SO_FIELD_DESC_ID, Routine(OnFieldDesc), instance);
    entry.setSoRtn(SO_ABORT_ID, Routine(OnAbort), instance);
    entry.setUser(reinterpret_cast<VwUserWord>(&receiver), 0, instance);
}

void ReceiveCells(const FilterEntryPoints &entry, VwInstance *instance, bool receive) {
    entry.setSoRtn(SO_CELL_VALUE_ID, receive ? Routine(OnCellValue) : nullptr, instance);
    entry.setSoRtn(SO_TEXT_VALUE_ID, receive ? Routine(OnTextValue) : nullptr, instance);
    entry.setSoRtn(SO_TEXT_MORE_ID, receive ? Routine(OnTextMore) : nullptr, instance);
}

}  // namespace rbhost
