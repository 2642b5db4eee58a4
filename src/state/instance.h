// VwInstance: the per-use block a host gets from VwAllocProc. Its stream data comes first,
// so the instance's address is also the address of its VwStreamData. What follows is the
// filter's own: the host's routines, and the delivered-position set an open makes, kept out
// of the stream data because the open clears that and the host may write over its blocks.
#pragma once

#include <cstddef>

#include "host/output.h"
#include "state/delivered_set.h"
#include "state/stream_data.h"

struct VwInstance {
    rbfilter::VwStreamData stream;
    rbfilter::HostOutput output;
    rbfilter::DeliveredSet *delivered;  // from a successful VwStreamOpen to VwStreamClose
    VwInstance *selfPointer;
};

static_assert(offsetof(VwInstance, stream) == 0, "the stream data is the instance's first member");
