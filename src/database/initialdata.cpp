/*
 * Builds, once, the ordered statement list that fills a new database with its initial content. The
 * list covers CHEM_EL, CHEMS, DAY_LIST, FLDS, LIST_EL, READERS and TIME_ZONE, each as a DELETE
 * followed by INSERTs with bound values. The rows come from constant tables: the LIST_EL elements,
 * parent–child links written with a run notation, time schemes with their day lists, reader
 * mappings and time zones. InitialDataScript keeps the built list in a function-local static and
 * hands out a reference to it.
 */
#include "database/initialdata.h"

#include <optional>

namespace {

// One LIST_EL row; build binds the fields in order as GLOBAL, LIST, EL, BASE, CODE, NAME, ABOUT.
struct Element
{
    int global;
    int list;
    int el;
    std::optional<int> base;
    // A null pointer binds NULL through text(); an empty string would bind empty text instead.
    const char* code; // nullptr = null
    const char* name;
    const char* about;
};

QVariant text(const char* s)
{
    // Null pointer to a null QVariant, that is SQL NULL; otherwise the UTF-8 bytes decoded into a
    // QString.
    return s ? QVariant(QString::fromUtf8(s)) : QVariant();
}

// Short name that keeps element rows on one line; an element whose base is N binds BASE as NULL.
constexpr std::nullopt_t N = std::nullopt;

// LIST_EL: kinds, counters, constants, object, field types and definitions, list heads, items.
const Element kElements[] = {
    // kinds (LIST 0)
    {0, 0, 0, N, "META", nullptr, nullptr},
    {1, 0, 1, N, "OBJECT", "ОБЪЕКТЫ", nullptr},
    {2, 0, 2, N, "CHEM", "СХЕМЫ", nullptr},
    {3, 0, 3, N, "ELEMENT", "ЭЛЕМЕНТЫ", nullptr},
    {4, 0, 4, N, "COUNTER", "СЧЕТЧИКИ", nullptr},
    {5, 0, 5, N, "LIST", "СПИСКИ", nullptr},
    {6, 0, 6, N, "ITEM", "СТРОКИ_СПИСКОВ", nullptr},
    {30, 0, 7, N, "FIELDS", "ТИПЫ_ПОЛЕЙ", nullptr},
    {8, 0, 8, N, "FIELDDEF", "ПОЛЯ", nullptr},
    {172, 0, 9, N, "CONST", nullptr, nullptr},
    // counters (BASE = last value issued)
    {20, 4, 1, 184, "GLOBAL", nullptr, "Счетчик уникального кода LIST_EL"},
    {21, 4, 2, 105, "PRODUCT", nullptr, "Счетчик уникального кода PRODUCT"},
    // constants; VERSION 78.0 (major in the high 16 bits)
    {173, 9, 1, 0, "YEAR", nullptr, nullptr},
    {176, 9, 2, 5111808, "VERSION", nullptr, "Текущая версия"},
    // object
    {50, 1, 1, N, "PERSON", "ПЕРСОНАЛ", "объект"},
    // field types
    {31, 7, 1, N, "STRING", "СТРОКА", "Запись типа СТРОКА"},
    {32, 7, 2, N, "NUMBER", "ЧИСЛО", "Запись типа ЧИСЛО"},
    {33, 7, 3, N, "DATE", "ДАТА", "Запись типа ДАТА"},
    {34, 7, 4, N, "CURRENCI", "ДЕНЬГИ", "Запись типа ДЕНЬГИ"},
    // field definitions
    {51, 8, 1, N, nullptr, "Год рождения", nullptr},
    {52, 8, 1, N, nullptr, "Паспорт №", nullptr},
    {53, 8, 1, N, nullptr, "Выдан", nullptr},
    {54, 8, 1, N, nullptr, "Кем", nullptr},
    {55, 8, 1, N, nullptr, "Адрес", nullptr},
    {56, 8, 1, N, nullptr, "Прописан", nullptr},
    {57, 8, 1, N, nullptr, "Кол.детей", nullptr},
    {58, 8, 1, N, nullptr, "Телефон", nullptr},
    // list heads (BASE 1 system list, 0 user list)
    {174, 5, 0, 1, "RIGHT_SHABLON", "ШАБЛОНЫ ПРАВ ДОСТУПА", nullptr},
    {59, 5, 1, 1, "ADM_TYPE", "ПРАВА ПОЛЬЗОВАТЕЛЯ", nullptr},
    {175, 5, 1, 1, "LEAVE", "Список документов", "ОБОСНОВАНИЯ ОТСУТСТВИЯ"},
    {101, 5, 3, 1, "EVE_LIST", "СОБЫТИЯ", "СПИСОК СОБЫТИЙ"},
    {41, 5, 4, 1, "USERS", "ПОЛЬЗОВАТЕЛИ", "Список пользователей программы"},
    {122, 5, 4, 1, "READER", "ОРИЕНТАЦИЯ ТУРНИКЕТОВ", nullptr},
    {125, 5, 5, 1, "EVENTS_TYPE", "Типы событий", nullptr},
    {128, 5, 6, 1, "EVE_TYPE1", "СОБЫТИЯ1 НЕ СВЯЗАННЫЕ С КАРТАМИ", nullptr},
    {139, 5, 7, 1, "EVE_TYPE2", "СОБЫТИЯ2", "СВЯЗАННЫЕ С КАРТАМИ"},
    {150, 5, 8, 1, "DEVICE_TYPE", "Типы устройств", nullptr},
    {155, 5, 9, 1, "CHEM_TYPE", "Тип учета времени", nullptr},
    {158, 5, 10, 1, "ACCESS_TYPE", "Права сотрудника", "Список прав персонала"},
    {162, 5, 11, 1, "DEV_MODE", "Состояние устройства", nullptr},
    {167, 5, 12, 0, "DEPART", "Подразделения", "Пользовательский список отделов"},
    {169, 5, 13, 0, "OCUPATES", "Должности", "Пользовательский список должностей"},
    // USERS: the initial operator, empty password (hash set after creation), all rights
    {171, 6, 1, N, nullptr, "admin", "SSSSSSS1"},
    // ADM_TYPE
    {60, 6, 0, N, "NONE", "НЕТ", nullptr},
    {61, 6, 1, N, "READ", "ТОЛЬКО ПРОСМОТР", nullptr},
    {62, 6, 2, N, "REDIT", "ПРОСМ. И ИЗМЕНЕНИЯ", nullptr},
    {63, 6, 3, N, "FULL", "ПОЛНЫЙ", nullptr},
    // EVE_LIST
    {102, 6, 1, N, "IN_CARD", "Вход по пропуску", nullptr},
    {103, 6, 2, N, "OUT_CARD", "Выход по пропуску", nullptr},
    {104, 6, 3, N, "IN_NO_CARD", "Вход санкционированный", nullptr},
    {105, 6, 4, N, "OUT_NO_CARD", "Выход санкционированный", nullptr},
    {106, 6, 5, N, "IN_BROUKEN", "Вход не санкционированный", nullptr},
    {107, 6, 6, N, "OUT_BROUKEN", "Выход не санкционированный", nullptr},
    {108, 6, 7, N, "PROTECT_ON", "Постановка на охрану", nullptr},
    {109, 6, 8, N, "PROTECT_OFF", "Снятие с охраны", nullptr},
    {110, 6, 9, N, "PROTECT_ON_OP", "Постановка на охрану оператором", nullptr},
    {111, 6, 10, N, "RKD_CTRL", "РКД Контроль", nullptr},
    {112, 6, 11, N, "ALARM_DOOR", "Тревога по датчику двери", nullptr},
    {113, 6, 12, N, "BLOCK_ON_OP", "РКД Закрыто", nullptr},
    {114, 6, 13, N, "BLOCK_OFF_OP", "РКД Открыто", nullptr},
    {115, 6, 14, N, "ALARM_OFF_OP", "Снятие тревоги оператором", nullptr},
    {116, 6, 15, N, "RKD1_BREAK", "Нарушение РКД Закрыто", nullptr},
    {117, 6, 16, N, "RKD2_BREAK", "Нарушение РКД ОХРАНА", nullptr},
    {118, 6, 17, N, "TZONE_IN_BREAK", "Нарушение времени входа", nullptr},
    {119, 6, 18, N, "TZONE_OUT_BREAK", "Нарушение времени выхода", nullptr},
    {120, 6, 19, N, "DOUBLE_IN", "Попытка повторного входа", nullptr},
    {121, 6, 20, N, "DOUBLE_OUT", "Попытка повторного выхода", nullptr},
    {184, 6, 21, N, "ALARM_TURN", "Тревога по датчику прохода", nullptr},
    // READER
    {123, 6, 0, N, "LEFT", "Левый", nullptr},
    {124, 6, 1, N, "RIGHT", "Правый", nullptr},
    // EVENTS_TYPE
    {126, 6, 0, N, "CADRD", "СОБЫТИЯ СВЯЗАННЫЕ С КАРТАМИ", nullptr},
    {127, 6, 1, N, "NOCORD", "СОБЫТИЯ НЕ СВЯЗАННЫЕ С КАРТАМИ", nullptr},
    // EVE_TYPE1: hardware events without a card (EL = hardware code)
    {129, 6, 1, N, "00000001", "Включение блокировки оператором", nullptr},
    {130, 6, 2, N, "00000010", "Включение разблокировки оператором", nullptr},
    {131, 6, 3, N, "00000011", "Включение нормального режима оператором", nullptr},
    {132, 6, 4, N, "00000100", "Постановка на охрану оператором", nullptr},
    {133, 6, 5, N, "00000101", "Тревога по датчику двери", nullptr},
    {134, 6, 6, N, "00000110", "Сброс тревоги оператором", nullptr},
    {135, 6, 7, N, "00000111", "Санкционированный проход от пульта (1-ый считывате", nullptr},
    {136, 6, 39, N, "01000110", "Санкционированный проход от пульта (2-ой считывате", nullptr},
    {137, 6, 8, N, "00001000", "Несанкционированный проход (1-ый считыватель", nullptr},
    {138, 6, 40, N, "01000111", "Несанкционированный проход (2-ой считыватель", nullptr},
    {183, 6, 9, N, "00001001", "Тревога по датчику прохода", nullptr},
    // EVE_TYPE2: hardware events with a card
    {140, 6, 65, N, "1000001", "Проход по карте (1-ый считыватель)", nullptr},
    {141, 6, 97, N, "1100001", "Проход по карте(2-ой считыватель)", nullptr},
    {142, 6, 66, N, "1000010", "Локальная постановка на охрану", nullptr},
    {143, 6, 67, N, "1000011", "Локальное снятие с охраны", nullptr},
    {144, 6, 68, N, "1000100", "Нарушение РКД Закрыто", nullptr},
    {145, 6, 69, N, "1000101", "Нарушение РКД Охрана", nullptr},
    {146, 6, 71, N, "1000111", "Нарушение времени (1-й считыватель)", nullptr},
    {147, 6, 103, N, "1100111", "Нарушение времени (2-й считыватель)", nullptr},
    {148, 6, 72, N, "1001000", "Нарушение местоположения (1-й считыватель)", nullptr},
    {149, 6, 104, N, "1101000", "Нарушение местоположения (2-й считыватель)", nullptr},
    // DEVICE_TYPE: two items per controller model
    {151, 6, 1, N, "NORMAL", "KV-10", "ЗАМОК"},
    {152, 6, 1, N, "WORKTIME", "KV-10", "ЗАМОК"},
    {153, 6, 2, N, "NORMAL", "KV-20", "ТУРНИКЕТ"},
    {154, 6, 2, N, "WORKTIME", "KV-20", "ТУРНИКЕТ"},
    {177, 6, 3, N, "NORMAL", "KV-30", "РОТОРНЫЙ ТУРНИКЕТ"},
    {178, 6, 3, N, "WORKTIME", "KV-30", "РОТОРНЫЙ ТУРНИКЕТ"},
    {179, 6, 4, N, "NORMAL", "KV-40", "КАЛИТКА С ПРИВОДОМ"},
    {180, 6, 4, N, "WORKTIME", "KV-40", "КАЛИТКА С ПРИВОДОМ"},
    {181, 6, 5, N, "NORMAL", "KV-50", "КАЛИТКА БЕЗ ПРИВОДА"},
    {182, 6, 5, N, "WORKTIME", "KV-50", "КАЛИТКА БЕЗ ПРИВОДА"},
    // CHEM_TYPE
    {156, 6, 1, N, "1", "Недельный", nullptr},
    {157, 6, 2, N, "2", "Сменный", nullptr},
    // ACCESS_TYPE
    {159, 6, 0, N, "EDIT", "Разрешен", nullptr},
    {160, 6, 1, N, "PREVIEW", "Запрещен", "Помечен к удалению"},
    {161, 6, 2, N, "FULL", "Охрана", nullptr},
    // DEV_MODE
    {163, 6, 1, N, "DRV_OPEN", "Открыто", nullptr},
    {164, 6, 2, N, "DRV_CLOSE", "Закрыто", nullptr},
    {165, 6, 3, N, "DRV_SYSTEM", "Контроль", nullptr},
    {166, 6, 4, N, "DRV_GUARD", "Охрана", nullptr},
    // DEPART, OCUPATES
    {168, 6, 1, N, nullptr, "Не определено", nullptr},
    {170, 6, 1, N, nullptr, "Не определена", nullptr},
};

// CHEM_EL: parent and its children; a pair {a, -b} stands for the run a..b.
struct Link
{
    int parent;
    // A negative entry -b adds every id from the previous entry plus one up to b, so {102, -121,
    // 184} yields 102 to 121, then 184.
    std::initializer_list<int> children;
};

// The numbers are GLOBAL values of kElements: 30, the FIELDS kind, links its field types 31–34,
// and 41, the USERS head, links the admin item 171.
const Link kLinks[] = {
    {30, {31, 32, 33, 34}},
    {31, {52, 54, 55, 56, 57}},
    {32, {51, 58}},
    {33, {53}},
    {41, {171}},
    {59, {60, 61, 62, 63}},
    {101, {102, -121, 184}},
    {122, {123, 124}},
    {125, {126, 127}},
    {128, {129, -138, 183}},
    {139, {140, -149}},
    {150, {151, -154, 177, -182}},
    {155, {156, 157}},
    {158, {159, 160, 161}},
    {162, {163, -166}},
    {167, {168}},
    {169, {170}},
};

struct Chem
{
    // CHEM_ID of the scheme; the ids in kChems run from 9 to 13.
    int id;
    int type;
    const char* code;
    const char* name;
    // Each pair becomes one DAY_LIST row: a day number of the cycle and a zone that appears as a
    // TZ_ID in kZones.
    std::initializer_list<std::pair<int, int>> days; // DAY_NO, TIME_ZONE
};

// The НЕДЕЛЯ schemes list seven days, and the СМЕНА schemes a repeating cycle of one to four days.
const Chem kChems[] = {
    {9, 2, "СМЕНА0", "Не определен", {{1, 1}}},
    {10,
     1,
     "НЕДЕЛЯ1",
     "Неделя с выходными",
     {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 0}, {7, 0}}},
    {11,
     1,
     "НЕДЕЛЯ2",
     "Неделя без выходных",
     {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
    {12, 2, "СМЕНА1", "Два через два", {{1, 2}, {2, 2}, {3, 0}, {4, 0}}},
    {13, 2, "СМЕНА2", "Сутки через трое", {{1, 1}, {2, 0}, {3, 0}, {4, 0}}},
};

// READERS: hardware code, item for a LEFT reader, item for a RIGHT reader.
const int kReaders[][3] = {
    {1, 113, 113},   {2, 114, 114},  {3, 111, 111},  {4, 110, 110},  {5, 112, 112},
    {6, 115, 115},   {7, 104, 105},  {8, 106, 107},  {9, 184, 184},  {39, 105, 104},
    {40, 107, 106},  {65, 102, 103}, {66, 108, 108}, {67, 109, 109}, {68, 116, 116},
    {69, 117, 117},  {71, 118, 119}, {72, 120, 121}, {97, 103, 102}, {103, 119, 118},
    {104, 121, 120},
};

struct Zone
{
    // TZ_ID; times are HH:MM:SS text, and zone 0 has both ends at 00:00:00.
    int id;
    const char* name;
    const char* time0;
    const char* time1;
};

const Zone kZones[] = {
    {0, "Никогда", "00:00:00", "00:00:00"}, {1, "Всегда", "00:00:00", "23:59:59"},
    {2, "День", "08:00:00", "20:00:00"},    {3, "Утро", "08:00:00", "14:00:00"},
    {4, "Вечер", "14:00:00", "20:00:00"},
};

// Each table's DELETE comes before its inserts, so running the script on a table that already has
// rows leaves exactly these rows.
QList<InitialStatement> build()
{
    QList<InitialStatement> s;
    // Only ever called with the literal table names below, which are concatenated into the
    // statement.
    auto del = [&](const char* table) {
        s << InitialStatement{QStringLiteral("DELETE FROM ") + QLatin1String(table), {}};
    };

    del("CHEM_EL");
    for (const Link& l : kLinks) {
        // prev is the last id already emitted, so a run starts one past it. Tracing {129, -138,
        // 183}: 129 sets prev to 129, -138 adds 130 to 138 and sets prev to 138, then 183 is added
        // alone.
        int prev = 0;
        for (int c : l.children) {
            QList<int> objs;
            if (c < 0)
                for (int v = prev + 1; v <= -c; ++v)
                    objs << v;
            else
                objs << c;
            for (int o : objs)
                s << InitialStatement{"INSERT INTO CHEM_EL (PARENT,OBJ) VALUES (?,?)",
                                      {l.parent, o}};
            // After a run, prev is its end, so a second run in the same list continues from there.
            prev = c < 0 ? -c : c;
        }
    }

    del("CHEMS");
    for (const Chem& c : kChems)
        s << InitialStatement{
            "INSERT INTO CHEMS (CHEM_ID,WT_TYPE,CODE,NAME,ABOUT) VALUES (?,?,?,?,?)",
            {c.id, c.type, text(c.code), text(c.name), QVariant()}};
    del("DAY_LIST");
    // Scheme 12 with days {1,2},{2,2},{3,0},{4,0} gives the rows (12,1,2), (12,2,2), (12,3,0) and
    // (12,4,0).
    for (const Chem& c : kChems)
        for (const auto& [day, zone] : c.days)
            s << InitialStatement{"INSERT INTO DAY_LIST (CHEM,DAY_NO,TIME_ZONE) VALUES (?,?,?)",
                                  {c.id, day, zone}};
    del("FLDS");
    // The bound of 8 matches the eight field definitions 51 to 58 in kElements: object 50 with
    // scheme 0 gets FIELDDEF 51+i at IDX i+1.
    for (int i = 0; i < 8; ++i)
        s << InitialStatement{"INSERT INTO FLDS (OBJ,CHEM,FIELDDEF,IDX) VALUES (?,?,?,?)",
                              {50, 0, 51 + i, i + 1}};
    del("LIST_EL");
    // Elements go in table order, with an empty base bound as NULL.
    for (const Element& e : kElements)
        s << InitialStatement{
            "INSERT INTO LIST_EL (GLOBAL,LIST,EL,BASE,CODE,NAME,ABOUT) VALUES (?,?,?,?,?,?,?)",
            {e.global, e.list, e.el, e.base ? QVariant(*e.base) : QVariant(), text(e.code),
             text(e.name), text(e.about)}};
    del("READERS");
    // Two rows per entry, all with CHEM 1: READER 123 (LEFT) with the second column, and READER
    // 124 (RIGHT) with the third. {7, 104, 105} gives (1,123,7,104) and (1,124,7,105); the 21
    // entries give 42 rows.
    for (const auto& r : kReaders) {
        s << InitialStatement{"INSERT INTO READERS (CHEM,READER,EL,GLOBAL) VALUES (?,?,?,?)",
                              {1, 123, r[0], r[1]}};
        s << InitialStatement{"INSERT INTO READERS (CHEM,READER,EL,GLOBAL) VALUES (?,?,?,?)",
                              {1, 124, r[0], r[2]}};
    }
    del("TIME_ZONE");
    // One row per zone, with name and times bound as text.
    for (const Zone& z : kZones)
        s << InitialStatement{
            "INSERT INTO TIME_ZONE (TZ_ID,SHORT_NAME,TIME0,TIME1) VALUES (?,?,?,?)",
            {z.id, text(z.name), text(z.time0), text(z.time1)}};
    return s;
}

} // namespace

const QList<InitialStatement>& InitialDataScript()
{
    // Built on the first call; C++ makes this static's initialisation thread-safe, and the list
    // lives until the program exits.
    static const QList<InitialStatement> script = build();
    return script;
}
