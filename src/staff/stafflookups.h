#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One choice of a register-card list: the stored value and its caption.
struct LookupItem
{
    int id = 0;
    QString name;
};

// The look-up lists of the register card (qDEPARTS, qOCUPATES, qCHEMS).
class StaffLookups
{
public:
    explicit StaffLookups(const QSqlDatabase& db) : m_db(db) {}

    QList<LookupItem> departs() const;  // list 'DEPART' by name
    QList<LookupItem> ocupates() const; // list 'OCUPATES' by name
    QList<LookupItem> chems() const;    // every working-time scheme by CHEM_ID

    // The display name of the owner of a pass with that number, whatever its series (the
    // lowest CARD_ID wins); empty when there is none or it is free.
    QString ownerOfCardNumber(int cardNo) const;

private:
    QList<LookupItem> listByName(const QString& code) const;

    QSqlDatabase m_db;
};
