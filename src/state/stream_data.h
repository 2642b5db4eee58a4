// The per-stream state: everything one stream knows between two calls of the host.
//
// It begins with the two blocks a host may copy out and back (the save block and the section
// block, laid out as the public header says), followed by the catalog settings, the readers
// and the buffers. VwStreamOpen clears it to zeros; its size is part of the host interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter.h"
#include "schema_layout.hpp"

struct VwReader;

namespace rbfilter {

inline constexpr int kTextPieceSize = 128;
inline constexpr int kFileNameRoom = 148;  // 147 characters and a zero byte
inline constexpr int16_t kMaxColumns = VW_MAX_COLUMNS;

// The cells of a record as runs of fixed-size cells, each but the last followed by a note
// cell: passing over a record takes one skip per run and one jump per note.
inline constexpr int kPassOverRuns = 16;
struct PassOverPlan {
    uint8_t valid;
    uint8_t runCount;
    uint8_t runEnd[kPassOverRuns];  // index of the column after the run's last cell
    uint8_t padding[2];
    uint32_t runBytes[kPassOverRuns];
};

// Each column's type (a ColumnType), derived once from its type code, so that decoding a
// record does not derive it again for every cell.
struct DecodePlan {
    uint8_t valid;
    uint8_t types[kMaxColumns];
    uint8_t padding[3];
};

struct VwStreamData {
    VwSaveData save;
    VwSectionData section;

    uint16_t tableCount;
    int16_t columnIndex;
    uint8_t schemaBlock[kSchemaBlockSize];
    char cellText[kTextPieceSize + 1];
    uint8_t currencyParam;
    uint8_t padding1[2];
    int32_t tableCatalogPos;
    int32_t columnCatalogPos;
    VwReader *schemaReader;
    int16_t dateSettingFlags;
    int16_t timeWidth;
    uint32_t dateFormatFlags;
    int16_t dateWidth;
    uint16_t stopRequested;
    uint32_t streaming;
    VwReader *dataReader;
    char fileName[kFileNameRoom];

    // Chain bookkeeping, never copied by the host.
    // chainEnded: the current table's record chain cannot be followed; the table is over.
    // linkReported: nextRecordPos is a negative link whose damage was already reported.
    // repeatBreak: the section-end break that every VwStreamRead sends again, alone, instead
    // of streaming: 3 after a table ended, until a section starts, a position is put back or
    // a record is read directly; 2 once no user table is left, until a position is put back.
    uint8_t chainEnded;
    uint8_t linkReported;
    uint8_t repeatBreak;
    uint8_t padding2[1];
    // How the record loop passes over cells for a host that receives none; valid only while
    // VwStreamRead runs.
    PassOverPlan passOver;
    // The types the record loop decodes by; valid only while VwStreamRead runs.
    DecodePlan decodePlan;

    uint8_t reserved[496 - sizeof(DecodePlan)];
};

static_assert(sizeof(VwStreamData) == VW_STREAM_DATA_SIZE, "VwStreamData is 4264 bytes");
static_assert(offsetof(VwStreamData, save) == 0, "the save block comes first");
static_assert(offsetof(VwStreamData, section) == VW_SAVE_DATA_SIZE,
              "the section block follows the save block");

}  // namespace rbfilter
