// Driving the filter: VwAllocProc, VwLocalUp, VwSetSoRtn, VwSetUser, VwStreamOpen, then per
// table VwStreamSection and VwStreamRead until the section-end break, and VwStreamClose,
// VwLocalDown, VwFreeProc. The output routines are C callbacks inside the filter's calls:
// they never throw; a failure is kept and ends the stream through the break answer. Cell
// routines are registered only for the tables whose cells are wanted.
#include "filter_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <exception>

#include "failure.h"
#include "posix_file.h"

namespace rbdump {

namespace {

// Turns the filter's callbacks into table, record and cell calls on a sink. One Receiver per
// stream holds the state: the callbacks fill it while a filter call runs, and the stream's methods
// read it once that call has returned. For each table, the section start collects the name and
// field descriptions, DescribeTable builds the table from them, and the read loop then lets the
// callbacks deliver records until a section-end break is noted. An exception thrown under a
// guarded callback is stored in the Receiver and rethrown after the filter has returned.
constexpr uint32_t kReaderBufferKb = 1024;
constexpr size_t kFilterNameRoom = 147;  // the filter keeps at most 147 characters of a name
constexpr size_t kTableNameRoom = 9;     // 8 characters and a zero byte
constexpr size_t kColumnNameRoom = 9;
constexpr size_t kTextRoom = 32768;  // bytes of one text or note cell, before conversion
// Caps both table loops, so a walk that never reports its end still stops.
constexpr size_t kMaxTables = 65536;  // table indexes are 16-bit
// The answers a callback gives the filter: kStop makes the running call return, kGoOn lets it
// continue.
constexpr int32_t kStop = 1;
constexpr int32_t kGoOn = 0;

// Builds the value byte by byte, so neither the alignment of the pointer nor the host's byte order
// matters: bytes 01 02 00 00 give 0x0201, which is 513. The casts come before the shifts because a
// uint8_t would be promoted to a signed int, which a shift by 24 can overflow.
uint32_t LoadLe32(const void *at) {
    const auto *b = static_cast<const uint8_t *>(at);
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

// The low half is at the lower address, the high half four bytes on.
uint64_t LoadLe64(const void *at) {
    const auto *b = static_cast<const uint8_t *>(at);
    return LoadLe32(b) | (uint64_t{LoadLe32(b + 4)} << 32);
}

// A stored name without its trailing blanks and zero bytes, in UTF-8.
std::string DisplayName(const char *raw, size_t room, const CodePage &codePage) {
    // The length is bounded by `room`, so a name that fills its field without a zero byte is not
    // read past the end.
    size_t length = strnlen(raw, room);
    while (length > 0 && (raw[length - 1] == ' ' || raw[length - 1] == '\0')) --length;
    return codePage.ToUtf8(raw, length);
}

// Clamps the filter's count to 0..VW_MAX_COLUMNS, because DescribeTable uses it both to reserve
// space and to index the section's columns.
int ColumnCountOf(const VwSectionData &section) {
    if (section.columnCount < 0) return 0;
    return std::min<int>(section.columnCount, VW_MAX_COLUMNS);
}

// Shared by the catalog walk and the streaming loop, so both give a table the same names and
// columns. The walk has no field descriptions and passes null with a count of 0, which leaves the
// date pictures unset. `tableNames` has to be one object for the whole walk, since it carries the
// names already claimed.
TableInfo DescribeTable(const VwSectionData &section, const char *rawName,
                        const FieldDescRecord *fields, int fieldCount, const CodePage &codePage,
                        UniqueNames &tableNames) {
    TableInfo table;
    table.rawName = DisplayName(rawName, kTableNameRoom, codePage);
    table.name = tableNames.Claim(table.rawName, "TABLE");
    table.recordCount = section.recordCount;
    UniqueNames columnNames;
    const int count = ColumnCountOf(section);
    table.columns.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const RbColumn &source = section.columns[i];
        Column column;
        // The fallback name counts from 1: the column at index 0 gets "COLUMN_1".
        column.name = columnNames.Claim(DisplayName(source.name, kColumnNameRoom, codePage),
                                        "COLUMN_" + std::to_string(i + 1));
        column.type = ColumnTypeFromCode(source.typeCode);
        column.width = source.width;
        // Field descriptions are matched to columns by position. Columns beyond the last
        // description received keep their default picture.
        if (i < fieldCount)
            column.picture = DatePictureFromFlags(fields[i].formatFlags, fields[i].formatParam);
        table.columns.push_back(std::move(column));
    }
    return table;
}

}  // namespace

// The state the output routines work on; the first user word points to it.
struct FilterStream::Receiver {
    explicit Receiver(const CodePage &page)
        : codePage(page),
          text(new char[kTextRoom]),
          utf8(new char[kTextRoom * CodePage::kMaxBytesPerChar]) {}

    const CodePage &codePage;
    Progress *progress = nullptr;
    std::exception_ptr error;

    // Gathered while a section starts.
    std::array<char, kTableNameRoom> sectionName{};
    std::array<FieldDescRecord, VW_MAX_COLUMNS> fields{};
    int fieldCount = 0;

    // The table being streamed; `sink` is null for a table that is not chosen, and `cells`
    // tells whether the filter delivers its cells.
    const TableInfo *table = nullptr;
    // Null also means that breaks only count records and nothing is passed on.
    TableSink *sink = nullptr;
    bool cells = false;
    size_t column = 0;
    uint64_t records = 0;
    uint32_t endBreak = 0;  // 2 or 3 once the table has ended
    bool damaged = false;   // SoAbort came for this table
    // Not reset between tables: it describes the whole stream and ends up in the report.
    bool textCut = false;

    std::unique_ptr<char[]> text;
    size_t textLength = 0;
    bool textPending = false;
    std::unique_ptr<char[]> utf8;

    // Has to run before streamSection, whose callbacks fill these fields. `damaged` is cleared
    // here and not in BeginTable, so an abort that comes during the section start still counts for
    // the table.
    void BeginSection() {
        sectionName.fill('\0');
        fieldCount = 0;
        damaged = false;
    }

    // Keeps a pointer to `info`, not a copy, so the caller's TableInfo must outlive the reading of
    // that table.
    void BeginTable(const TableInfo &info, TableSink *to, bool withCells) {
        table = &info;
        sink = to;
        cells = withCells;
        column = 0;
        records = 0;
        endBreak = 0;
        textPending = false;
    }

    // Keeps C++ exceptions from unwinding through the filter's C frames. The first one is stored
    // and answered with kStop; while it is held, later guarded callbacks do nothing and answer
    // kStop too.
    template <typename Action>
    int32_t Guard(Action action) {
        if (error) return kStop;
        try {
            return action();
        } catch (...) {
            error = std::current_exception();
            return kStop;
        }
    }

    void Deliver(const CellValue &value) {
        // Cells beyond the known columns are dropped but still counted, so `column` can run past
        // the column count until the record break resets it.
        if (column < table->columns.size()) sink->Cell(column, value);
        ++column;
    }

    // A text may come in several pieces, so it is delivered only when complete: on the last piece,
    // or when the next cell, text or break shows that nothing more follows. The view handed to the
    // sink points into `utf8`, which the next text overwrites, so the sink must use or copy it
    // during the call.
    void FlushText() {
        if (!textPending) return;
        textPending = false;
        CellValue value;
        value.kind = CellKind::kText;
        value.text =
            std::string_view(utf8.get(), codePage.Convert(text.get(), textLength, utf8.get()));
        Deliver(value);
    }

    void AppendText(const char *piece, uint32_t length) {
        // With 32000 bytes held and a piece of 1000, the room is 768: that much is kept, 232 bytes
        // are lost and textCut is set. Further pieces find no room and add nothing.
        const size_t room = kTextRoom - textLength;
        if (length > room) {
            textCut = true;
            length = static_cast<uint32_t>(room);
        }
        std::memcpy(text.get() + textLength, piece, length);
        textLength += length;
    }

    // Takes the type from the column position, since the filter passes only an untyped pointer. A
    // null pointer leaves the value at its default, which is a null cell.
    void Cell(const void *pointer) {
        FlushText();
        CellValue value;
        const ColumnType type =
            column < table->columns.size() ? table->columns[column].type : ColumnType::kText;
        if (pointer != nullptr) {
            switch (type) {
                case ColumnType::kInteger:
                    value.kind = CellKind::kInteger;
                    std::memcpy(&value.integer, pointer, sizeof value.integer);
                    break;
                case ColumnType::kReal:
                    value.kind = CellKind::kReal;
                    value.real = std::bit_cast<float>(LoadLe32(pointer));
                    break;
                case ColumnType::kDouble:
                    value.kind = CellKind::kDouble;
                    value.dbl = std::bit_cast<double>(LoadLe64(pointer));
                    break;
                case ColumnType::kDate:
                    value.kind = CellKind::kDate;
                    value.integer = static_cast<int32_t>(LoadLe32(pointer));
                    break;
                case ColumnType::kTime:
                    value.kind = CellKind::kTime;
                    std::memcpy(&value.seconds, pointer, sizeof value.seconds);
                    break;
                case ColumnType::kCurrency:
                    value.kind = CellKind::kCurrency;
                    // Borrowed, not copied: the pointer still refers to the filter's memory when
                    // the sink sees it.
                    value.packed = static_cast<const uint8_t *>(pointer);
                    break;
                case ColumnType::kText:
                case ColumnType::kNote: break;  // texts come as text calls; a value here is none
            }
        }
        Deliver(value);
    }

    void TextStart(const char *piece, uint32_t length, uint32_t more) {
        FlushText();
        // A null piece is a null cell; a non-null piece of length 0 is an empty text.
        if (piece == nullptr) {
            Deliver(CellValue{});
            return;
        }
        textLength = 0;
        textPending = true;
        AppendText(piece, length);
        if (more == 0) FlushText();
    }

    void TextMore(const char *piece, uint32_t length, uint32_t more) {
        // A continuation with no text open is handled as a start, so its bytes still become a
        // cell.
        if (!textPending) return TextStart(piece, length, more);
        if (piece != nullptr) AppendText(piece, length);
        if (more == 0) FlushText();
    }

    // Cells the record did not hold are nulls.
    void EndRecord() {
        // With five columns and three cells received, `column` is 3 and nulls go out for columns 3
        // and 4. When cells are passed over, none is expected and the filling is skipped, or each
        // record would appear as a row of nulls.
        if (cells)
            while (column < table->columns.size()) Deliver(CellValue{});
        sink->EndRecord();
    }

    int32_t Break(uint32_t code, uint32_t value) {
        // A text still open belongs to the record now ending, so it must go out before the record
        // is closed and `column` returns to 0.
        FlushText();
        if (code == SO_BREAK_RECORD) {
            if (sink != nullptr) EndRecord();
            // Counted for tables that are not chosen as well, because ReadRecords uses this number
            // to see whether the filter is advancing.
            ++records;
            progress->Record(value);
            column = 0;
            return kGoOn;
        }
        if (code == SO_BREAK_SECTION_NEXT || code == SO_BREAK_SECTION_LAST) {
            endBreak = code;
            return kStop;  // the next table needs its section started first
        }
        return kGoOn;
    }
};

namespace {

using Receiver = FilterStream::Receiver;

// Relies on setUser having stored the Receiver's address before the filter makes its first
// callback.
Receiver &From(VwUserWord word) {
    return *reinterpret_cast<Receiver *>(word);
}

int32_t OnBreak(uint32_t code, uint32_t value, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return r.Guard([&] { return r.Break(code, value); });
}

int32_t OnCellValue(const void *value, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return r.Guard([&] {
        r.Cell(value);
        return kGoOn;
    });
}

int32_t OnTextValue(const char *text, uint32_t length, uint32_t more, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return r.Guard([&] {
        r.TextStart(text, length, more);
        return kGoOn;
    });
}

int32_t OnTextMore(const char *text, uint32_t length, uint32_t more, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    return r.Guard([&] {
        r.TextMore(text, length, more);
        return kGoOn;
    });
}

int32_t OnFieldsBegin(VwUserWord u1, VwUserWord) {
    From(u1).fieldCount = 0;
    return kGoOn;
}

int32_t OnFieldDesc(const FieldDescRecord *field, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    // Copies the record, so the filter's pointer is needed only during the call. Descriptions
    // beyond VW_MAX_COLUMNS are dropped.
    if (field != nullptr && r.fieldCount < VW_MAX_COLUMNS) r.fields[r.fieldCount++] = *field;
    return kGoOn;
}

int32_t OnSectionName(const char *name, VwUserWord u1, VwUserWord) {
    Receiver &r = From(u1);
    // Copies at most 8 characters; BeginSection zeroed the array, so the ninth byte stays as the
    // terminator.
    if (name != nullptr) std::memcpy(r.sectionName.data(), name, strnlen(name, kTableNameRoom - 1));
    return kGoOn;
}

// The chain cannot be followed. The filter ends the table itself; every record it has
// delivered or still delivers is whole, so all of them are kept.
int32_t OnAbort(uint32_t, VwUserWord u1, VwUserWord) {
    From(u1).damaged = true;
    return kGoOn;
}

// The cast erases the signature, so the compiler cannot check that a callback fits the id it is
// registered under.
template <typename Fn>
VwRoutine Routine(Fn fn) {
    return reinterpret_cast<VwRoutine>(fn);
}

}  // namespace

// Keeps references to the library's entry points, the paths and the code page, so all three must
// outlive the stream.
FilterStream::FilterStream(const FilterLibrary &library, const DatabasePaths &paths,
                           const CodePage &codePage)
    : entry_(library.entry()),
      paths_(paths),
      codePage_(codePage),
      receiver_(std::make_unique<Receiver>(codePage)) {
    if (paths.dataFile.size() > kFilterNameRoom)
        Fail(ExitCode::kNotFound, paths.dataFile + ": the path is longer than " +
                                      std::to_string(kFilterNameRoom) +
                                      " characters; run rbdump from a folder nearer the database");
    library.SetReaderBufferKb(kReaderBufferKb);
    // The destructor does not run when a constructor throws, so the handler releases whatever was
    // acquired before the failure.
    try {
        dataFile_ = PosixFile::Open(paths.dataFile);
        if (dataFile_ == nullptr)
            Fail(ExitCode::kNotFound, paths.dataFile + ": cannot open: " + std::strerror(errno));
        instance_ = entry_.allocProc();
        if (instance_ == nullptr)
            Fail(ExitCode::kIncomplete, "the filter could not allocate an instance");
        entry_.localUp(&dataFile_->base, &reader_, instance_);
        entry_.setSoRtn(SO_BREAK_ID, Routine(OnBreak), instance_);
        entry_.setSoRtn(SO_FIELDS_BEGIN_ID, Routine(OnFieldsBegin), instance_);
        entry_.setSoRtn(SO_FIELD_DESC_ID, Routine(OnFieldDesc), instance_);
        entry_.setSoRtn(SO_SECTION_NAME_ID, Routine(OnSectionName), instance_);
        entry_.setSoRtn(SO_ABORT_ID, Routine(OnAbort), instance_);
        // The callbacks find their state through this word, so it is set before streamOpen.
        entry_.setUser(reinterpret_cast<VwUserWord>(receiver_.get()), 0, instance_);
        OpenInfoRecord info{};
        const int32_t result = entry_.streamOpen(reader_, VW_FILE_TYPE_RBASE_5000,
                                                 paths.dataFile.c_str(), &info, instance_);
        if (result == VW_OPEN_NO_SCHEMA)
            Fail(ExitCode::kSchema, paths.schemaFile +
                                        ": the schema file cannot be opened; check that it is "
                                        "readable and beside the data file");
        if (result != VW_OPEN_OK)
            Fail(ExitCode::kNoTables,
                 paths.schemaFile +
                     ": no user table can be read from this schema file (the "
                     "database is empty, or the file is damaged or not an RBase "
                     "5000 schema)");
        // Set only after a successful open, so that Release does not close a stream that never
        // opened.
        open_ = true;
    } catch (...) {
        Release();
        throw;
    }
}

FilterStream::~FilterStream() {
    Release();
}

// Undoes the constructor in reverse: stream, reader, file, instance. The reader was built on
// dataFile_, so it goes down before the file is closed, and the instance is freed last because
// streamClose needs it. Each step is guarded or resets its member, so a partly built stream can be
// released too.
void FilterStream::Release() {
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

void FilterStream::ReceiveCells(bool receive) {
    entry_.setSoRtn(SO_CELL_VALUE_ID, receive ? Routine(OnCellValue) : nullptr, instance_);
    entry_.setSoRtn(SO_TEXT_VALUE_ID, receive ? Routine(OnTextValue) : nullptr, instance_);
    entry_.setSoRtn(SO_TEXT_MORE_ID, receive ? Routine(OnTextMore) : nullptr, instance_);
}

uint64_t FilterStream::dataFileSize() const {
    struct stat info {};
    // A failed fstat gives 0, which a caller cannot tell from an empty file.
    return fstat(dataFile_->fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::vector<TableInfo> FilterStream::ReadCatalog() {
    std::vector<TableInfo> tables;
    UniqueNames names;
    for (size_t guard = 0; guard < kMaxTables; ++guard) {
        VwSaveData save{};
        VwSectionData section{};
        entry_.getData(&save, instance_);
        entry_.getSectionData(&section, instance_);
        // After a seek past the last table, the section in place no longer matches the index that
        // was asked for, and that ends the list.
        if (section.sectionTable != save.tableIndex) break;  // the walk left the catalog
        tables.push_back(DescribeTable(section, save.tableName, nullptr, 0, codePage_, names));
        // Moves on by editing the saved position: the index is raised, the block put back, and
        // streamSeek makes the filter go there.
        ++save.tableIndex;
        entry_.setData(&save, instance_);
        entry_.streamSeek(reader_, instance_);
    }
    return tables;
}

StreamReport FilterStream::Stream(const std::vector<size_t> &chosen, CellDelivery cells,
                                  TableSink &sink, Progress &progress) {
    Receiver &r = *receiver_;
    r.progress = &progress;
    StreamReport report;
    UniqueNames names;  // every table claims its name, so names match the catalog's
    auto next = chosen.begin();
    for (size_t ordinal = 0; next != chosen.end() && ordinal < kMaxTables; ++ordinal) {
        // Tables are visited in order and compared only with the next wanted position, hence the
        // ascending order. With {0, 2}, table 1 is streamed without a sink and the loop ends after
        // table 2. A repeated or smaller position would never match, and the loop would run on to
        // the last table.
        const bool wanted = *next == ordinal;
        const bool withCells = wanted && cells == CellDelivery::kDecoded;
        ReceiveCells(withCells);
        r.BeginSection();
        entry_.streamSection(reader_, instance_);
        VwSectionData section{};
        entry_.getSectionData(&section, instance_);
        // Has to follow streamSection, which delivers the section name and field descriptions used
        // here.
        const TableInfo table = DescribeTable(section, r.sectionName.data(), r.fields.data(),
                                              r.fieldCount, codePage_, names);
        r.BeginTable(table, wanted ? &sink : nullptr, withCells);
        progress.BeginTable(Printable(table.name));
        if (wanted) sink.BeginTable(table);
        ReadRecords(table);
        if (wanted) {
            sink.EndTable();
            // Pairs the records actually delivered with the catalog's count, so the report can
            // show how much is missing.
            if (r.damaged) report.damaged.push_back({table.name, r.records, table.recordCount});
            ++next;
        }
        // Ends the loop even if chosen positions remain; positions beyond the last table are
        // passed over without an error.
        if (r.endBreak == SO_BREAK_SECTION_LAST) break;
    }
    report.textCut = r.textCut;
    return report;
}

void FilterStream::ReadRecords(const TableInfo &table) {
    Receiver &r = *receiver_;
    // One streamRead need not finish the table, so it is repeated until a section-end break or a
    // stored error.
    while (r.endBreak == 0 && !r.error) {
        const uint64_t before = r.records;
        entry_.streamRead(reader_, instance_);
        // A call that brought no record, no end and no error would repeat forever, so it is
        // treated as a failure.
        if (r.endBreak == 0 && r.records == before && !r.error)
            Fail(ExitCode::kIncomplete, paths_.dataFile + ": table " + Printable(table.name) +
                                            ": the filter stopped without ending the table");
    }
    // The filter's frames are gone by now, so the stored exception can travel on to the caller.
    if (r.error) std::rethrow_exception(r.error);
}

}  // namespace rbdump
