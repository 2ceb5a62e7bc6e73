#pragma once

#include <QFlags>
#include <QSqlDatabase>
#include <QString>

// What a change touched, as the other workstations are told of it.
enum class DataKind {
    Staff = 0x01,   // the staff register
    Passes = 0x02,  // passes issued, changed, freed or deleted
    Rights = 0x04,  // access rights and the passes loaded in the controllers
    Devices = 0x08, // the controllers and their settings
    Events = 0x10,  // events stored in the journal
};
Q_DECLARE_FLAGS(DataKinds, DataKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(DataKinds)

// Tells the other workstations on the same database that data changed. The writers call it
// once their write is committed (inside a transaction that is still open it goes out with the
// commit and is dropped with a rollback). On a database server it is a notification on one
// channel; a database file needs nothing sent: the watchers see every commit on it.
class ChangeNotifier
{
public:
    static constexpr const char* kChannel = "acs_data_changed";

    // Never throws: the write is done whatever becomes of the notice.
    static void notify(const QSqlDatabase& db, DataKinds kinds) noexcept;

    // The payload: the kinds' names joined by commas ("staff,passes").
    static QString payload(DataKinds kinds);
    // Unknown names are skipped; an empty or unreadable payload means every kind.
    static DataKinds parse(const QString& payload);
    static DataKinds all();
};
