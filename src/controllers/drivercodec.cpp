/*
 * Converts controller records to and from the fixed byte and integer layouts the driver exchanges:
 * card lists, the 5-row controller table, journal events, weekly time zones and monthly holiday
 * bitmaps. The functions keep no state and do not depend on each other. The encoders allocate
 * fixed-size buffers and fill them position by position, so output size and order follow from the
 * header constants. zoneInterval uses toBcd to build TZoneInfo values in the packed form that
 * encodeZones copies byte for byte.
 */
#include "controllers/drivercodec.h"

#include <QMap>

namespace DriverCodec {

quint8 accessByte(quint8 accs, quint8 zoneNo)
{
    // Example: zone 9 has bit 3 set, so access 1 becomes 1|4 = 5 and the zone number itself is not
    // stored.
    if (zoneNo & 0x08)
        return quint8(accs | 0x04);
    // Example: access 5 in zone 2 gives 5 | (2<<3) = 0x15; shifted bits past bit 7 are lost by the
    // cast.
    return quint8((accs & 0x07) | (zoneNo << 3));
}

QByteArray encodeCards(const QList<TCardRec>& cards)
{
    // The extra byte stays zero as a terminator, so an empty list gives one zero byte.
    QByteArray out(cards.size() * 4 + 1, '\0');
    for (int i = 0; i < cards.size(); ++i) {
        const TCardRec& c = cards[i];
        // Only the low 16 bits of the card number are stored, low byte first: 0x1234 gives 0x34,
        // then 0x12.
        out[4 * i] = char(c.CardNo & 0xFF);
        out[4 * i + 1] = char((c.CardNo >> 8) & 0xFF);
        out[4 * i + 2] = char(c.CardFam);
        out[4 * i + 3] = char(accessByte(c.Accs, c.ZoneNo));
    }
    return out;
}

QList<TDriverRec> decodeDriverList(const QByteArray& list, int count, int* excess)
{
    QList<TDriverRec> out;
    const int columns = list.size() / DriverListRows;
    // count is clamped to 0..min(128, columns). Example: count 130 with a 640-byte list gives 128
    // usable and excess 2. A negative count gives 0 for both.
    const int usable = qBound(0, count, qMin(MaxControllers, columns));
    if (excess)
        *excess = qMax(0, count - usable);
    // Row-major with a fixed stride of MaxControllers: field row of controller i sits at
    // row*128+i.
    auto at = [&](int row, int i) { return quint8(list[row * MaxControllers + i]); };
    for (int i = 0; i < usable; ++i) {
        TDriverRec r;
        // Rows 0 and 1 hold the number high byte first: 0x01, 0x2C give 300.
        r.Number = (at(0, i) << 8) + at(1, i);
        r.DevType = at(2, i);
        r.State = at(3, i);
        r.Mode = at(4, i);
        out.append(r);
    }
    return out;
}

QByteArray encodeDriverList(const QList<TDriverRec>& controllers)
{
    // Always 640 bytes; columns without a controller stay zero and controllers past the 128th are
    // dropped.
    QByteArray out(DriverListRows * MaxControllers, '\0');
    for (int i = 0; i < controllers.size() && i < MaxControllers; ++i) {
        const TDriverRec& r = controllers[i];
        out[0 * MaxControllers + i] = char((r.Number >> 8) & 0xFF);
        out[1 * MaxControllers + i] = char(r.Number & 0xFF);
        out[2 * MaxControllers + i] = char(r.DevType);
        out[3 * MaxControllers + i] = char(r.State);
        out[4 * MaxControllers + i] = char(r.Mode);
    }
    return out;
}

bool decodeEvent(const QVector<qint32>& ints, int i, TEventRec& rec, QString* error)
{
    // Reset first, so on a false return the fields that were not built keep their defaults.
    rec = TEventRec();
    // Event i takes ints i*11 to i*11+10, so event 2 needs at least 33 ints.
    const int base = i * EventInts;
    if (i < 0 || base + EventInts > ints.size()) {
        if (error)
            *error = QStringLiteral("Событие %1 вне массива").arg(i);
        return false;
    }
    const qint32* v = ints.constData() + base;
    rec.Device = v[6];
    rec.EvType = quint8(v[7]);
    rec.EvCode = quint8(v[8]);
    rec.CardFam = quint8(v[9]);
    rec.CardNo = v[10];
    bool ok = true;
    // Four-digit years only: a date beyond them has no stored form that compares rightly.
    if (v[5] >= 1 && v[5] <= 9999 && QDate::isValid(v[5], v[4], v[3])) {
        rec.EvDate = QDate(v[5], v[4], v[3]);
    } else {
        ok = false;
        if (error)
            *error = QStringLiteral("Неверная дата: день %1, месяц %2, год %3")
                         .arg(v[3])
                         .arg(v[4])
                         .arg(v[5]);
    }
    if (QTime::isValid(v[2], v[1], v[0], 0)) {
        rec.EvTime = QTime(v[2], v[1], v[0]);
    } else {
        // Only the first failure's text is kept: a bad time does not overwrite a date error.
        if (ok && error)
            *error = QStringLiteral("Неверное время: %1:%2:%3").arg(v[2]).arg(v[1]).arg(v[0]);
        ok = false;
    }
    return ok;
}

quint8 toBcd(int v)
{
    if (v < 0 || v > 99)
        return 0xFF;
    // Example: 45 gives 4*16+5 = 0x45.
    return quint8((v / 10) * 16 + v % 10);
}

TZoneInfo zoneInterval(int day, int zone, const QTime& begin, const QTime& end)
{
    TZoneInfo z;
    z.Day = day;
    z.Zone = zone;
    // The whole-day test also needs zero seconds, so an end of 23:59:30 is encoded as an ordinary
    // interval.
    const bool wholeDay = begin.hour() == 0 && begin.minute() == 0 && end.hour() == 23 &&
                          end.minute() == 59 && end.second() == 0 && begin.second() == 0;
    if (!wholeDay) {
        // Example: 08:30-17:45 gives 0x08, 0x30, 0x17, 0x45.
        z.BeginHour = toBcd(begin.hour());
        z.BeginMin = toBcd(begin.minute());
        z.EndHour = toBcd(end.hour());
        z.EndMin = toBcd(end.minute());
    }
    return z;
}

QByteArray encodeZones(const QList<TZoneInfo>& intervals, QStringList* log)
{
    QList<TZoneInfo> ordered;
    // Entries are gathered day by day and zone by zone, keeping each pair's intervals in input
    // order. Intervals whose day or zone lies outside 0..6 or 0..7 never match and are dropped.
    for (int day = 0; day < 7; ++day) {
        for (int zone = 0; zone < 8; ++zone) {
            int n = 0;
            for (const TZoneInfo& z : intervals) {
                if (z.Day == day && z.Zone == zone) {
                    ordered.append(z);
                    ++n;
                }
            }
            // Pads each pair up to three intervals. A pair with four intervals makes 169 entries
            // in all and triggers the throw below.
            for (; n < 3; ++n) {
                TZoneInfo pad;
                pad.Day = day;
                pad.Zone = zone;
                pad.BeginHour = pad.BeginMin = pad.EndHour = pad.EndMin = 0xFF;
                ordered.append(pad);
            }
        }
    }
    if (ordered.size() != ZoneEntries)
        throw ZoneCountError();
    QByteArray out(ZoneBytes, '\0');
    for (int k = 0; k < ZoneEntries; ++k) {
        const TZoneInfo& z = ordered[k];
        out[4 * k] = char(z.BeginHour);
        out[4 * k + 1] = char(z.BeginMin);
        out[4 * k + 2] = char(z.EndHour);
        out[4 * k + 3] = char(z.EndMin);
        if (log)
            log->append(QString::asprintf("   %2d %2d %3.3d %3.3d %3.3d %3.3d", z.Day, z.Zone,
                                          z.BeginHour, z.BeginMin, z.EndHour, z.EndMin));
    }
    return out;
}

QByteArray encodeHolidays(int year, const QSet<QString>& holidays, QStringList* log)
{
    // Twelve months of 4 bytes each, plus a zero terminator.
    QByteArray out(HolidayBytes + 1, '\0');
    for (int month = 1; month <= 12; ++month) {
        const QDate first(year, month, 1);
        quint32 bits = 0;
        // An invalid year makes every month invalid, which leaves all bitmaps zero.
        for (int day = 1; first.isValid() && day <= first.daysInMonth(); ++day) {
            const QDate d(year, month, day);
            if (holidays.contains(d.toString(QStringLiteral("yyyy.MM.dd"))))
                bits |= 1u << (day - 1);
        }
        // Each month is stored low byte first. Example: day 10 sets bit 9, which is bit 1 of the
        // month's second byte.
        for (int j = 0; j < 4; ++j)
            out[(month - 1) * 4 + j] = char((bits >> (8 * j)) & 0xFF);
    }
    if (log) {
        // log is cleared, not appended to. Each line lists 32 bits lowest first, so position k is
        // day k+1.
        log->clear();
        for (int m = 0; m < 12; ++m) {
            QString line;
            for (int j = 0; j < 4; ++j)
                for (int b = 0; b < 8; ++b)
                    line += (quint8(out[m * 4 + j]) >> b) & 1 ? QStringLiteral("1 ")
                                                              : QStringLiteral("0 ");
            log->append(line);
        }
    }
    return out;
}

} // namespace DriverCodec
