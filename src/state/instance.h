// VwInstance: the per-use block a host gets from VwAllocProc. Its stream data comes first,
// so the instance's address is also the address of its VwStreamData.
#pragma once

#include <cstddef>

#include "host/output.h"
#include "state/stream_data.h"

struct VwInstance {
    rbfilter::VwStreamData stream;
    rbfilter::HostOutput output;
    VwInstance *selfPointer;
};

static_assert(offsetof(VwInstance, stream) == 0, "the stream data is the instance's first member");
