#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class QWidget;

// The configuration's schedule, holiday and access-template dialogs, which the room-access area
// opens too. The configuration implements this in its own file and installs it at start-up;
// the access area reaches them only through it. Null while the configuration is not installed.
class IZoneDialogService
{
public:
    virtual ~IZoneDialogService() = default;

    // A person as the template dialog lists him.
    struct StaffRow
    {
        int id = 0;
        QString name, position, department, schedule;
    };

    // "Настройка графиков доступа" of the controller.
    virtual void editZones(const QSqlDatabase& db, int deviceId, QWidget* parent) = 0;
    // "Копирование графиков" from the controller; true when something was copied.
    virtual bool copyZones(const QSqlDatabase& db, int sourceDeviceId, QWidget* parent) = 0;
    // "Календарь праздничных дней".
    virtual void editHolidays(const QSqlDatabase& db, QWidget* parent) = 0;
    // "Выбор графика доступа" of a right: the zone chosen, nothing when cancelled.
    virtual std::optional<int> chooseZone(const QSqlDatabase& db, int deviceId, int currentZone,
                                          QWidget* parent) = 0;
    // "Создать шаблон доступа" from the person's rights.
    virtual void createAccessTemplate(const QSqlDatabase& db, int staffId, QWidget* parent) = 0;
    // "Применить шаблон" to people chosen among `staff`; true when rights were copied.
    virtual bool applyAccessTemplate(const QSqlDatabase& db, const QList<StaffRow>& staff,
                                     QWidget* parent) = 0;

    static IZoneDialogService* current() { return s_current; }
    static void install(IZoneDialogService* service) { s_current = service; }

private:
    static inline IZoneDialogService* s_current = nullptr;
};
