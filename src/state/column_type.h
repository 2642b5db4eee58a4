// Column types: the enum the library shares with C++ hosts (include/rbfilter).
#pragma once

#include "column_type.hpp"
