// What the catalog and scan sides of the bridge share: the open database behind an
// RbfdwDatabase handle, and the kit's forms of the wrapper's options.
#pragma once

#include <rbhost/database.h>
#include <rbhost/engine_names.h>
#include <rbhost/value_text.h>

#include "kit_bridge.h"

struct RbfdwDatabase {
    rbhost::Database database;
};

namespace rbfdw {

rbhost::NameRules NameRulesFor(bool keepNames);
rbhost::ValueOptions ValueOptionsFor(const RbfdwSource &source);
RbfdwColumnType BridgeType(rbhost::ColumnType type);

}  // namespace rbfdw
