/*
 * The binary interface as hosts rely on it, written out as lists for the C and C++ checks:
 * record sizes, and each field's offset, size and exact type.
 */
#ifndef RBTEST_ABI_EXPECTATIONS_H
#define RBTEST_ABI_EXPECTATIONS_H

/* X(record, size) */
#define RBTEST_ABI_RECORDS(X) \
    X(FieldDescRecord, 68)    \
    X(OpenInfoRecord, 48)     \
    X(VwSaveData, 28)         \
    X(RbColumn, 14)           \
    X(VwSectionData, 2812)    \
    X(HostRelatedName, 2 * sizeof(void *))

/* X(record, field, offset, size, type) for fields of a plain type */
#define RBTEST_ABI_FIELDS(X)                                        \
    X(FieldDescRecord, size, 0, 4, uint32_t)                        \
    X(FieldDescRecord, displayWidth, 4, 4, int32_t)                 \
    X(FieldDescRecord, valueKind, 48, 4, uint32_t)                  \
    X(FieldDescRecord, valueSubKind, 52, 4, uint32_t)               \
    X(FieldDescRecord, formatFlags, 56, 4, uint32_t)                \
    X(FieldDescRecord, formatParam, 60, 4, uint32_t)                \
    X(FieldDescRecord, fieldClass, 64, 4, uint32_t)                 \
    X(OpenInfoRecord, word0, 0, 4, uint32_t)                        \
    X(OpenInfoRecord, word1, 4, 4, uint32_t)                        \
    X(VwSaveData, seekPosition, 0, 4, uint32_t)                     \
    X(VwSaveData, recordIndex, 4, 2, uint16_t)                      \
    X(VwSaveData, nextRecordPos, 8, 4, int32_t)                     \
    X(VwSaveData, tableIndex, 12, 2, uint16_t)                      \
    X(VwSaveData, recordPos, 24, 4, uint32_t)                       \
    X(RbColumn, typeCode, 10, 2, int16_t)                           \
    X(RbColumn, width, 12, 2, int16_t)                              \
    X(VwSectionData, sectionTable, 0, 2, uint16_t)                  \
    X(VwSectionData, columnCount, 2, 2, int16_t)                    \
    X(VwSectionData, recordCount, 4, 2, uint16_t)                   \
    X(HostFile, ops, 0, sizeof(void *), const HostFileOps *)        \
    X(HostRelatedName, related, 0, sizeof(void *), HostFile *)      \
    X(HostRelatedName, name, sizeof(void *), sizeof(void *), const void *)

/* X(record, field, offset, size) for arrays */
#define RBTEST_ABI_ARRAYS(X)                  \
    X(FieldDescRecord, name, 8, 40)           \
    X(OpenInfoRecord, reserved, 8, 8)         \
    X(OpenInfoRecord, typeName, 16, 32)       \
    X(VwSaveData, padding1, 6, 2)             \
    X(VwSaveData, tableName, 14, 9)           \
    X(VwSaveData, padding2, 23, 1)            \
    X(RbColumn, name, 0, 9)                   \
    X(RbColumn, padding, 9, 1)                \
    X(VwSectionData, columns, 6, 200 * 14)    \
    X(VwSectionData, reserved, 2806, 6)

/* X(constant, value) */
#define RBTEST_ABI_CONSTANTS(X)                                               \
    X(SO_BREAK_ID, 5) X(SO_CELL_VALUE_ID, 9) X(SO_TEXT_VALUE_ID, 10)          \
    X(SO_TEXT_MORE_ID, 11) X(SO_FIELDS_BEGIN_ID, 13) X(SO_FIELD_DESC_ID, 15)  \
    X(SO_FIELDS_END_ID, 17) X(SO_SECTION_KIND_ID, 18)                         \
    X(SO_SECTION_NAME_ID, 19) X(SO_ABORT_ID, 20) X(SO_SECTION_OPTION_ID, 99)  \
    X(SO_ROUTINE_ID_MIN, 1) X(SO_ROUTINE_ID_MAX, 149)                         \
    X(SO_BREAK_SECTION_LAST, 2) X(SO_BREAK_SECTION_NEXT, 3)                   \
    X(SO_BREAK_RECORD, 5) X(SO_ABORT_DAMAGED_CHAIN, 9)                        \
    X(SO_SECTION_KIND_DATABASE, 2) X(SO_SECTION_OPTION_CODE, 84)              \
    X(SO_SECTION_OPTION_VALUE, 260455) X(HOST_OPEN_PATH, 1)                   \
    X(HOST_OPEN_RELATED, 9) X(HOST_OPEN_FLAGS, 1) X(HOST_SEEK_FROM_START, 0)  \
    X(HOST_INFO_NAME_WIDTH, 14) X(HOST_INFO_HAS_POS64, 24)                    \
    X(HOST_NAME_WIDTH_16BIT, 4) X(UT_OPTION_READER_BUFFER_KB, 112)

/* These values are tied to one another and to the lists above, so a change to one usually means
   changing several. VW_SAVE_DATA_SIZE and VW_SECTION_DATA_SIZE repeat the sizes given for
   VwSaveData and VwSectionData, and the latter follows from VW_MAX_COLUMNS: 6 bytes of counts, 200
   columns of 14 bytes and 6 reserved bytes make 2812. VW_STREAM_DATA_SIZE has no record in those
   lists, so the number stands here by itself. The slot numbers run from 0 to 18 without a gap,
   inside the 36 slots of the table; inserting one in the middle would move the entry points that
   hosts find by position. */
#define RBTEST_ABI_FILTER_CONSTANTS(X)                                        \
    X(VW_SAVE_DATA_SIZE, 28) X(VW_STREAM_DATA_SIZE, 4264)                     \
    X(VW_SECTION_DATA_SIZE, 2812) X(VW_MAX_COLUMNS, 200)                      \
    X(VW_ROUTINE_TABLE_SLOTS, 36) X(VW_OPEN_INFO_MIN_SIZE, 27)                \
    X(VW_FILE_TYPE_RBASE, 1210) X(VW_FILE_TYPE_RBASE_5000, 1211)              \
    X(VW_OPEN_OK, 0) X(VW_OPEN_UNREADABLE, 9) X(VW_OPEN_NO_SCHEMA, 12)        \
    X(VW_SLOT_STREAM_OPEN, 0) X(VW_SLOT_STREAM_SECTION, 1)                    \
    X(VW_SLOT_STREAM_READ, 2) X(VW_SLOT_STREAM_TELL, 3)                       \
    X(VW_SLOT_STREAM_SEEK, 4) X(VW_SLOT_GET_INFO, 5) X(VW_SLOT_GET_DATA, 6)   \
    X(VW_SLOT_SET_DATA, 7) X(VW_SLOT_LOCAL_UP, 8) X(VW_SLOT_LOCAL_DOWN, 9)    \
    X(VW_SLOT_ALLOC_PROC, 10) X(VW_SLOT_FREE_PROC, 11)                        \
    X(VW_SLOT_SET_USER, 12) X(VW_SLOT_SET_SO_RTN, 13)                         \
    X(VW_SLOT_STREAM_CLOSE, 14) X(VW_SLOT_GET_SECTION_DATA, 15)               \
    X(VW_SLOT_SET_SECTION_DATA, 16) X(VW_SLOT_STREAM_READ_RECORD, 17)         \
    X(VW_SLOT_DO_SPECIAL, 18)

/* X(constant, value): the schema file's layout (schema_layout.hpp, C++ only). Written out
 * here on its own: the filter, the host kit, rbmake and the other tests all take it from
 * that header, so a wrong number there would agree with itself everywhere else. */
#define RBTEST_SCHEMA_LAYOUT(X)                                                        \
    X(rbfilter::kSchemaBlockSize, 512)                                                 \
    X(rbfilter::header_block::kSettingsPos, 6)                                         \
    X(rbfilter::header_block::kTableCatalogStart, 14)                                  \
    X(rbfilter::header_block::kColumnCatalogStart, 16)                                 \
    X(rbfilter::header_block::kTableCount, 50)                                         \
    X(rbfilter::header_block::kFieldsSize, 52)                                         \
    X(rbfilter::settings_block::kDatePicture, 27)                                      \
    X(rbfilter::settings_block::kDatePictureSize, 30)                                  \
    X(rbfilter::settings_block::kDateSetting1, 57)                                     \
    X(rbfilter::settings_block::kDateSetting2, 59)                                     \
    X(rbfilter::settings_block::kDateSetting3, 61)                                     \
    X(rbfilter::settings_block::kTimePicture, 63)                                      \
    X(rbfilter::settings_block::kTimePictureSize, 19)                                  \
    X(rbfilter::settings_block::kCurrencyParam, 99)                                    \
    X(rbfilter::settings_block::kFieldsSize, 100)                                      \
    X(rbfilter::table_entry::kSize, 42) X(rbfilter::table_entry::kName, 0)             \
    X(rbfilter::table_entry::kNameSize, 8) X(rbfilter::table_entry::kColumnCount, 26)  \
    X(rbfilter::table_entry::kRecordCount, 28)                                         \
    X(rbfilter::table_entry::kFirstRecordPos, 32)                                      \
    X(rbfilter::table_entry::kFirstColumn, 40)                                         \
    X(rbfilter::table_entry::kPassedOverCount, 65535)                                  \
    X(rbfilter::column_entry::kSize, 18) X(rbfilter::column_entry::kName, 0)           \
    X(rbfilter::column_entry::kNameSize, 8) X(rbfilter::column_entry::kTypeCode, 10)   \
    X(rbfilter::column_entry::kLength, 12) X(rbfilter::column_entry::kPerBlock, 28)    \
    X(rbfilter::column_entry::kBlockStride, 504)

/* X(entry point, prototype typedef) */
#define RBTEST_ABI_ENTRY_POINTS(X)                                            \
    X(VwGetRtns, VwGetRtnsFn) X(VwGetInfo, VwGetInfoFn)                       \
    X(VwAllocProc, VwAllocProcFn) X(VwFreeProc, VwFreeProcFn)                 \
    X(VwSetUser, VwSetUserFn) X(VwSetSoRtn, VwSetSoRtnFn)                     \
    X(VwDoSpecial, VwDoSpecialFn) X(SODummy, VwDoSpecialFn)                   \
    X(VwLocalUp, VwLocalUpFn) X(VwLocalDown, VwLocalDownFn)                   \
    X(VwStreamOpen, VwStreamOpenFn) X(VwStreamClose, VwStreamCloseFn)         \
    X(VwStreamSection, VwStreamSectionFn) X(VwStreamRead, VwStreamReadFn)     \
    X(VwStreamReadRecord, VwStreamReadRecordFn)                               \
    X(VwStreamTell, VwStreamTellFn) X(VwStreamSeek, VwStreamSeekFn)           \
    X(VwGetData, VwGetDataFn) X(VwSetData, VwSetDataFn)                       \
    X(VwGetSectionData, VwGetSectionDataFn)                                   \
    X(VwSetSectionData, VwSetSectionDataFn)

#endif
