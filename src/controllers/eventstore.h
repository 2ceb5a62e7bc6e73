#pragma once

#include <QHash>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>
#include <optional>

#include "controllers/driverrecords.h"

struct SpooledJournal;

// Writes spooled controller journals into EVENTS: the card and its holder, the device and the
// event-list item of the reader's orientation are resolved per event; one journal, or a batch
// of journals, is one transaction. Identifiers come from the PRODUCT counter as one block per
// journal, reserved before the journal is spooled, so that a journal already committed is
// recognised by its identifiers and never stored twice.
class EventStore
{
public:
    // StoredBadDate: stored, but the controller gave an impossible date or time: EV_DATE and
    // EV_TIME are empty and RAW_DATE keeps what it gave, so that the event falls in no period.
    enum Outcome : quint8 { Stored, StoredBadDate, UnknownController };

    struct Result
    {
        bool alreadyCommitted = false;
        // Rows of other events hold the journal's block (it was handed out twice): nothing was
        // stored, the journal needs a new block.
        bool blockTaken = false;
        int stored = 0;
        QVector<quint8> outcome; // per event of the journal
    };

    explicit EventStore(const QSqlDatabase& db);

    // n consecutive identifiers in one atomic counter step; returns the first (0 for n = 0).
    // Must not run inside a transaction. Throws DbError.
    qint64 reserveIds(int n);
    // The same without waiting for a busy database: 0 when the counter cannot be taken at once.
    // Used while a driver command is in the middle of its sequence, which must not stall.
    qint64 tryReserveIds(int n);

    // Stores the journal (its identifiers must be reserved), decoding it first if need be.
    // Throws DbError; a failed store changes nothing.
    Result store(SpooledJournal& j);
    // Stores several journals in one transaction: a commit per journal would write the index
    // pages they share once per journal. One result per journal, in order; a journal whose
    // block was taken (blockTaken) stored nothing and needs a new block. Throws DbError; a
    // failure stores none of them.
    QVector<Result> storeMany(const QList<SpooledJournal*>& journals);

    // Decodes the journal's events once (the DeviceRow time shift applied) into j.events;
    // nothing when they are decoded already. The number of unusable events.
    static int decode(SpooledJournal& j);
    // The events of a list already decoded (times as delivered): the journal's raw form, for
    // the spool, and its decoded events, so that they are not decoded again.
    static void fromEvents(SpooledJournal& j, const QList<TEventRec>& events);
    // A readable form of event i's raw record (for the log and the reject file).
    static QString describeRaw(const SpooledJournal& j, int i);
    // Event i's date and time as the controller gave them, "dd.mm.yyyy hh:mm:ss" (RAW_DATE).
    static QString rawDate(const SpooledJournal& j, int i);

private:
    // The journal's rows, inside the caller's transaction.
    Result storeRows(const SpooledJournal& j);

    struct CardRef
    {
        QVariant cardId, staff;
    };
    struct DeviceRef
    {
        int id = 0;
        QVariant reader;
    };

    // Brings EVENTS up to date (RAW_DATE) once, outside any transaction.
    void ensureColumns();
    void loadDevices();
    CardRef card(int number, int family);
    std::optional<int> eventCode(const QVariant& reader, int hardwareCode);

    QSqlDatabase m_db;
    bool m_devicesLoaded = false;
    bool m_columnsChecked = false;
    QHash<int, DeviceRef> m_byCode;         // controller number -> first DEVICES row with that CODE
    QHash<int, QVariant> m_readerOf;        // DEVICE_ID -> READER
    QHash<quint64, CardRef> m_cards;        // family << 32 | number
    QHash<qint64, QHash<int, int>> m_codes; // READER -> hardware code -> EVE_LIST GLOBAL
    std::optional<QSqlQuery> m_cardQuery;
};
