// Status records to JSON and back.
#include "status_record.h"

#include <cstdio>

#include "json_text.h"

namespace rbdump::batch {

namespace {

constexpr int kRecordVersion = 1;

std::string Stamp(const FileStamp &stamp) {
    return "{\"size\":" + std::to_string(stamp.size) +
           ",\"mtime_ns\":" + std::to_string(stamp.modifiedNs) + "}";
}

std::string Tables(const std::vector<TableCount> &tables) {
    std::string out = "[";
    for (const TableCount &table : tables)
        out += std::string(out.size() > 1 ? "," : "") + "{\"name\":" + JsonQuoted(table.name) +
               ",\"catalog_records\":" + std::to_string(table.catalogRecords) +
               ",\"records_written\":" + std::to_string(table.recordsWritten) + "}";
    return out + "]";
}

std::string Strings(const std::vector<std::string> &texts) {
    std::string out = "[";
    for (const std::string &text : texts) out += (out.size() > 1 ? "," : "") + JsonQuoted(text);
    return out + "]";
}

std::string OrNull(const std::string &text) {
    return text.empty() ? "null" : JsonQuoted(text);
}

std::string Text(const JsonValue &object, const char *name) {
    const JsonValue *member = object.Member(name);
    return member != nullptr && member->kind == JsonValue::Kind::kString ? member->text
                                                                         : std::string();
}

FileStamp StampOf(const JsonValue &object, const char *name) {
    const JsonValue *member = object.Member(name);
    if (member == nullptr) return {};
    const JsonValue *size = member->Member("size");
    const JsonValue *modified = member->Member("mtime_ns");
    return {size ? static_cast<uint64_t>(size->Integer()) : 0,
            modified ? modified->Integer() : 0};
}

}  // namespace

std::string StatusLine(const StatusRecord &record) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
    return "{\"record\":" + std::to_string(kRecordVersion) +
           ",\"database\":" + JsonQuoted(record.database) +
           ",\"schema_file\":" + JsonQuoted(record.schemaFile) +
           ",\"data_file_stat\":" + Stamp(record.data) +
           ",\"schema_file_stat\":" + Stamp(record.schema) +
           ",\"output\":" + OrNull(record.output) + ",\"pg_schema\":" + OrNull(record.pgSchema) +
           ",\"options\":" + Strings(record.options) +
           ",\"outcome\":" + JsonQuoted(OutcomeName(record.outcome)) +
           ",\"signal\":" + OrNull(record.signal) + ",\"exit_code\":" +
           (record.exitCode ? std::to_string(*record.exitCode) : std::string("null")) +
           ",\"tables\":" + Tables(record.tables) + ",\"seconds\":" + seconds +
           ",\"message\":" + JsonQuoted(record.message) + "}\n";
}

std::optional<StatusRecord> ParseStatusLine(const std::string &line) {
    const std::optional<JsonValue> json = ParseJson(line);
    if (!json || json->kind != JsonValue::Kind::kObject) return std::nullopt;
    const std::optional<Outcome> outcome = OutcomeNamed(Text(*json, "outcome"));
    if (!outcome || Text(*json, "database").empty()) return std::nullopt;
    StatusRecord record;
    record.database = Text(*json, "database");
    record.schemaFile = Text(*json, "schema_file");
    record.data = StampOf(*json, "data_file_stat");
    record.schema = StampOf(*json, "schema_file_stat");
    record.output = Text(*json, "output");
    record.pgSchema = Text(*json, "pg_schema");
    if (const JsonValue *options = json->Member("options"))
        for (const JsonValue &option : options->items) record.options.push_back(option.text);
    record.outcome = *outcome;
    record.message = Text(*json, "message");
    return record;
}

StatusRecord ReadBack(const StatusRecord &record) {
    return ParseStatusLine(StatusLine(record)).value_or(record);
}

}  // namespace rbdump::batch
