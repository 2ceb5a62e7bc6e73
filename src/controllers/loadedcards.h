#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// A pass recorded as loaded into a controller (a CARD_LIST row) with its holder.
struct LoadedCard
{
    int cardId = 0;
    int staffId = 0; // 0: a free pass
    int cardNo = 0;
    int cardFam = 0;
    QDate date0, date1;
    int accs = 0;
    int zoneNo = 0;
    bool valid = true; // an unset VALID counts as valid
    QString tabNo;
    QString name; // the holder's display name; empty for a free pass
};

// The passes a controller holds, as both the monitor and the access area list them: one query,
// one display name for the holder. Throws DbError.
class LoadedCards
{
public:
    enum class Order {
        Number, // CARD_NO, then series
        Series, // series, then CARD_NO
        Access, // category, then CARD_NO
        Name,   // holder's surname and name, then CARD_NO
    };

    explicit LoadedCards(const QSqlDatabase& db) : m_db(db) {}

    QList<LoadedCard> at(int deviceId, Order order) const;

    // The display name in SQL for the STAFF alias given: surname, name and patronymic joined by
    // blanks, a missing part left out (never NULL as a whole).
    static QString nameSql(const QString& alias);

private:
    QSqlDatabase m_db;
};
