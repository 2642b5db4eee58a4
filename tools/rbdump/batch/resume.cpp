// Resume decisions.
#include "resume.h"

#include <sys/stat.h>

namespace rbdump::batch {

std::optional<FileStamp> StampOf(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool MaySkip(const StatusRecord *last, const StatusRecord &next) {
    return last != nullptr && last->outcome == Outcome::kComplete &&
           last->schemaFile == next.schemaFile && last->data == next.data &&
           last->schema == next.schema && last->output == next.output &&
           last->pgSchema == next.pgSchema && last->options == next.options;
}

}  // namespace rbdump::batch
