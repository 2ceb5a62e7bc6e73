#pragma once

#include <functional>

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Maintenance of the open database: the index rebuild and the structure check of the required
// tables, the reference check, and clearing the journal. Engine-neutral: everything
// engine-specific goes through the connection's SqlDialect.

enum class MaintenanceMode { Indexes, Structure };

// What the result window shows: its title, the verdict and one line per required table.
struct MaintenanceReport
{
    QString title;
    QString verdict;
    QStringList lines;
    bool errors = false;
    bool stopped = false; // the operator answered "no" after an error
};

// One table's work: returns its error text ("" when fine); may throw.
using TableAction = std::function<QString(const QString& table)>;
// Asked after an exception with "<message>\r\n Продолжить?"; false stops after this table.
using AskContinue = std::function<bool(const QString& text)>;
// Called after each table with the number of tables done and the total.
using MaintenanceProgress = std::function<void(int done, int total)>;

QString MaintenanceTitle(MaintenanceMode mode);

// Runs the action on each required table in order and collects the result lines and verdict.
MaintenanceReport RunTableMaintenance(MaintenanceMode mode, const TableAction& action,
                                      const AskContinue& askContinue,
                                      const MaintenanceProgress& progress = {});

// Asked "Таблица X.DB повреждена. Восстановить?"; true rebuilds the table.
using AskRebuild = std::function<bool(const QString& text)>;

// Checks one table: every row readable, every index of its description present, and the
// engine's own page check where it has one. A damaged table is rebuilt when askRebuild says
// yes; the old rows stay in a copy named after the table with its last character replaced by
// "_". Returns the error text of a finding that was not mended ("" when fine).
QString VerifyTable(const QSqlDatabase& db, const QString& table, const AskRebuild& askRebuild);

// The engine's whole-database page findings, read once for a run of VerifyTable (empty where
// the engine has no such check).
QStringList EnginePageFindings(const QSqlDatabase& db);
QString VerifyTable(const QSqlDatabase& db, const QString& table, const AskRebuild& askRebuild,
                    const QStringList& pageFindings);

// The reference check: passes whose holder is gone lose it, access rows of deleted devices are
// removed, and the PRODUCT counter is raised to the highest identifier in use (never lowered).
// Returns the log lines; abnormal is set when a step failed.
QStringList CheckIntegrity(const QSqlDatabase& db, bool* abnormal = nullptr);

// Deletes the journal events dated before `before` in one transaction; the operator must be
// the administrator. Returns the number of events deleted. Throws DbError on refusal or failure.
int ClearJournal(const QSqlDatabase& db, const QDate& before, bool administrator);
// The date the dialog starts with: the first day of the month holding today minus 30 days.
QDate DefaultJournalClearDate(const QDate& today);
