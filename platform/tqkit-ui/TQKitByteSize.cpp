/*
 * Clamps the count to the largest qint64 that QLocale accepts and formats it with one decimal in
 * SI units.
 */
#include "platform/tqkit-ui/TQKitByteSize.h"

#include <QLocale>

#include <algorithm>
#include <limits>

QString TQKitFormatByteSize(uint64_t bytes)
{
    return QLocale::c().formattedDataSize(static_cast<qint64>(std::min<uint64_t>(bytes, std::numeric_limits<qint64>::max())),
                                          1, QLocale::DataSizeSIFormat);
}
