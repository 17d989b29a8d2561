#include "telemetry/TQTMAckedLogIds.h"

#include "telemetry/TQTMReservedFile.h"

#include <unistd.h>

namespace {

// A count, then the ids.
constexpr off_t kFileSize = static_cast<off_t>((1 + TQTMAckedLogIds::kCapacity) * sizeof(int64_t));

} // namespace

TQTMAckedLogIds::TQTMAckedLogIds(std::filesystem::path file) : file_(std::move(file)) {}

bool TQTMAckedLogIds::reserve()
{
    if (!fd_.isOpen())
        fd_ = TQTMOpenReservedFile(file_, kFileSize);
    if (!fd_.isOpen())
        return false;
    // Read each time: the process that sent before this one may have recorded some since.
    uint64_t count = 0;
    if (::pread(fd_.get(), &count, sizeof count, 0) != sizeof count || count > kCapacity)
        count = 0;
    ids_.resize(count);
    const auto bytes = static_cast<ssize_t>(count * sizeof(int64_t));
    if (count > 0 && ::pread(fd_.get(), ids_.data(), static_cast<size_t>(bytes), sizeof count) != bytes)
        ids_.clear();
    return true;
}

const std::vector<int64_t>& TQTMAckedLogIds::ids()
{
    reserve();
    return ids_;
}

bool TQTMAckedLogIds::hasRoomFor(size_t count)
{
    return reserve() && count <= kCapacity - ids_.size();
}

bool TQTMAckedLogIds::record(const std::vector<int64_t>& ids)
{
    if (!hasRoomFor(ids.size()))
        return false;
    // The ids first, then the count that makes them count: a run that ends between the two
    // leaves the earlier record whole.
    const uint64_t count = ids_.size() + ids.size();
    if (!TQTMWriteReservedBytes(fd_, ids.data(), ids.size() * sizeof(int64_t),
                 static_cast<off_t>((1 + ids_.size()) * sizeof(int64_t))) ||
        !TQTMWriteReservedBytes(fd_, &count, sizeof count, 0))
        return false;
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    return true;
}

void TQTMAckedLogIds::forget()
{
    const uint64_t none = 0;
    if (reserve() && !ids_.empty() && TQTMWriteReservedBytes(fd_, &none, sizeof none, 0))
        ids_.clear();
}
