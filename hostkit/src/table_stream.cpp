// The catalog walk and table streams. Both move from table to table the same checked way
// (StepPastTable); a stream then starts the table's section and reads its records until
// the section-end break, handing on a batch whenever it is full.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include "catalog_check.h"
#include "filter_instance.h"
#include "rbhost/database.h"
#include "rbhost/error.h"

namespace rbhost {

namespace {

constexpr size_t kTableNameRoom = 9;  // 8 characters and a zero byte
constexpr size_t kColumnNameRoom = 9;
constexpr size_t kMaxTables = 65536;  // table indexes are 16-bit
constexpr size_t kNowhere = std::numeric_limits<size_t>::max();

// A stored name without its trailing blanks and zero bytes, in UTF-8.
std::string DisplayName(const char *raw, size_t room, const CodePage &codePage) {
    size_t length = strnlen(raw, room);
    while (length > 0 && (raw[length - 1] == ' ' || raw[length - 1] == '\0')) --length;
    return codePage.ToUtf8(raw, length);
}

int ColumnCountOf(const VwSectionData &section) {
    if (section.columnCount < 0) return 0;
    return std::min<int>(section.columnCount, VW_MAX_COLUMNS);
}

// A stored name as wanted: a blank one stands in as `fallback`, after the real names.
WantedName Wanted(std::string name, std::string fallback) {
    if (name.empty()) return {std::move(fallback), true};
    return {std::move(name), false};
}

// The table as the catalog describes it; its name is given once the whole catalog is read.
// The filter keeps at most 200 columns: for a table of 200 the entry tells how many it
// declares.
TableInfo DescribeTable(const VwSectionData &section, const VwSaveData &save,
                        const DatabasePaths &paths, const CodePage &codePage) {
    TableInfo table;
    table.rawName = DisplayName(save.tableName, kTableNameRoom, codePage);
    table.recordCount = section.recordCount;
    const int count = ColumnCountOf(section);
    table.declaredColumns = static_cast<size_t>(
        count < VW_MAX_COLUMNS ? count
                               : std::max(count, DeclaredColumnCount(paths, save.tableIndex)));
    std::vector<WantedName> wanted;
    wanted.reserve(static_cast<size_t>(count));
    table.columns.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const RbColumn &source = section.columns[i];
        Column &column = table.columns[static_cast<size_t>(i)];
        wanted.push_back(Wanted(DisplayName(source.name, kColumnNameRoom, codePage),
                                "COLUMN_" + std::to_string(i + 1)));
        column.type = ColumnTypeFromCode(source.typeCode);
        column.width = source.width;
    }
    UniqueNames columnNames;
    const std::vector<std::string> names = ResolveNames(wanted, columnNames);
    for (size_t i = 0; i < names.size(); ++i) table.columns[i].name = names[i];
    return table;
}

void NameTables(std::vector<TableInfo> &tables) {
    std::vector<WantedName> wanted;
    wanted.reserve(tables.size());
    for (const TableInfo &table : tables) wanted.push_back(Wanted(table.rawName, "TABLE"));
    UniqueNames taken;
    const std::vector<std::string> names = ResolveNames(wanted, taken);
    for (size_t i = 0; i < names.size(); ++i) tables[i].name = names[i];
}

// The catalog's table, projected onto the `chosen` columns (Projected), with the date
// pictures of the field descriptions its section sent.
TableInfo WithFieldDescriptions(const TableInfo &projected, const std::vector<size_t> &chosen,
                                const Receiver &receiver) {
    TableInfo table = projected;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const size_t field = chosen.empty() ? i : chosen[i];
        if (field >= size_t(receiver.fieldCount)) continue;
        table.columns[i].picture = DatePictureFromFlags(receiver.fields[field].formatFlags,
                                                        receiver.fields[field].formatParam);
    }
    return table;
}

// While the catalog is read, tables have only their stored names.
std::string Where(const DatabasePaths &paths, const TableInfo &table) {
    return paths.dataFile + ": table " + Escaped(table.name.empty() ? table.rawName : table.name);
}

}  // namespace

// Where the filter finds a table: the save block it had on the table, and the table's count.
struct Database::Entry {
    VwSaveData save;
    uint16_t recordCount;
};

Database::Database(const FilterLibrary &library, DatabasePaths paths, const CodePage &codePage)
    : library_(library), paths_(std::move(paths)), codePage_(codePage) {
    RefuseNonDatabase(paths_);
    Receiver receiver(codePage_);
    FilterInstance filter(library_.entry(), paths_, receiver);
    for (size_t guard = 0; guard < kMaxTables; ++guard) {
        const VwSaveData save = filter.Save();
        const VwSectionData section = filter.Section();
        tables_.push_back(DescribeTable(section, save, paths_, codePage_));
        entries_.push_back({save, section.recordCount});
        const TableStep step = StepPastTable(filter, receiver, save, section.recordCount,
                                             Where(paths_, tables_.back()));
        if (step == TableStep::kTablesLost) NoteLostTables(save.tableIndex);
        if (step != TableStep::kNextTable) break;
    }
    NameTables(tables_);
}

Database::~Database() = default;

void Database::NoteLostTables(uint16_t lastListed) {
    tablesLost_ = true;
    for (const std::string &stored : StoredUserTableNamesAfter(paths_, lastListed))
        lostTableNames_.push_back(DisplayName(stored.c_str(), stored.size(), codePage_));
}

uint64_t Database::dataFileSize() const {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(paths_.dataFile, error);
    return error ? 0 : static_cast<uint64_t>(size);
}

struct TableStream::State {
    explicit State(const Database &db) : database(db), receiver(db.codePage_) { Open(); }

    void Open() {
        filter.reset();
        filter = std::make_unique<FilterInstance>(database.library_.entry(), database.paths_,
                                                  receiver);
        at = 0;
    }

    // Brings the filter onto table `index` with its section not yet started.
    void Reach(size_t index) {
        if (at == index) return;
        at = kNowhere;
        if (index == 0) return Open();
        const Database::Entry &before = database.entries_[index - 1];
        if (StepPastTable(*filter, receiver, before.save, before.recordCount,
                          Where(database.paths_, database.tables_[index - 1])) !=
            TableStep::kNextTable)
            Fail(ErrorKind::kFilter, Where(database.paths_, database.tables_[index]) +
                                         ": the filter found no table here");
        at = index;
    }

    void ReadOnce() {
        const uint64_t before = receiver.breaks.records;
        filter->Read();
        if (filter->ReadFailed()) {
            active = false;
            filter->FailOnReadError(Where(database.paths_, table));
        }
        if (receiver.error) {
            active = false;
            std::rethrow_exception(receiver.error);
        }
        if (!receiver.breaks.ended() && receiver.breaks.records == before) {
            active = false;
            Fail(ErrorKind::kFilter,
                 Where(database.paths_, table) + ": the filter stopped without ending the table");
        }
    }

    // The next batch of the table begun, or null at its end. The caller may swap it out.
    RowBatch *NextBatch() {
        if (!active) return nullptr;
        receiver.rows.Clear();
        while (!receiver.breaks.ended() && !receiver.rows.full()) ReadOnce();
        if (receiver.rows.row() > 0) return &receiver.rows.Seal();
        Finish();
        return nullptr;
    }

    void Finish() {
        active = false;
        at = receiver.breaks.endBreak == SO_BREAK_SECTION_NEXT ? current + 1
                                                               : database.tables_.size();
    }

    const Database &database;
    Receiver receiver;
    std::unique_ptr<FilterInstance> filter;
    size_t at = 0;  // the table the filter stands on, its section not started; kNowhere
    size_t current = 0;  // the table streaming
    TableInfo table;
    DateRange dates;  // of the table streaming
    bool active = false;
};

TableStream::TableStream(const Database &database)
    : state_(std::make_unique<State>(database)) {}

TableStream::~TableStream() = default;

void TableStream::Begin(size_t index, const StreamOptions &options) {
    State &s = *state_;
    const std::vector<TableInfo> &tables = s.database.tables_;
    if (index >= tables.size())
        Fail(ErrorKind::kInvalidArgument, s.database.paths_.dataFile + ": there is no table " +
                                              std::to_string(index));
    const TableInfo projected = Projected(tables[index], options.columns);
    s.active = false;
    s.Reach(index);
    s.at = kNowhere;
    if (s.filter->Section().sectionTable != s.database.entries_[index].save.tableIndex)
        Fail(ErrorKind::kFilter,
             Where(s.database.paths_, tables[index]) + ": the filter is on another table");
    const bool withCells = options.cells == CellDelivery::kDecoded;
    s.filter->ReceiveCells(withCells);
    s.receiver.BeginSection();
    s.filter->StartSection();
    s.filter->FailOnReadError(Where(s.database.paths_, tables[index]));
    s.current = index;
    s.table = WithFieldDescriptions(projected, options.columns, s.receiver);
    s.receiver.BeginTable(tables[index], options.columns, withCells, options.rowsPerBatch,
                          options.dates);
    s.dates = options.dates;
    s.active = true;
}

const RowBatch *TableStream::Next() {
    return state_->NextBatch();
}

bool TableStream::Next(RowBatch &into) {
    RowBatch *batch = state_->NextBatch();
    if (batch == nullptr) return false;
    std::swap(into, *batch);
    return true;
}

const TableInfo &TableStream::table() const {
    return state_->table;
}

TableResult TableStream::result() const {
    const TableBreaks &breaks = state_->receiver.breaks;
    return {breaks.records, breaks.damaged, breaks.tablesLost, state_->receiver.rows.counts(),
            state_->dates};
}

TableResult TableStream::Read(size_t index, BatchConsumer &consumer,
                              const StreamOptions &options) {
    Begin(index, options);
    consumer.BeginTable(table());
    while (RowBatch *batch = state_->NextBatch()) consumer.Rows(*batch);
    const TableResult done = result();
    consumer.EndTable(done);
    return done;
}

}  // namespace rbhost
