#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// An operator of the console: an item of the list "USERS" in LIST_EL.
struct OperatorRecord
{
    int global = 0;
    int el = 0;
    QString name;
    QString about;  // rights string: "S" per granted subsystem 1..7, then the last subsystem
    QString code;   // legacy clear-text password of older databases; emptied once hashed
    QString pwhash; // salted slow hash of the case-folded password

    bool isAdmin() const { return name.toUpper() == QLatin1String("ADMIN"); }
};

// Reads and writes the operator records. Names are compared without regard to letter case.
// Every failing statement throws DbError.
class Operators
{
public:
    explicit Operators(const QSqlDatabase& db);

    // The kind number of list items ("ITEM") and the GLOBAL of the "USERS" head.
    void GetZNList();
    int itemKind() const { return m_itemKind; }
    int usersHead() const { return m_usersHead; }

    // The operator list (quAccess): the USERS items ordered by NAME.
    QList<OperatorRecord> list() const;
    std::optional<OperatorRecord> findByName(const QString& name) const;
    std::optional<OperatorRecord> findByGlobal(int global) const;

    // True when the password opens this record. A record of an older database that still
    // holds a clear-text password is converted to a hash on its first successful check.
    bool checkPassword(const OperatorRecord& op, const QString& password);

    // Adds an operator; returns its GLOBAL.
    int add(const QString& password, const QString& name, const QString& rights);
    void setRights(int global, const QString& about);
    void setName(int global, const QString& name);
    void setPassword(int global, const QString& password);
    void remove(int global);

private:
    QSqlDatabase m_db;
    int m_itemKind = 6;
    int m_usersHead = 41;
};

// Gives the administrator of a newly created database in `dir` its initial password (stored
// hashed). False when the database cannot be written.
bool SetInitialAdminPassword(const QString& dir, const QString& password);
