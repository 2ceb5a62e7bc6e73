#pragma once

#include <QWidget>
#include <functional>

#include "database/aliasregistry.h"

class QPushButton;
class AppContext;
class DatabaseSwitch;
class TfrAdminMain;

// The database-work area's change and creation of the database, in a directory or on a server:
// the work areas are closed around it, the new database is logged in, and the area comes back.
class DatabaseSwitchPanel : public QWidget
{
    Q_OBJECT
public:
    DatabaseSwitchPanel(TfrAdminMain& frame, AppContext& context, QWidget* parent);

    QList<QPushButton*> buttons() const;
    void enableButtons();

    bool ChangeDatabase(const QString& dir = {});
    bool CreateNewDatabase();
    bool ChangeToServerDatabase(const AliasDef& server = {});
    bool CreateNewServerDatabase(const AliasDef& server = {});

private:
    // Change: the work areas that agree are closed even when another refuses; Create: the first
    // refusal stops the walk.
    enum class SwitchKind { Change, Create };
    // The steps around a change or creation of the database; `run` does the switch itself.
    bool switchWith(SwitchKind kind, const std::function<bool(DatabaseSwitch&)>& run);
    bool closeWorkAreasForChange();
    // 1 closed, 0 refused by another work area, -1 refused by this one.
    int closeWorkAreasForCreate();
    void discardOtherWorkAreas();
    void reactivateFrame();
    int frameIndex() const;
    // The current alias when it is a server one (the dialog's preset).
    AliasDef serverPreset() const;

    TfrAdminMain& m_frame;
    AppContext& m_ctx;
    QPushButton* m_btNewDB;
    QPushButton* m_btChangeDB;
    QPushButton* m_btNewServerDB;
    QPushButton* m_btChangeServerDB;
};
