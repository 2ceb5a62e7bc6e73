#pragma once

#include <QWidget>

#include "database/maintenance.h"

class QPushButton;
class AppContext;
class TfrAdminMain;

// The database-work area's maintenance commands on the open database: indexes, structure and
// integrity checks, the journal's clearing, backup, archive and restore.
class MaintenancePanel : public QWidget
{
    Q_OBJECT
public:
    MaintenancePanel(TfrAdminMain& frame, AppContext& context, QWidget* parent);

    QList<QPushButton*> buttons() const;
    void enableButtons();

    void RebuildIndexes();
    void CheckStructure();
    void CheckReferences();
    void ClearEvents();
    void BackupCopy();
    void CreateArchive();
    void RestoreArchive();

Q_SIGNALS:
    // A restored database is to be used now.
    void switchRequested(const QString& dir);

private:
    // Runs one table maintenance and shows its result; true when no table had an error.
    bool runMaintenance(MaintenanceMode mode, const TableAction& action);

    TfrAdminMain& m_frame;
    AppContext& m_ctx;
    QPushButton* m_btReindex;
    QPushButton* m_btCheckStruct;
    QPushButton* m_btCheckIntegrity;
    QPushButton* m_btBackup;
    QPushButton* m_btArchive;
    QPushButton* m_btRestore;
    QPushButton* m_btClearJournal;
};
