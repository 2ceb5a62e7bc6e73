#pragma once

#include "common/ui/frame0.h"
#include "database/aliasregistry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class AppContext;
class DatabaseSwitchPanel;
class DriverPortPanel;
class MaintenancePanel;
class OperatorsPanel;

// The database-work area (tag 1): the database directory and the organisation name over its
// panels: choosing and creating a database, the maintenance commands, the driver computer and
// port with the desk reader, and the operators with their rights.
class TfrAdminMain : public Tframe0
{
    Q_OBJECT
public:
    explicit TfrAdminMain(AppContext& context, QWidget* parent = nullptr);

    void FrameInit() override;
    void FrameActivate() override;
    void FrameDeactivate() override;
    bool FrameCanClose() override;

    // The operator of the moment is the administrator (only while hosted).
    bool isAdministrator() const;

    // "Перейти к другой БД"; an empty directory asks for one. True when the database changed.
    bool ChangeDatabase(const QString& dir = {});
    // "Создать новую БД". True when the new database is in use.
    bool CreateNewDatabase();
    // The same for a database on a server; an empty definition asks for one.
    bool ChangeToServerDatabase(const AliasDef& server = {});
    bool CreateNewServerDatabase(const AliasDef& server = {});
    // "Подключиться к драйверу системы".
    void ServConnect();
    // "Опросить контрольный считыватель".
    void FindDeskReader();
    void SaveOrganisation();

    // "Обновить индексы", "Проверить структуру БД", "Проверить целостность БД",
    // "Очистить журнал".
    void RebuildIndexes();
    void CheckStructure();
    void CheckReferences();
    void ClearEvents();
    // "Резервное копирование" and "Создать архив" (database directories only).
    void BackupCopy();
    void CreateArchive();
    // "Воcстановить из архива": the archive list of a directory, the restore into an empty
    // one, and on request the switch to it.
    void RestoreArchive();

    void AddOperator();
    void EditOperator();
    void DeleteOperator();

private:
    void refreshLabels();
    void enableDatabaseButtons();

    AppContext& m_ctx;
    QLabel* m_lbDatabaseDir;
    QLineEdit* m_edOrgName;
    QPushButton* m_btSaveOrg;
    DatabaseSwitchPanel* m_switch;
    MaintenancePanel* m_maintenance;
    DriverPortPanel* m_driver;
    OperatorsPanel* m_operators;
};
