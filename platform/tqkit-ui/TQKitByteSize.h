#pragma once

#include <QString>

#include <cstdint>

// "1.5 MB"-style size text of a byte count: decimal units, as the desktop shows sizes, and a
// decimal point under every locale, as the application writes all its numbers. Safe from any
// thread.
QString TQKitFormatByteSize(uint64_t bytes);
