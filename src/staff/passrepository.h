#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

class ISyncLog;
class TDMF;
enum class AuditAction : int;

// One CARDS row.
struct PassRow
{
    int cardId = 0;
    int staffId = 0; // 0: a free pass
    int number = 0;
    int series = 0;
    QDate date0, date1;
    bool valid = false;
    bool lost = false;
    QString rem;
};

// A pass not owned by a given person, as the issue dialog's second page lists it.
struct OtherPassRow
{
    int cardId = 0;
    int number = 0;
    int series = 0;
    int staffId = 0; // 0: free
    QString owner;   // display name; "<<нет>>" padded with blanks for a free pass
    QString tabNo;   // blanks for a free pass
    QDate date0, date1;
};

// A new pass as typed in the issue dialog, checked.
struct NewPass
{
    int number = 0;
    int series = 0;
    QDate date0, date1;
};

// Passes: issue, dates, withdrawal and deletion (qCard_List, qCards and the pass jobs).
class PassRepository
{
public:
    explicit PassRepository(const QSqlDatabase& db) : m_db(db) {}

    // The checks of the issue dialog in order; StaffError with the failing one's text. Dates
    // are dd.MM.yyyy.
    static NewPass checkNew(const QString& number, const QString& series, const QString& date0,
                            const QString& date1);
    // The same checks with the dates already read (an invalid date is refused as above).
    static NewPass checkNew(const QString& number, const QString& series, const QDate& date0,
                            const QDate& date1);
    // The pass is written for the person (VALID false); its CARD_ID. A pair that already exists
    // is refused by the unique index: StaffError "Карта с таким номером уже существует"; a pair
    // whose ban a controller still owes is refused with PendingBans::refusalText.
    int issue(int staffId, const NewPass& pass);
    // CARD_ID of the pass with that pair, 0 when there is none.
    int cardOf(int number, int series) const;

    QList<PassRow> passesOf(int staffId) const;
    // Every pass the person does not own: other staff's and the free ones, by number and series;
    // a pass with a pending ban is left out.
    QList<OtherPassRow> notOwnedBy(int staffId) const;
    std::optional<PassRow> find(int cardId) const;
    // New dates of one pass, refused when the end is before the start.
    void setDates(int cardId, const QDate& date0, const QDate& date1);

    // What became of a pass after its ban.
    struct Outcome
    {
        bool deleted = false;      // the CARDS row is gone
        QStringList failedDevices; // controllers that did not confirm the ban
    };
    // The pass is banned in every controller that holds it and becomes a free pass; a controller
    // that did not confirm keeps a pending ban (PendingBans) and is named in failedDevices.
    Outcome withdraw(int cardId, TDMF& dmf, ISyncLog* log);
    // The pass is banned in every controller that holds it and deleted; when a controller did
    // not confirm, it is kept as a free pass (it still opens that door) and the log says which.
    Outcome remove(int cardId, TDMF& dmf, ISyncLog* log);
    // A pass no controller holds is deleted at once; false when some controller holds it.
    bool removeUnloaded(int cardId);
    // Names of the controllers that hold the pass by CARD_LIST.
    QStringList holders(int cardId) const;

    // After the ban: each controller that still holds the pass gets a pending ban, and the pass
    // becomes free, in one step (joins the caller's transaction). The controllers where a ban
    // of the pass waits.
    QStringList releaseBanned(int cardId, AuditAction action);
    // The log line naming the controllers that did not confirm a ban.
    static QString unconfirmedText(const QStringList& devices);

private:
    void free(int cardId);

    QSqlDatabase m_db;
};
