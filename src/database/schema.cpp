/*
 * Holds the one description of the database tables, their fields and indexes, and answers lookups
 * on it. The compact field and index strings are parsed into TableDef values the first time
 * tables() or requiredTables() is called. Every later call returns the same static list, so
 * pointers from table(), primaryIndex() and field() stay valid for the program's life. Extra
 * tables lie outside that description: ensureExtraTable creates one on demand under the schema
 * lock, and a mutex-guarded set keyed by connection and table name remembers which databases are
 * known to hold them. Fixed lists give the required columns to check, the tables whose indexes are
 * rebuilt, and the columns and indexes added to older databases.
 */
#include "database/schema.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>

#include "database/dbengine.h"
#include "database/sqldialect.h"
#include "database/sqlexec.h"

namespace {

// Field lists are written compactly: "NAME:TYPE" with I Integer, SI SmallInt, S<n> String(n),
// B Boolean, D Date, T Time, F Float, M Memo, BL Blob, AI AutoInc.
FieldDef parseField(const QString& field)
{
    // The part before the first ':' is the name and the part after it is the type code; "REM:S50"
    // gives name REM and code S50.
    const QString name = field.section(QLatin1Char(':'), 0, 0);
    const QString t = field.section(QLatin1Char(':'), 1, 1);
    if (t == QLatin1String("I"))
        return {name, FieldType::Integer, 0};
    if (t == QLatin1String("SI"))
        return {name, FieldType::SmallInt, 0};
    if (t == QLatin1String("B"))
        return {name, FieldType::Boolean, 0};
    if (t == QLatin1String("D"))
        return {name, FieldType::Date, 0};
    if (t == QLatin1String("T"))
        return {name, FieldType::Time, 0};
    if (t == QLatin1String("F"))
        return {name, FieldType::Float, 0};
    if (t == QLatin1String("M"))
        return {name, FieldType::Memo, 0};
    if (t == QLatin1String("BL"))
        return {name, FieldType::Blob, 0};
    if (t == QLatin1String("AI"))
        return {name, FieldType::AutoInc, 0};
    // Every other code is taken as a string with its size after the S, so "S50" gives String of
    // size 50. SI must be tested above, or it would land here as a String of size 0. The assert
    // only acts in debug builds.
    Q_ASSERT(t.startsWith(QLatin1Char('S')));
    return {name, FieldType::String, t.mid(1).toInt()};
}

IndexDef pk(const QString& fields)
{
    // The primary key has no name, its fields are split on ';', and it is primary and unique but
    // not case-insensitive; pk("DEVICE;CARD") keys on DEVICE, then CARD.
    return {QString(), fields.split(QLatin1Char(';')), true, true, false};
}

IndexDef secondary(const QString& name, const QString& fields, bool unique)
{
    // Secondary indexes are always marked case-insensitive; whether one is unique is the caller's
    // choice.
    return {name, fields.split(QLatin1Char(';')), false, unique, true};
}

TableDef makeTable(const QString& name, const QString& description, const QStringList& fields,
                   QList<IndexDef> indexes)
{
    TableDef t;
    t.name = name;
    t.description = description;
    for (const QString& f : fields)
        t.fields << parseField(f);
    // Indexes keep the caller's order, so listing pk first is what puts the primary index first.
    t.indexes = std::move(indexes);
    return t;
}

QList<TableDef> buildTables()
{
    using S = QStringList;
    // The order of the appends below is the creation order that tables() reports.
    QList<TableDef> t;
    t << makeTable("CARD_LIST", "Доступ карт", S{"DEVICE:I", "CARD:I", "ACCS:I", "ZONENO:I"},
                   {pk("DEVICE;CARD"), secondary("CARD", "CARD", false),
                    // Lets the pass check read the loaded modes from the index alone where the
                    // planner takes it.
                    secondary("MODE", "DEVICE;CARD;ACCS;ZONENO", false)});
    t << makeTable("CARDS", "Карты",
                   S{"CARD_ID:I", "STAFF:I", "CARD_NO:I", "CARD_FAM:SI", "DATE0:D", "DATE1:D",
                     "VALID:B", "IS_DEL:B", "REM:S50"},
                   {pk("CARD_ID"), secondary("CARD", "CARD_NO;CARD_FAM", true),
                    secondary("STAFF", "STAFF", false)});
    t << makeTable("CHEM_EL", "Служебная: CHEM_EL", S{"PARENT:I", "OBJ:I"}, {pk("PARENT;OBJ")});
    // An empty index list leaves the table without a primary index; primaryIndex() returns nullptr
    // for CHEM_OB, as it does for READERS and SPEC.
    t << makeTable("CHEM_OB", "Служебная: CHEM_OB", S{"OBJ:I", "CHEM:I", "EL:I"}, {});
    t << makeTable("CHEMS", "Графики рабочего времени(3)",
                   S{"CHEM_ID:I", "WT_TYPE:I", "CODE:S50", "NAME:S50", "ABOUT:S50"},
                   {pk("CHEM_ID")});
    t << makeTable("DAY_LIST", "Графики рабочего времени(1)",
                   S{"CHEM:I", "DAY_NO:I", "TIME_ZONE:I"}, {pk("CHEM;DAY_NO;TIME_ZONE")});
    t << makeTable("DEVICES", "Устройства",
                   S{"DEVICE_ID:I", "TYPE:I",       "CODE:S30",    "NAME:S50",   "ABOUT:S50",
                     "T_OPEN:SI",   "T_UNBLOCK:SI", "SOUND:B",     "TYPE_DU:I",  "ORIENT:I",
                     "ORIENTDU:I",  "NAMEIN:S30",   "NAMEOUT:S30", "ABSENT:B",   "HOST:I",
                     "READER:I",    "CARDCAP:I",    "CARDALLOW:I", "CARDLOAD:I", "CTRLTIMZONES:I",
                     "ANTIPASS:I",  "IMPULS_STAT:I"},
                   {pk("DEVICE_ID")});
    t << makeTable("EVENTS", "Журнал событий",
                   S{"EV_ID:I", "EV_DATE:D", "EV_TIME:T", "EV_TYPE:I", "EV_CODE:I", "NCARD:I",
                     "FCARD:SI", "DEVICE:I", "CARD:I", "STAFF:I", "RAW_DATE:S80"},
                   {pk("EV_ID"), secondary("DATETIME", "EV_DATE;EV_TIME", false),
                    secondary("STAFFDATE", "STAFF;EV_DATE", false),
                    secondary("DEVICEDATE", "DEVICE;EV_DATE", false)});
    t << makeTable("FLDS", "Служебная: FLDS", S{"OBJ:I", "CHEM:I", "FIELDDEF:I", "IDX:I"},
                   {pk("OBJ;CHEM;FIELDDEF")});
    t << makeTable("HOLYDAY", "ПРАЗДНИЧНЫЕ", S{"HOLYDAYS:D", "CODE:S30", "NAME:S50"},
                   {pk("HOLYDAYS")});
    t << makeTable("LEAVE", QString(),
                   S{"NOMERDOC:I", "IDSTAFF:I", "DATEDOC:D", "DATEBEG:D", "TIMEBEG:T", "DATEEND:D",
                     "TIMEEND:T", "KODDOC:I", "TYPEDOC:I", "TIMEPROM:I", "LAWYES:SI",
                     "DOCNUMBER:S30"},
                   {pk("NOMERDOC"), secondary("DATEBEGEND", "DATEBEG;DATEEND", false),
                    secondary("STAFF", "IDSTAFF", false)});
    // PWHASH: the operator's salted password hash (the CODE column keeps no password).
    t << makeTable("LIST_EL", "Имена и пароли пользователей",
                   S{"GLOBAL:I", "LIST:I", "EL:I", "BASE:I", "CODE:S30", "NAME:S50", "ABOUT:S50",
                     "PWHASH:S128"},
                   {pk("GLOBAL;LIST;EL")});
    // ID is the only AutoInc field in the description.
    t << makeTable("NOWORK", QString(), S{"ID:AI", "CHEM:I", "DAY_NO:I", "TIME0:T", "TIME1:T"},
                   {pk("ID"), secondary("CHEMDAY", "CHEM;DAY_NO", false)});
    t << makeTable("PICTURES", "Оформление пропусков(1)",
                   S{"NUMPIC:I", "VIDPIC:I", "NAME:S40", "SPICTURE:BL"}, {pk("NUMPIC")});
    t << makeTable("PRODUCT", "Служебная: PRODUCT",
                   S{"ID_PRODUCT:I", "SHORT_NAME:S50", "NAME:S50", "ABOUT:S50", "BASE_UNIT:I",
                     "KOEF:F", "ADD_UNIT:I"},
                   {pk("ID_PRODUCT")});
    t << makeTable("PROPELM", "Оформление пропусков(3)",
                   S{"NUMELM:I", "NUMPROP:I", "TYPEELM:SI", "FIELDNAME:S15", "TEXT:S80",
                     "LEFTPOS:SI", "TOPPOS:SI", "TRANSPARENT:B", "FONTNAME:S60", "FONTCOLOR:I",
                     "FONTSIZE:SI", "FONTBOLD:B", "FONTITALIC:B", "FONTUNDER:B", "FONTSTRIKE:B"},
                   {pk("NUMELM")});
    t << makeTable("PROPUSK", "Оформление пропусков(2)",
                   S{"NUMPROP:I", "NAME:S60", "NUMFON:I", "NUMLOGO:I", "WIDTH:SI", "HEIGHT:SI"},
                   {pk("NUMPROP")});
    t << makeTable("READERS", "Служебная: READERS", S{"CHEM:I", "READER:I", "EL:I", "GLOBAL:I"},
                   {});
    t << makeTable("RSHABLON", QString(), S{"SHABLON_ID:I", "DEVICE:I", "ACCS:I", "ZONENO:I"},
                   {pk("SHABLON_ID;DEVICE")});
    t << makeTable("SPEC", "Служебная: SPEC", S{"NPP:SI", "PRODUCT:I", "IN_PRODUCT:I"}, {});
    t << makeTable("STAFF", "Персонал",
                   S{"STAFF_ID:I", "TAB_NO:S15", "LAST_NAME:S50", "FIRST_NAME:S50",
                     "PATRONOMIC:S50", "PHOTO:M", "DEPART:I", "OCUPATE:I", "CHEM:I", "DATE_CHEM:D",
                     "ADDFIELDS:M"},
                   {pk("STAFF_ID")});
    t << makeTable("STAFF_LIST", "Доступ персонала", S{"DEVICE:I", "STAFF:I", "ACCS:I", "ZONENO:I"},
                   {pk("DEVICE;STAFF"), secondary("STAFF", "STAFF", false)});
    t << makeTable(
        "TIMESHEET", QString(),
        S{"IDSTAFF:I", "DATAWORK:D", "DEPART:I", "FULLTIME:I", "NOWORKTIME:I", "WORKTIME:I",
          "MAXTIME:T", "ERRORRECORD:I", "DAYWEEK:SI", "TIMPR:T", "TIMUH:T", "TIMPRGR:T",
          "TIMUHGR:T", "TIMEDOC:I", "TIMENIGHT:I", "HOLYDAY:I", "SVERHUROCH:I", "LAUNCH:I"},
        {pk("IDSTAFF;DATAWORK;DEPART"), secondary("STAFFDATAWORK", "IDSTAFF;DATAWORK", false),
         secondary("IDDEPART", "DEPART", false),
         secondary("DATAWORKMAXTIME", "DATAWORK;MAXTIME", false)});
    t << makeTable("TIME_ZONE", "Графики рабочего времени(2)",
                   S{"TZ_ID:I", "SHORT_NAME:S50", "TIME0:T", "TIME1:T", "SLIMP:B", "SLIMPHOUR:I",
                     "NIGHTGOTO:B"},
                   {pk("TZ_ID")});
    t << makeTable("TZONE", "Список зон:", S{"DEVICE_ID:I", "ZONENO:I", "NAME:S50"},
                   {pk("DEVICE_ID;ZONENO")});
    t << makeTable("TZONELIST", "СОДЕРЖАНИЕ ЗОН",
                   S{"ID:I", "DEVICE_ID:I", "ZONENO:I", "DAY_NO:SI", "TIMEBEG:T", "TIMEEND:T"},
                   {pk("ID;DEVICE_ID;ZONENO;DAY_NO")});
    t << makeTable("ADM", "Служебная: ADM", S{"PARENT:I", "OBJ:I", "EL:I"}, {pk("PARENT;OBJ;EL")});
    t << makeTable("ERREVENTS", QString(), S{"EVENTSID:I"}, {pk("EVENTSID")});
    return t;
}

QList<Schema::RequiredTable> buildRequired()
{
    // Each row pairs "NAME;description" with the comma-separated fields that must be present.
    const char* rows[][2] = {
        {"DEVICES;Устройства",
         "DEVICE_ID,TYPE,CODE,NAME,ABOUT,T_OPEN,T_UNBLOCK,SOUND,TYPE_DU,ORIENT,ORIENTDU,NAMEIN,"
         "NAMEOUT,ABSENT,HOST,READER,CARDCAP,CARDALLOW,CARDLOAD,CTRLTIMZONES,ANTIPASS,IMPULS_STAT"},
        {"DAY_LIST;Графики рабочего времени(1)", "CHEM,DAY_NO,TIME_ZONE"},
        {"TIME_ZONE;Графики рабочего времени(2)",
         "TZ_ID,SHORT_NAME,TIME0,TIME1,SLIMP,SLIMPHOUR,NIGHTGOTO"},
        {"CHEMS;Графики рабочего времени(3)", "CHEM_ID,WT_TYPE,CODE,NAME,ABOUT"},
        {"EVENTS;Журнал событий",
         "EV_ID,EV_DATE,EV_TIME,EV_TYPE,EV_CODE,NCARD,FCARD,DEVICE,CARD,STAFF"},
        {"CARDS;Карты", "CARD_ID,STAFF,CARD_NO,CARD_FAM,DATE0,DATE1,VALID,IS_DEL,REM"},
        {"STAFF;Персонал",
         "STAFF_ID,TAB_NO,LAST_NAME,FIRST_NAME,PATRONOMIC,PHOTO,DEPART,OCUPATE,CHEM,DATE_CHEM,"
         "ADDFIELDS"},
        {"STAFF_LIST;Доступ персонала", "DEVICE,STAFF,ACCS,ZONENO"},
        {"CARD_LIST;Доступ карт", "DEVICE,CARD,ACCS,ZONENO"},
        {"PICTURES;Оформление пропусков(1)", "NUMPIC,VIDPIC,NAME,SPICTURE"},
        {"PROPUSK;Оформление пропусков(2)", "NUMPROP,NAME,NUMFON,NUMLOGO,WIDTH,HEIGHT"},
        {"PROPELM;Оформление пропусков(3)",
         "NUMELM,NUMPROP,TYPEELM,FIELDNAME,TEXT,LEFTPOS,TOPPOS,TRANSPARENT,FONTNAME,FONTCOLOR,"
         "FONTSIZE,FONTBOLD,FONTITALIC,FONTUNDER,FONTSTRIKE"},
        {"LIST_EL;Имена и пароли пользователей", "GLOBAL,LIST,EL,BASE,CODE,NAME,ABOUT"},
        {"CHEM_OB;Служебная: CHEM_OB", "OBJ,CHEM,EL"},
        {"CHEM_EL;Служебная: CHEM_EL", "PARENT,OBJ"},
        {"PRODUCT;Служебная: PRODUCT", "ID_PRODUCT,SHORT_NAME,NAME,ABOUT,BASE_UNIT,KOEF,ADD_UNIT"},
        {"SPEC;Служебная: SPEC", "NPP,PRODUCT,IN_PRODUCT"},
        {"FLDS;Служебная: FLDS", "OBJ,CHEM,FIELDDEF,IDX"},
        {"ADM;Служебная: ADM", "PARENT,OBJ,EL"},
        {"READERS;Служебная: READERS", "CHEM,READER,EL,GLOBAL"},
        {"TZONE;Список зон:", "DEVICE_ID,ZONENO,NAME"},
        {"TZONELIST;СОДЕРЖАНИЕ ЗОН", "ID,DEVICE_ID,ZONENO,TIMEBEG,TIMEEND"},
        {"HOLYDAY;ПРАЗДНИЧНЫЕ", "HOLYDAYS"},
    };
    QList<Schema::RequiredTable> list;
    for (const auto& r : rows) {
        const QString head = QString::fromUtf8(r[0]);
        // The head is split at the first ';' only, so a description may hold further ';'. With no
        // ';', indexOf gives -1, and left(-1) and mid(0) both return the whole head as name and
        // description.
        const int sep = head.indexOf(QLatin1Char(';'));
        list << Schema::RequiredTable{head.left(sep), head.mid(sep + 1),
                                      QString::fromUtf8(r[1]).split(QLatin1Char(','))};
    }
    return list;
}

} // namespace

const IndexDef* TableDef::primaryIndex() const
{
    // Returns the first index flagged primary, or nullptr for a table described with no indexes.
    for (const IndexDef& i : indexes)
        if (i.primary)
            return &i;
    return nullptr;
}

const FieldDef* TableDef::field(const QString& n) const
{
    // A linear, case-insensitive scan in which the first matching field wins.
    for (const FieldDef& f : fields)
        if (f.name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

namespace Schema {

const QList<TableDef>& tables()
{
    // Built on the first call. C++ runs this static's initialisation once even with concurrent
    // callers, and the list is never changed afterwards, so the addresses handed out stay valid.
    static const QList<TableDef> all = buildTables();
    return all;
}

const TableDef* table(const QString& name)
{
    // A linear scan over the described tables; the returned pointer points into the static list.
    for (const TableDef& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool isSystemTable(const QString& name)
{
    // Only described tables count; the extra tables are not in tables(), so they give false.
    return table(name) != nullptr;
}

const QStringList& extraTables()
{
    static const QStringList list{QStringLiteral("ACSAUDIT"), QStringLiteral("MONITOR_LOG"),
                                  QStringLiteral("ACSSELECT"), QStringLiteral("ACSBAN")};
    return list;
}

bool ensureExtraTable(const QSqlDatabase& db, const TableDef& table)
{
    SqlDialect& d = DbEngine::dialect(db);
    // Taken before tx opens, this tells whether the caller already had a transaction, in which
    // case a table made here is not yet known to be committed.
    const bool outside = !d.inTransaction(db);
    const auto present = [&] { return d.tableNames(db).contains(table.name, Qt::CaseInsensitive); };
    // A quick catalogue check without the lock; a table already there is left as it is.
    if (present())
        return outside;
    SqlTransaction tx(db);
    d.lockSchema(db);
    // Another workstation may have made it meanwhile.
    if (!present()) {
        Sql::exec(db, d.createTableSql(table));
        // Primary indexes are skipped here; each secondary index gets its own statement after the
        // table.
        for (const IndexDef& i : table.indexes)
            if (!i.primary)
                Sql::exec(db, d.createIndexSql(table, i));
    }
    tx.commit();
    // The same flag is returned whether the table was found or made; it reflects the caller's
    // transaction, not whether anything was created.
    return outside;
}

namespace {
// Guards the known set below for every caller of extraTableKnown and rememberExtraTable.
QMutex g_knownMutex;

QSet<QString>& knownExtraTables()
{
    // A single process-wide set of keys from knownKey; entries leave it only through
    // rememberExtraTable with known false.
    static QSet<QString> known;
    return known;
}

QString knownKey(const QSqlDatabase& db, const QString& table)
{
    // Connection name, host, port, database name and the upper-cased table are joined by newlines,
    // e.g. "main\nsrv\n5432\nacs\nACSAUDIT". The case of the table name never matters, while each
    // connection name keeps its own entry.
    return db.connectionName() + QLatin1Char('\n') + db.hostName() + QLatin1Char('\n') +
           QString::number(db.port()) + QLatin1Char('\n') + db.databaseName() +
           QLatin1Char('\n') + table.toUpper();
}
} // namespace

bool extraTableKnown(const QSqlDatabase& db, const QString& table)
{
    const QMutexLocker lock(&g_knownMutex);
    return knownExtraTables().contains(knownKey(db, table));
}

void rememberExtraTable(const QSqlDatabase& db, const QString& table, bool known)
{
    const QMutexLocker lock(&g_knownMutex);
    // When known is true the key is added, and when false it is removed, so a table found missing
    // can be forgotten; inserting twice leaves one entry.
    if (known)
        knownExtraTables().insert(knownKey(db, table));
    else
        knownExtraTables().remove(knownKey(db, table));
}

QStringList productTables(const QStringList& present)
{
    QStringList all;
    // Described tables come first, in creation order, then the extra tables found in present.
    // Present is matched in any case, but the upper-case name from extraTables() is returned, so
    // {"acsaudit"} adds "ACSAUDIT".
    for (const TableDef& t : tables())
        all << t.name;
    for (const QString& extra : extraTables())
        if (present.contains(extra, Qt::CaseInsensitive))
            all << extra;
    return all;
}

const QList<RequiredTable>& requiredTables()
{
    // Parsed once, like tables(), and shared afterwards.
    static const QList<RequiredTable> all = buildRequired();
    return all;
}

const QStringList& indexRebuildList()
{
    static const QStringList list{"PICTURES",   "PROPUSK",  "PROPELM", "ADM",      "CARD_LIST",
                                  "CARDS",      "CHEM_EL",  "CHEMS",   "DAY_LIST", "DEVICES",
                                  "EVENTS",     "FLDS",     "LIST_EL", "PRODUCT",  "STAFF",
                                  "STAFF_LIST", "TIME_ZONE"};
    return list;
}

bool inIndexRebuildList(const QString& t)
{
    // The match is case-insensitive, so "cards" counts as CARDS.
    return indexRebuildList().contains(t, Qt::CaseInsensitive);
}

QString indexName(const TableDef& table, const IndexDef& index)
{
    // A primary index ignores its empty name: CARD_LIST gives CARD_LIST_PK for its key and
    // CARD_LIST_MODE for the MODE index.
    return table.name.toUpper() + QLatin1Char('_') +
           (index.primary ? QStringLiteral("PK") : index.name.toUpper());
}

const QStringList& upgradeColumns(const QString& table)
{
    static const QHash<QString, QStringList> upgrades{
        {"TIME_ZONE", {"SLIMP", "SLIMPHOUR", "NIGHTGOTO"}},
        {"DEVICES", {"IMPULS_STAT"}},
        {"LIST_EL", {"PWHASH"}},
        // An event whose controller gave an impossible date keeps it here as received, its
        // EV_DATE and EV_TIME empty.
        {"EVENTS", {"RAW_DATE"}},
    };
    // Static, so that the reference returned for an unlisted table stays valid after the call.
    static const QStringList none;
    // The keys are upper case, so the name is upper-cased before the lookup; "events" finds
    // RAW_DATE.
    const auto it = upgrades.constFind(table.toUpper());
    return it == upgrades.cend() ? none : *it;
}

const QStringList& upgradeIndexes(const QString& table)
{
    static const QHash<QString, QStringList> upgrades{
        {"CARD_LIST", {"MODE"}},
    };
    // The same lookup as upgradeColumns: an upper-cased name, and a static empty list for any
    // table not listed.
    static const QStringList none;
    const auto it = upgrades.constFind(table.toUpper());
    return it == upgrades.cend() ? none : *it;
}

} // namespace Schema
