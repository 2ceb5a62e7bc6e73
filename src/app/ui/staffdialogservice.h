#pragma once

#include <QSqlDatabase>
#include <optional>

class AppContext;
class QTableView;
class QWidget;

// The staff register's dialogs other areas open (the find dialog, the pass issue). They need the
// register's logic, so the register implements this in its own file and installs it at start-up;
// the others reach them only through it. Null while the register is not installed.
class IStaffDialogService
{
public:
    virtual ~IStaffDialogService() = default;

    // "Поиск" over a grid with the owner's own dialog, made on first use and kept by the owner;
    // nameColumn (-1: none) holds the names "Номер карты" finds. True when a row was found.
    virtual bool findInGrid(QWidget* owner, const QSqlDatabase& db, QTableView* grid,
                            int nameColumn) = 0;
    // The same with the dialog all areas share.
    virtual bool findInGrid(const QSqlDatabase& db, QTableView* grid, int nameColumn) = 0;
    // The shared dialog over a staff list (the id in idColumn's user data): the id of the last
    // person found.
    virtual std::optional<int> findStaff(const QSqlDatabase& db, QTableView* grid, int idColumn,
                                         int nameColumn) = 0;
    // "Выдать": the issue dialog for the person; true when a pass was issued.
    virtual bool issuePass(AppContext& context, int staffId) = 0;

    static IStaffDialogService* current() { return s_current; }
    static void install(IStaffDialogService* service) { s_current = service; }

private:
    static inline IStaffDialogService* s_current = nullptr;
};
