#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStyle>
#include <QVariant>
#include <functional>

class QWidget;
class Tframe0;
class AppContext;
class IFrameHost;
class StaffSelection;

// When a main-menu item of an area is enabled, beyond what the area itself decides.
enum class MenuItemRule {
    Always,   // left as the area sets it
    Driver,   // follows the driver connection
    Database, // follows whether a database is open
};

struct AreaMenuItem
{
    QString objectName; // "miNewDB"
    QString text;
    MenuItemRule rule = MenuItemRule::Always;
    bool startsEnabled = true;
    // The button or action of the area's frame (its objectName) the item stands for: while the
    // frame is in front the item runs it and is enabled as it is (and as the rule allows);
    // behind another area the item is disabled.
    QString follows;
    // Only while that control's property has this value: one toggle button stands for two
    // items ("Включить мониторинг" and "Отключить мониторинг").
    QByteArray whenProperty;
    QVariant whenValue;
};

// The "Операции" menu of an area: shown while the area is in front; its items follow the
// frame's controls they name.
struct AreaOperations
{
    QString objectName; // "mnAdmin"
    QString title;      // "&Работа с БД"
    QList<AreaMenuItem> items;
};

// An item of the "С&правочники" menu, or of the "&Файл" menu above "Выход".
struct DirectoryEntry
{
    QString objectName; // "miPosts"
    QString text;
    int order = 0; // top to bottom
    int tag = -1;  // the item's tag property, when it has one
    // Runs the item; it checks the operator's rights itself.
    std::function<void(AppContext&, IFrameHost&, QWidget* window)> run;
    // Whether the item is enabled for the operator and database of the moment.
    std::function<bool(const AppContext&)> enabled;
};

// The commands of an area that another area fills: the host area shows the command (a tool-bar
// button, a menu entry) only when some area offers it, or keeps it disabled with its hint.
enum class ActionSlot {
    StaffPrint,                 // staff register "Печатать"
    StaffSelectionBuild,        // staff register "Настроить выборку"
    StaffSelectionApply,        // staff register "Применить выборку" (on and off)
    StaffSelectionByDepartment, // staff register "Фильтр по подразделениям"
    StaffWorkTime,              // staff register "Время присутствия"
    DevicePrint,                // room-access area, device mode "Печать"
    DeviceStatistics,           // room-access area, device mode "Статистика"
};

// An action one area offers on the staff register's list. The register gives the typed
// selection it publishes and itself as the parent of what the action opens (an action may keep
// state for that register as the parent's child); the action never looks at its widgets.
struct StaffAction
{
    ActionSlot slot = ActionSlot::StaffPrint;
    QString objectName; // the offering's own name ("staffReports")
    // Whether the command is enabled on this selection; null: whenever the register browses.
    std::function<bool(const AppContext&, const StaffSelection&)> enabled;
    std::function<void(AppContext&, IFrameHost* host, const StaffSelection&, QWidget* parent)> run;
};

// An action one area offers on the controller current in the room-access area (0: none).
struct ControllerAction
{
    ActionSlot slot = ActionSlot::DevicePrint;
    QString objectName;
    std::function<bool(const AppContext&, int deviceId)> enabled; // null: always
    std::function<void(AppContext&, IFrameHost* host, int deviceId, QWidget* parent)> run;
};

// One work area of the main window, registered by the file that defines the area.
struct AreaDescriptor
{
    // The side-button tag, which is also the task-menu item's and (by default) the right's;
    // 0: an area opened only by a service (the report preview).
    int tag = 0;
    // The tag the area's frame carries when it differs from the button's (pass templates: 7).
    int frameTag = 0;
    QString className; // "TfrAdminMain"
    QString frameName; // "frAdminMain": its name in the history; empty for a library call

    // Side button (objectName "sb..."; its label is "lb..."), top to bottom by sideOrder.
    QString buttonName;
    QString buttonLabel;
    QStyle::StandardPixmap icon = QStyle::SP_FileIcon;
    int sideOrder = -1; // -1: no side button
    // The "&Задачи" item ("miTask<tag>"), listed by tag; empty: none.
    QString taskText;

    AreaOperations operations;         // none when it has no items
    QList<DirectoryEntry> directories; // its "С&правочники" items
    QList<DirectoryEntry> fileEntries; // its "&Файл" items

    // What the area offers on other areas' staff list and current controller.
    QList<StaffAction> staffActions;
    QList<ControllerAction> controllerActions;

    bool needsDriver = false; // disabled, with a hint, while the driver is away
    // Its right is withdrawn while the database is damaged; refusing says so.
    bool needsHealthyDatabase = false;
    // A change of database closes it first, as it holds data of the open one; false: it is only
    // asked then, and goes once the new database is logged in (database work, configurator,
    // monitor).
    bool closesBeforeDatabaseSwitch = true;
    int right = -1;          // the right that opens it; -1: the tag's
    int helpContext = 0;     // 0: the frame's own, else the tag
    QString recordCountName; // the data set its record count names ("qEVENTS")

    // Makes the frame; null while the area is not installed in this version.
    std::function<Tframe0*(QWidget* parent, AppContext& context)> create;
    // A library call instead of a frame (the time sheets): gets the main window.
    std::function<void(AppContext& context, QWidget* window)> launch;
    // Run once when the main window is made: the area answers the context's requests and lends
    // the data module its prompts. What it makes has the window as parent.
    std::function<void(AppContext& context, IFrameHost& host, QWidget* window)> attach;

    int effectiveFrameTag() const { return frameTag != 0 ? frameTag : tag; }
    int effectiveRight() const { return right >= 0 ? right : tag; }
    bool installed() const { return bool(create) || bool(launch); }
    bool hasSideButton() const { return sideOrder >= 0 && !buttonName.isEmpty(); }
};
