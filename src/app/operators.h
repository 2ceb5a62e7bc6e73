#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <array>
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
    // Renames and, unless `password` is empty, sets the password, in one transaction.
    void setNameAndPassword(int global, const QString& name, const QString& password);
    // Deletes the operator and its link to the list. Identifiers are never given back: the
    // GLOBAL counter stays where it is.
    void remove(int global);

    // Whether character `pos` (1..7) of a rights string grants that subsystem.
    static bool grants(const QString& about, int pos);
    // The rights string of seven check marks; the last subsystem stored in `oldAbout` (its 8th
    // character, when it has exactly eight) is kept.
    static QString rightsString(const std::array<bool, 7>& checks, const QString& oldAbout);

private:
    QSqlDatabase m_db;
    int m_itemKind = 6;
    int m_usersHead = 41;
};

// Gives the administrator of the newly created database the alias names (a directory or a
// server database) its initial password (stored hashed). False when the database cannot be
// written.
bool SetInitialAdminPassword(const QString& aliasName, const QString& password);
