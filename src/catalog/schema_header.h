// The schema file's header and settings blocks: catalog positions, table count, and the
// date, time and currency settings that field descriptions and column widths carry.
#pragma once

#include <cstdint>

#include "state/stream_data.h"

namespace rbfilter {

// Reads both blocks and sets the catalog fields and settings of the stream. 0, or -1 when the
// schema file cannot be read: the settings seek fails, or a read ends before the header's
// first 52 bytes or the settings' first 100.
int16_t ReadSchemaHeader(VwStreamData &stream);

// Flags for the date picture's letters (upper-case Y, M, D) and its first separator.
uint32_t DatePictureFlags(const uint8_t (&picture)[settings_block::kDatePictureSize]);
// Characters up to the last one that is not a blank, if 3 or more; else the fallback.
int16_t PictureWidth(const uint8_t *picture, int count, int16_t fallback);
// The three date setting bytes (1, 2 or 3 each; other values add nothing) as flags.
int16_t DateSettingFlags(uint8_t first, uint8_t second, uint8_t third);

}  // namespace rbfilter
