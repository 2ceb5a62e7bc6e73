/*
 * Reads and writes console operators kept as LIST_EL items that CHEM_EL rows link under the USERS
 * list head. GetZNList looks up the item kind and the head's GLOBAL that add and remove use, so it
 * belongs before them; until it runs, or when a lookup finds nothing, the initial member values
 * stay. Every lookup fetches the whole ordered list and scans it. Passwords are stored as hashes
 * in PWHASH; a record still holding a clear-text CODE is converted on its first successful check.
 * Changes of several statements run in one SqlTransaction and are committed together.
 */
#include "app/operators.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/passwordhash.h"
#include "database/dbengine.h"
#include "database/dberror.h"
#include "database/lists.h"
#include "database/sqlexec.h"

namespace {
// Starts from the head row whose CODE is bound and follows its CHEM_EL links to the member items;
// column order must match fromQuery.
const char* const kSelectOperators = "SELECT i.GLOBAL, i.EL, i.NAME, i.ABOUT, i.CODE, i.PWHASH "
                                     "FROM LIST_EL h "
                                     "INNER JOIN CHEM_EL c ON (h.GLOBAL = c.PARENT) "
                                     "INNER JOIN LIST_EL i ON (c.OBJ = i.GLOBAL) "
                                     "WHERE h.CODE = :CODE AND h.LIST = 5 "
                                     "ORDER BY i.NAME";

// Reads columns by position, in the order of kSelectOperators.
OperatorRecord fromQuery(const QSqlQuery& q)
{
    OperatorRecord r;
    r.global = q.value(0).toInt();
    r.el = q.value(1).toInt();
    r.name = q.value(2).toString();
    r.about = q.value(3).toString();
    r.code = q.value(4).toString();
    r.pwhash = q.value(5).toString();
    return r;
}
} // namespace

Operators::Operators(const QSqlDatabase& db) : m_db(db) {}

// Each value is replaced only when its row is found.
void Operators::GetZNList()
{
    QSqlQuery q =
        Sql::exec(m_db, QStringLiteral("SELECT EL FROM LIST_EL WHERE LIST = 0 AND CODE = :CODE"),
                  QVariantMap{{QStringLiteral(":CODE"), QStringLiteral("ITEM")}});
    if (q.next())
        m_itemKind = q.value(0).toInt();
    Lists lists(m_db);
    if (const auto head = lists.headByCode(QStringLiteral("USERS")))
        m_usersHead = head->global;
}

QList<OperatorRecord> Operators::list() const
{
    QSqlQuery q = Sql::exec(m_db, QString::fromLatin1(kSelectOperators),
                            QVariantMap{{QStringLiteral(":CODE"), QStringLiteral("USERS")}});
    QList<OperatorRecord> r;
    while (q.next())
        r.append(fromQuery(q));
    return r;
}

// Both sides are trimmed and compared ignoring case, so " Admin " finds "admin"; the first match
// in name order wins.
std::optional<OperatorRecord> Operators::findByName(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (const OperatorRecord& op : list())
        if (op.name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return op;
    return std::nullopt;
}

// Scans the full list; a GLOBAL that is not a USERS item gives nullopt.
std::optional<OperatorRecord> Operators::findByGlobal(int global) const
{
    for (const OperatorRecord& op : list())
        if (op.global == global)
            return op;
    return std::nullopt;
}

bool Operators::checkPassword(const OperatorRecord& op, const QString& password)
{
    // A hashed record never falls back to CODE.
    if (!op.pwhash.isEmpty())
        return PasswordHash::verify(op.pwhash, password);
    // A record written before passwords were hashed: compare as the old format
    // did (without regard to case, an empty password matching an empty or null
    // one), then hash it.
    if (op.code.compare(password, Qt::CaseInsensitive) != 0)
        return false;
    // A successful legacy match writes the hash and nulls CODE, so the clear-text path runs once
    // per record.
    setPassword(op.global, password);
    return true;
}

int Operators::add(const QString& password, const QString& name, const QString& rights)
{
    // EL follows the last operator of the list as the list is ordered (by name).
    const QList<OperatorRecord> all = list();
    // Takes the EL of the operator last by name plus one, e.g. last named "petrov" with EL 4 gives
    // EL 5; an empty list starts at 1.
    const int el = all.isEmpty() ? 1 : all.last().el + 1;
    Lists lists(m_db);
    // The GLOBAL is taken before the transaction opens.
    const int global = lists.NextGlobal();
    const QString hash = PasswordHash::hash(password);
    // The item row and its link to the USERS head are committed together.
    SqlTransaction tx(m_db);
    Sql::exec(m_db,
              QStringLiteral("INSERT INTO LIST_EL (GLOBAL, LIST, EL, CODE, NAME, ABOUT, PWHASH) "
                             "VALUES (:GLOBAL, :LIST, :EL, :CODE, :NAME, :ABOUT, :PWHASH)"),
              QVariantMap{{QStringLiteral(":GLOBAL"), global},
                          {QStringLiteral(":LIST"), m_itemKind},
                          {QStringLiteral(":EL"), el},
                          {QStringLiteral(":CODE"), QVariant(QMetaType(QMetaType::QString))},
                          {QStringLiteral(":NAME"), name},
                          {QStringLiteral(":ABOUT"), rights},
                          {QStringLiteral(":PWHASH"), hash}});
    Sql::exec(
        m_db, QStringLiteral("INSERT INTO CHEM_EL (PARENT, OBJ) VALUES (:PARENT, :OBJ)"),
        QVariantMap{{QStringLiteral(":PARENT"), m_usersHead}, {QStringLiteral(":OBJ"), global}});
    tx.commit();
    return global;
}

void Operators::setRights(int global, const QString& about)
{
    Sql::exec(m_db, QStringLiteral("UPDATE LIST_EL SET ABOUT = :ABOUT WHERE GLOBAL = :GLOBAL"),
              QVariantMap{{QStringLiteral(":ABOUT"), about}, {QStringLiteral(":GLOBAL"), global}});
}

void Operators::setName(int global, const QString& name)
{
    Sql::exec(m_db, QStringLiteral("UPDATE LIST_EL SET NAME = :NAME WHERE GLOBAL = :GLOBAL"),
              QVariantMap{{QStringLiteral(":NAME"), name}, {QStringLiteral(":GLOBAL"), global}});
}

void Operators::setPassword(int global, const QString& password)
{
    // Nulling CODE keeps checkPassword from ever using a stale clear-text value.
    Sql::exec(m_db,
              QStringLiteral("UPDATE LIST_EL SET PWHASH = :PWHASH, CODE = NULL "
                             "WHERE GLOBAL = :GLOBAL"),
              QVariantMap{{QStringLiteral(":PWHASH"), PasswordHash::hash(password)},
                          {QStringLiteral(":GLOBAL"), global}});
}

void Operators::setNameAndPassword(int global, const QString& name, const QString& password)
{
    SqlTransaction tx(m_db);
    setName(global, name);
    // An empty password leaves the stored hash as it is; only the name changes.
    if (!password.isEmpty())
        setPassword(global, password);
    tx.commit();
}

bool Operators::grants(const QString& about, int pos)
{
    // Position is 1-based: grants("S S", 3) is true, grants("S S", 2) is false, and a string
    // shorter than pos grants nothing.
    return pos >= 1 && pos <= 7 && about.size() >= pos && about.at(pos - 1) == QLatin1Char('S');
}

QString Operators::rightsString(const std::array<bool, 7>& checks, const QString& oldAbout)
{
    QString about;
    for (bool on : checks)
        about += on ? QLatin1Char('S') : QLatin1Char(' ');
    // Only an exactly eight-character old string passes its last character on; e.g. checks all on
    // with "       X" gives "SSSSSSSX".
    if (oldAbout.size() == 8)
        about += oldAbout.at(7);
    return about;
}

void Operators::remove(int global)
{
    SqlTransaction tx(m_db);
    Sql::exec(m_db, QStringLiteral("DELETE FROM LIST_EL WHERE GLOBAL = :GLOBAL"),
              QVariantMap{{QStringLiteral(":GLOBAL"), global}});
    Sql::exec(
        m_db, QStringLiteral("DELETE FROM CHEM_EL WHERE PARENT = :PARENT AND OBJ = :OBJ"),
        QVariantMap{{QStringLiteral(":PARENT"), m_usersHead}, {QStringLiteral(":OBJ"), global}});
    tx.commit();
}

bool SetInitialAdminPassword(const QString& aliasName, const QString& password)
{
    // A unique connection name keeps this short-lived connection from clashing with any open one.
    const QString connection = DbEngine::uniqueConnectionName(QStringLiteral("initial-admin"));
    bool ok = false;
    try {
        Operators ops(DbEngine::openAlias(connection, aliasName));
        ops.GetZNList();
        if (const auto admin = ops.findByName(QStringLiteral("admin"))) {
            ops.setPassword(admin->global, password);
            ok = true;
        }
    } catch (const DbError&) {
    }
    // Reached on both the success and the error path, so the temporary connection is always
    // closed.
    DbEngine::close(connection);
    return ok;
}
