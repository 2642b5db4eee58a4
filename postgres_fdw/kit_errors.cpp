// The kit's errors as the wrapper reports them: each kind of rbhost::Error becomes one of
// the kinds the C side maps to a SQLSTATE, with the kit's one-line message.
#include "kit_errors.h"

#include <cstring>
#include <new>
#include <string_view>

#include <rbhost/error.h>

namespace rbfdw {

namespace {

// Turns the exception in flight into a kind and a message in the caller's fixed buffer.
// CaptureCurrentException rethrows it to learn its type, KindOf sorts the kit's own kinds, and
// Fill writes the outcome without allocating. A kit kind that the switch does not list comes out
// as RBFDW_INTERNAL.
RbfdwErrorKind KindOf(rbhost::ErrorKind kind) {
    switch (kind) {
        case rbhost::ErrorKind::kNotFound:
        case rbhost::ErrorKind::kSchema: return RBFDW_NOT_FOUND;
        case rbhost::ErrorKind::kNotADatabase:
        case rbhost::ErrorKind::kNoTables:
        case rbhost::ErrorKind::kFilter: return RBFDW_NOT_A_DATABASE;
        case rbhost::ErrorKind::kRead: return RBFDW_IO_ERROR;
        case rbhost::ErrorKind::kLibraryMissing:
        case rbhost::ErrorKind::kLibraryUnusable: return RBFDW_LIBRARY;
        case rbhost::ErrorKind::kInvalidArgument:
        case rbhost::ErrorKind::kEncoding:
        case rbhost::ErrorKind::kNotADatabaseName:
        case rbhost::ErrorKind::kAmbiguous:
        case rbhost::ErrorKind::kPathTooLong: return RBFDW_BAD_ARGUMENT;
    }
    return RBFDW_INTERNAL;
}

void Fill(RbfdwError *error, RbfdwErrorKind kind, std::string_view message) noexcept {
    error->kind = kind;
    // A message of RBFDW_MESSAGE_MAX bytes or more is cut one short of it, which leaves room for
    // the terminator.
    const size_t size = message.size() < RBFDW_MESSAGE_MAX ? message.size() : RBFDW_MESSAGE_MAX - 1;
    std::memcpy(error->message, message.data(), size);
    error->message[size] = '\0';
}

}  // namespace

void CaptureCurrentException(RbfdwError *error) noexcept {
    try {
        // A bare throw needs an exception being handled; called outside a catch block it would end
        // the process. The handlers go from special to general: NoSuchTable and bad_alloc are
        // std::exceptions too, and would turn into RBFDW_INTERNAL if that handler came first.
        throw;
    } catch (const rbhost::Error &e) {
        Fill(error, KindOf(e.kind()), e.what());
    } catch (const NoSuchTable &e) {
        Fill(error, RBFDW_NO_SUCH_TABLE, e.what());
    } catch (const std::bad_alloc &) {
        Fill(error, RBFDW_OUT_OF_MEMORY, "out of memory in the database reader");
    } catch (const std::exception &e) {
        Fill(error, RBFDW_INTERNAL, e.what());
    } catch (...) {
        Fill(error, RBFDW_INTERNAL, "unexpected failure in the database reader");
    }
}

}  // namespace rbfdw
