#pragma once

#include <QSqlDatabase>
#include <QString>

// Keeps two workstations from configuring the installation at once. It is the engine's named
// lock "config" on the connection, held for the whole job, the driver's wait included; it
// holds no database lock, so everybody else reads and writes meanwhile.
class ConfigLock
{
public:
    explicit ConfigLock(const QSqlDatabase& db); // tries once, never waits; throws DbError
    ~ConfigLock();
    ConfigLock(const ConfigLock&) = delete;
    ConfigLock& operator=(const ConfigLock&) = delete;

    bool held() const { return m_held; }

    // What the operator is told when another workstation holds it.
    static QString busyText()
    {
        return QStringLiteral("Конфигурация проводится другим пользователем");
    }

private:
    QSqlDatabase m_db;
    bool m_held = false;
};
