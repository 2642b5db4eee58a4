// The C++ side of the wrapper's boundary: every function of kit_bridge.h runs its body
// through Guarded, which turns whatever the body throws into the caller's RbfdwError.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "kit_bridge.h"

namespace rbfdw {

// The database holds no table of the name a foreign table gives.
class NoSuchTable : public std::runtime_error {
public:
    explicit NoSuchTable(const std::string &message) : std::runtime_error(message) {}
};

// Fills `error` from the exception being handled: the kit's kinds mapped to the wrapper's,
// the message as the kit words it.
void CaptureCurrentException(RbfdwError *error) noexcept;

// Runs `body` and answers true, or answers false with `error` filled when it throws.
template <typename Body>
bool Guarded(RbfdwError *error, Body &&body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        CaptureCurrentException(error);
        return false;
    }
}

}  // namespace rbfdw
