#pragma once

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

// One STAFF row.
struct StaffRecord
{
    int staffId = 0; // 0: a new person, the identifier is taken on save
    QString tabNo;
    QString lastName, firstName, patronymic;
    QByteArray photo;
    int depart = 0, ocupate = 0, chem = 0;
    QDate dateChem;
    QString addFields;
};

// Reads, saves and deletes staff records (qSTAFF).
class StaffRepository
{
public:
    explicit StaffRepository(const QSqlDatabase& db) : m_db(db) {}

    std::optional<StaffRecord> find(int staffId) const;
    // Checks the record (StaffError with the operator's text), pads the personnel number and
    // writes all eleven columns; returns the STAFF_ID. Joins the caller's transaction if any.
    int save(StaffRecord record);
    // The record and the person's cached pass and right changes (given the STAFF_ID) in one
    // transaction: all written or none.
    int saveWith(StaffRecord record, const std::function<void(int staffId)>& changes);
    // The person, his rights, and his passes freed, in one transaction; every controller that
    // still holds one of the passes gets a pending ban (StaffDeletion sends the bans first).
    // The journal keeps his number. The controllers where a ban waits.
    QStringList remove(int staffId);

    // The first check of a save: a surname is required (StaffError with the form's text).
    static void checkName(const StaffRecord& record);
    // The personnel number as stored: padded on the left with blanks to 15 characters.
    static QString storedTabNo(const QString& tabNo);
    // The picture as the engine's PHOTO column keeps it, and back.
    static QVariant photoToDb(const QSqlDatabase& db, const QByteArray& photo);
    static QByteArray photoFromDb(const QSqlDatabase& db, const QVariant& value);

private:
    QSqlDatabase m_db;
};
