#pragma once

#include <functional>
#include <utility>

#include "database/aliasregistry.h"
#include "database/maintenance.h"

#include <QList>
#include <QMetaObject>

#include "common/ui/frame0.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QToolButton;
class AppContext;
class AppSettings;
struct StartupState;
class TdmSCD77;

// The database-work area (tag 1): choosing and creating a database, the maintenance commands,
// the operators and their rights, the organisation name, the driver computer and port, and the
// desk reader's port.
class DatabaseSwitch;

class TfrAdminMain : public Tframe0
{
    Q_OBJECT
public:
    explicit TfrAdminMain(AppContext& context, QWidget* parent = nullptr);

    void FrameInit() override;
    void FrameActivate() override;
    void FrameDeactivate() override;
    bool FrameCanClose() override;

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
    bool isAdministrator() const;
    bool mayManageOperators() const;
    void refreshLabels();
    void enableDatabaseButtons();
    // The operations-menu items and the buttons they stand for.
    QList<std::pair<const char*, QPushButton*>> menuButtons() const;
    void bindMenu();
    void unbindMenu();
    // Runs one table maintenance and shows its result; true when no table had an error.
    bool copiesAvailable() const;
    bool runMaintenance(MaintenanceMode mode, const TableAction& action);

    void loadOperators(int selectGlobal = 0);
    void closeOperators();
    int selectedGlobal() const;
    QString selectedName() const;
    QString selectedAbout() const;
    bool selectedIsAdministrator() const;
    void operatorSelected();
    void rightClicked(int index);
    // Asks for a name and password until the name is free (or the dialog is cancelled).
    bool askOperator(const QString& caption, QString& name, QString& password, bool nameEditable,
                     int ownGlobal);

    bool closeWorkAreasForChange();
    // Change: the work areas that agree are closed even when another refuses; Create: the first
    // refusal stops the walk.
    enum class SwitchKind { Change, Create };
    // The steps around a change or creation of the database; `run` does the switch itself.
    bool switchWith(SwitchKind kind, const std::function<bool(DatabaseSwitch&)>& run);
    // The current alias when it is a server one (the dialog's preset).
    AliasDef serverPreset() const;
    // 1 closed, 0 refused by another work area, -1 refused by this one.
    int closeWorkAreasForCreate();
    void discardOtherWorkAreas();
    void reactivateSelf();
    int ownIndex() const;
    void showOperatorInStatus();

    void comPortChosen(int index);
    void readerPortChosen(int index);
    void computerEntered();
    void rememberComputer(const QString& name);
    void setRecentComputers(const QStringList& names);

    AppSettings& settings() const;
    StartupState& state() const;
    TdmSCD77& dm() const;

    AppContext& m_ctx;
    QLabel* m_lbDatabaseDir;
    QLineEdit* m_edOrgName;
    QPushButton* m_btSaveOrg;

    QPushButton* m_btNewDB;
    QPushButton* m_btChangeDB;
    QPushButton* m_btNewServerDB;
    QPushButton* m_btChangeServerDB;
    QPushButton* m_btReindex;
    QPushButton* m_btCheckStruct;
    QPushButton* m_btCheckIntegrity;
    QPushButton* m_btBackup;
    QPushButton* m_btArchive;
    QPushButton* m_btRestore;
    QPushButton* m_btClearJournal;

    QLineEdit* m_edNetComp;
    QToolButton* m_btNetComp;
    QMenu* m_mnNetComp;
    QComboBox* m_cbComPort;
    QPushButton* m_btConnect;
    QComboBox* m_cbReaderPort;
    QPushButton* m_btFindReader;

    QGroupBox* m_paOperators;
    QTableView* m_dgPassword;
    QStandardItemModel* m_operators;
    QGroupBox* m_gbRights;
    QList<QCheckBox*> m_rights; // tags 1..7
    QPushButton* m_btAddUser;
    QPushButton* m_btEditUser;
    QPushButton* m_btDelUser;

    QList<QMetaObject::Connection> m_menuBindings;
    bool m_loading = false;
};
