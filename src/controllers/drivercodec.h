#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <stdexcept>

#include "controllers/driverrecords.h"

// The byte and integer layouts the driver exchanges, as pure functions.
namespace DriverCodec {

constexpr int DriverListRows = 5;
constexpr int MaxControllers = 128;
constexpr int EventInts = 11;
constexpr int MaxEvents = 4000;
constexpr int ZoneEntries = 168; // 7 days x 8 zones x 3 intervals
constexpr int ZoneBytes = ZoneEntries * 4;
constexpr int HolidayBytes = 48;

// Access byte of a card: zone bit 3 (free-passage zones) sets bit 2 over the access code;
// otherwise the access code sits in bits 0-2 and the zone in bits 3-7.
quint8 accessByte(quint8 accs, quint8 zoneNo);

// 4 bytes per card (number low, number high, family, access byte) plus one trailing zero.
QByteArray encodeCards(const QList<TCardRec>& cards);

// Controllers from a 5 x 128 list. A count beyond the array is cut to 128 and the cut is
// returned in *excess.
QList<TDriverRec> decodeDriverList(const QByteArray& list, int count, int* excess = nullptr);
QByteArray encodeDriverList(const QList<TDriverRec>& controllers); // the driver side

// Event i of an integer journal array; false when its date or time is impossible (the fields
// that could be built are still filled, error gets a readable reason).
bool decodeEvent(const QVector<qint32>& ints, int i, TEventRec& rec, QString* error = nullptr);

// Two decimal digits as packed BCD (23 -> 0x23); values outside 0..99 give 0xFF.
quint8 toBcd(int v);

// Interval of one day and zone; 00:00-23:59 is the whole day (four zero bytes).
TZoneInfo zoneInterval(int day, int zone, const QTime& begin, const QTime& end);

class ZoneCountError : public std::runtime_error
{
public:
    ZoneCountError() : std::runtime_error("zone count") {}
};

// The 168 entries in day, zone, interval order, pairs padded with FF FF FF FF. Throws
// ZoneCountError when a day and zone pair has more than three intervals. log (optional)
// receives one line per entry.
QByteArray encodeZones(const QList<TZoneInfo>& intervals, QStringList* log = nullptr);

// One 32-bit bitmap per month (bit k of byte j = day 8j+k+1) plus one trailing zero.
// holidays holds "yyyy.mm.dd" texts; log (optional) is replaced by 12 lines of bits.
QByteArray encodeHolidays(int year, const QSet<QString>& holidays, QStringList* log = nullptr);

} // namespace DriverCodec
