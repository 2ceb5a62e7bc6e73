#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QTime>
#include <QVariant>
#include <optional>
#include <stdexcept>

// Raised when a device named by the caller is not in DEVICES (or its code is not a number).
class SyncError : public std::runtime_error
{
public:
    explicit SyncError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text)
    {
    }
    QString text() const { return m_text; }

private:
    QString m_text;
};

// A new DEVICES row made through the synchronisation module (the module's defaults fill the
// rest: sound on, lock hold 15, unblock 2, remote control and orientation 0).
struct NewDevice
{
    QString code; // controller number as text
    QString name;
    QVariant type;    // LIST_EL.GLOBAL of a DEVICE_TYPE item
    QVariant reader;  // LIST_EL.GLOBAL of LEFT (123) or RIGHT (124)
    QVariant cardCap; // card capacity
    QString about;
};

// The controllers as the database records them: DEVICES and what hangs on a device row.
class DeviceRepository
{
public:
    struct Device
    {
        int id = 0;
        QString name;
        bool absent = false;
        QVariant nameOut; // "0" once the zones were loaded
    };
    struct ZoneInterval
    {
        int day = 0; // 0 = Sunday .. 6 = Saturday
        int zone = 0;
        QTime begin, end;
    };
    // The first device whose loadable cards exceed its capacity.
    struct CapacityExcess
    {
        int count = 0;
        QString name;
        int capacity = 0;
    };

    explicit DeviceRepository(const QSqlDatabase& db) : m_db(db) {}

    QString nameOf(int deviceId) const; // "????" when unknown
    int codeOf(int deviceId) const;     // throws SyncError
    // The device's row; name "????" when unknown.
    Device device(int deviceId) const;
    // Every device in DEVICE_ID order.
    QList<Device> inOrder() const;
    int cardCapacity(int deviceId) const;
    std::optional<CapacityExcess> capacityExcess() const;

    // The device's non-empty intervals (day 7 is Sunday).
    QList<ZoneInterval> zoneIntervals(int deviceId) const;
    void markZonesLoaded(int deviceId);

    int nextProductId();
    int add(const NewDevice& device);

    enum class RemoveResult {
        Removed,
        NotFound,
        Present, // refused: the controller is there (onlyAbsent)
    };
    // The device and everything that hangs on it, in one transaction: its zones and intervals,
    // its access-template rows, its loaded cards (the staff cards among them become not loaded:
    // VALID false, REM empty), its rights, its events and their exclusions. With onlyAbsent the
    // row must still be absent when it goes (another workstation may have found it again).
    RemoveResult remove(int deviceId, bool onlyAbsent = false);

private:
    QSqlDatabase m_db;
};
