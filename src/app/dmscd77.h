#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include "app/appsettings.h"
#include "app/loginprompt.h"
#include "app/newpasswordprompt.h"
#include "app/startupstate.h"

class DbError;

// The main data module: the two database connections, the start-up database check, the login
// and the operator's start information.
class TdmSCD77 : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* MainConnection = "dbSCD77";
    static constexpr const char* WorkConnection = "WORKDB";

    TdmSCD77(AppSettings& settings, StartupState& state, QObject* parent = nullptr);
    ~TdmSCD77() override;

    // Prepares the program's "temp" and "Temp" directories (FirstRun.Tmp clears "Temp").
    // Throws std::runtime_error("Не могу создать ...") when a directory cannot be made.
    void DataModuleCreate();

    void setLoginPrompt(ILoginPrompt* prompt) { m_loginPrompt = prompt; }
    void setNewPasswordPrompt(INewPasswordPrompt* prompt) { m_newPasswordPrompt = prompt; }
    void setExpiredPassPrompt(IExpiredPassPrompt* prompt) { m_expiredPrompt = prompt; }
    void setExpiredPassSync(IExpiredPassSync* sync) { m_expiredSync = sync; }
    // Whether the driver connect of start-up returned an error (the expired-pass review then
    // skips the full device pass).
    void setDriverConnectFailed(bool failed) { m_driverConnectFailed = failed; }

    // The database start-up check. False: the application must end.
    bool CheckDM77();
    // Steps of the check before the login: the engine, the alias, the tables. False: the
    // application must end. Throws DbError for an engine error while opening.
    bool CheckDatabase();
    // Opens the operator list; false (with its message and state) when it is unreadable.
    bool OpenOperatorList();
    bool CheckBDEVersion();
    bool CheckLangDriverPdx();

    bool GetUserAccess();
    bool AddUser77(const QString& password, const QString& name, const QString& rights);
    void UpdateStartInfo(bool closeConnections);

    // Prepares the device list query of the database now open on dbSCD77, with the stored sort
    // order. False when the database cannot be worked with at all; a damaged or busy database
    // leaves only the database-work subsystem and answers true.
    bool PrepareDB();

    // Opens dbSCD77 on a database directory. Throws DbError.
    void openMain(const QString& dir);

    // Opens WORKDB on the alias; throws std::runtime_error("Не удается подключиться к \"ALIAS\"").
    void ConnectMainDatabase();
    void closeConnections();

    QSqlDatabase mainDb() const;
    QSqlDatabase workDb() const;

    // The device list query (quDevConfig) with the stored sort order.
    QString devConfigSql() const;
    static QString devConfigSql(const QString& sortDev);

    // The expired-pass review (run by the login).
    void ReviewExpiredPasses();

private:
    void removeVanishedDeviceRows();

    AppSettings& m_settings;
    StartupState& m_state;
    ILoginPrompt* m_loginPrompt = nullptr;
    INewPasswordPrompt* m_newPasswordPrompt = nullptr;
    IExpiredPassPrompt* m_expiredPrompt = nullptr;
    IExpiredPassSync* m_expiredSync = nullptr;
    bool m_driverConnectFailed = false;
    QString m_devOrder;
};
