#include "DataUnit.h"

#include <cmath>

qint64 TRoomItem::localClockSeconds(const QDateTime &localTime)
{
    // Mirrors the original arithmetic on a day count since 1899-12-30 (the fraction being the
    // time of day), including its rounding half to even.
    static const QDate dayZero(1899, 12, 30);
    const double days = double(dayZero.daysTo(localTime.date())) +
                        double(localTime.time().msecsSinceStartOfDay()) / 86400000.0;
    return std::llrint((days - 25569.0) * 86400.0);
}

bool TRoomItem::isHaveCourseAt(const std::function<qint64()> &localSeconds) const
{
    if (qint64(SVBeginTime) > localSeconds())
        return false;
    return qint64(SVEndTime) > localSeconds();
}

bool TRoomItem::IsHaveCourse() const
{
    return isHaveCourseAt([] { return localClockSeconds(QDateTime::currentDateTime()); });
}
