#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

// One LIST_EL element.
struct ListItem
{
    int global = 0;
    int list = 0;
    int el = 0;
    QVariant base;
    QString code, name, about;
};

// One controller model: its NORMAL and WORKTIME device-type items.
struct DeviceTypeRow
{
    int model = 0;
    int normalGlobal = 0;
    QString normalName;
    int worktimeGlobal = 0;
    QString worktimeName;
    QString worktimeAbout;
};

// The universal lists (LIST_EL linked by CHEM_EL) and the two identifier counters. Counters are
// only ever increased, each by one atomic statement in the engine.
class Lists
{
public:
    explicit Lists(const QSqlDatabase& db);

    // Items under the list head with that code (compared without case), ordered by EL; the
    // operator list "USERS" is ordered by NAME.
    QList<ListItem> itemsByCode(const QString& code) const;
    // The list head (kind 5) with that code, compared without case.
    std::optional<ListItem> headByCode(const QString& code) const;

    // A new LIST_EL.GLOBAL.
    int NextGlobal();
    // A new business-row identifier (DEVICES, STAFF, CARDS, EVENTS, ...). Waits up to three
    // seconds for another workstation's lock, then throws DbError with
    // "Таблица LIST_EL занята др. приложением\r\nПопробуйте повторить операцию".
    int NextProductId();
    // A block of COUNT consecutive identifiers for a bulk write; the first one. The counter row
    // stays locked until the caller's transaction ends.
    int NextProductIds(int count);

    // Adds an item under the head: LIST_EL and CHEM_EL rows in one transaction. Returns its GLOBAL.
    int addItem(int headGlobal, int el, const QVariant& code, const QString& name,
                const QVariant& about);
    void removeItem(int headGlobal, int global);

    // Five rows, models 1..5, from the list DEVICE_TYPE.
    QList<DeviceTypeRow> LoadDeviceTypes() const;

    static constexpr int kCounterKind = 4;
    static constexpr int kGlobalCounterEl = 1;
    static constexpr int kProductCounterEl = 2;
    static constexpr int kListKind = 5;
    static constexpr int kItemKind = 6;

private:
    int increment(int counterEl);

    QSqlDatabase m_db;
};
