#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>

#include "platform/system/FileDescriptor.h"

// Opens a file the telemetry client writes in place, made when missing, with `bytes` of room taken
// for it on the disk while there is some: a write within them never finds the disk full later.
// Never through a link, never waiting on a pipe in the file's place. The descriptor, or -1 when
// the file cannot be opened, is no regular file, or its room cannot be taken.
sonvale::FileDescriptor TQTMOpenReservedFile(const std::filesystem::path& file, off_t bytes);

// Writes all `size` bytes at `offset` in the reserved file; false when any is not written.
bool TQTMWriteReservedBytes(const sonvale::FileDescriptor& file, const void* bytes, size_t size, off_t offset);
