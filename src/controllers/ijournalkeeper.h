#pragma once

#include <QVector>

// Takes a controller's journal into safe keeping, the console's side of the hand-over that
// DriverGateway::readJournal carries out: the journal is fetched and handed to keep(); only a
// journal keep() took is forgotten by the driver (its command deleted), and forgotten() learns
// whether the driver confirmed that. A journal keep() did not take stays in the driver for the
// next read.
class IJournalKeeper
{
public:
    virtual ~IJournalKeeper() = default;
    // The fetched journal: its first count events, 11 integers each, as the driver delivered
    // them (raw may be longer). result holds the read's result so far (the fetch's) and may be
    // changed. false: not taken, result says why.
    virtual bool keep(int device, const QVector<qint32>& raw, int count, int& result) = 0;
    // After the delete of a kept journal: whether the driver confirmed it.
    virtual void forgotten(bool confirmed) = 0;
    // Whether forgotten() matters. A keeper that holds nothing durable lets the delete ride
    // with the fetch, unconfirmed.
    virtual bool needsConfirmation() const { return true; }
};
