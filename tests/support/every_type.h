// A database description with every column type and values at their edges (-0.0, the year 0
// and Julian day 0, 24:00:00, the widest amounts, padded, all-blank and null texts), for the
// tests that hold an engine's copy of it to what was stored: rbdump load's, the foreign data
// wrapper's.
#pragma once

namespace rbtest {

inline constexpr char kEveryType[] = R"({"name": "types", "tables": [{"name": "ALLTYPES",
  "columns": [{"name": "I", "type": "integer"}, {"name": "R", "type": "real"},
    {"name": "D", "type": "double"}, {"name": "DAY", "type": "date"},
    {"name": "T", "type": "time"}, {"name": "C", "type": "currency"},
    {"name": "S", "type": "text", "length": 20}, {"name": "N", "type": "note"}],
  "records": [
    [1, 0.1, -0.0, "2024-02-29", "24:00:00", "12345678901.23", "Zürich ", "abc"],
    [-2147483647, -0.0, 1e+30, 1721060, "00:00:00", "-7.50", "   ", "line1\nline2  "],
    [null, 16777216.0, 2.5, 0, "23:59:59", "0.00", "tab\there", "it's \"q\""],
    [2147483646, null, null, 1721426, null, "-0.05", "\\back", "z"],
    [0, 1e-30, -1.5e-300, "1999-12-31", "12:00:01", "999999999999.99", null, "x"],
    [7, 3.5, 0.1, "2000-01-01", "00:00:01", "10000.00", "a", "y"]
  ]}]})";

}  // namespace rbtest
