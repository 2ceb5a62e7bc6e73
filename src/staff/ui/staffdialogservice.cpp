// The register's dialogs other areas open, installed at start-up.
#include "app/ui/staffdialogservice.h"
#include "staff/ui/frmfind.h"
#include "staff/ui/frmnewcards.h"
#include "staff/ui/staffdialogs.h"

namespace {

class StaffDialogService final : public IStaffDialogService
{
public:
    bool findInGrid(QWidget* owner, const QSqlDatabase& db, QTableView* grid,
                    int nameColumn) override
    {
        // Reuses a find dialog that is a direct child of the owner, so each owner keeps its own
        // one, made with the owner as parent on first use.
        auto* find = owner->findChild<TfrmFIND*>(QString(), Qt::FindDirectChildrenOnly);
        if (!find)
            find = new TfrmFIND(owner);
        find->setDatabase(db);
        return find->execute(grid, nameColumn);
    }

    bool findInGrid(const QSqlDatabase& db, QTableView* grid, int nameColumn) override
    {
        // Without an owner the shared dialog is used; StaffDialogs::find points it at the given
        // database on each call.
        return StaffDialogs::find(db).execute(grid, nameColumn);
    }

    std::optional<int> findStaff(const QSqlDatabase& db, QTableView* grid, int idColumn,
                                 int nameColumn) override
    {
        return StaffDialogs::find(db).findStaff(grid, idColumn, nameColumn);
    }

    bool issuePass(AppContext& context, int staffId) override
    {
        return StaffDialogs::newCards(context).issueFor(staffId);
    }
};

// Registers the service while this unit is statically initialised. The function-local static keeps
// the object alive for the rest of the program.
const bool installed = [] {
    static StaffDialogService service;
    IStaffDialogService::install(&service);
    return true;
}();

} // namespace
