#pragma once

#include <QDate>
#include <QList>
#include <QVariantList>
#include <QWidget>
#include <optional>

#include "access/devicestatequery.h"
#include "staff/passrepository.h"
#include "staff/stafflistquery.h"

class QAction;
class QCheckBox;
class QLabel;
class StaffSelection;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;
class IDeviceArea;

// The "Сотрудники" mode of the access area: the staff list (sorting, the expired-pass view,
// the reloads, the access templates) and below it the person's passes ("Пропуска") and rights
// ("Доступ").
class DeviceStaffPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceStaffPanel(IDeviceArea& area);

    // Re-reads the list keeping the current person, then his passes and rights.
    void reload();
    void updateActions();
    int currentStaffId() const;
    const QList<StaffListRow>& rows() const { return m_rows; }
    void locateStaff(int staffId);
    // Re-reads the passes and rights of the current person.
    void loadPerson();
    QSplitter* splitter() const { return m_splitter; }
    std::optional<QDate> expiredBy() const { return m_expiredBy; }
    // The list as the selections see it: listed, current person and his department.
    const StaffSelection& selection() const { return *m_selection; }
    const QList<PassRow>& passes() const { return m_passes; }
    const QList<PersonRightRow>& rights() const { return m_rights; }

    // The commands.
    void actReload();
    void actFind();
    void sortBy(int column, bool descending);
    // "Настроить выборку" and "Фильтр по подразделениям": the register's selections, on this
    // list.
    void runSelection(int slot);
    void setNarrowing(const QString& condition, const QVariantList& params, const QString& note);
    void toggleExpired(bool on);
    void expiredOptionClicked(bool on);
    void actCreateTemplate();
    void actApplyTemplate();
    void issuePass();
    void withdrawPass();
    void deletePass();
    void actAllowStaffAccs();
    void actChangeStaffAccs();
    void actCopyStaffAccs();
    void actGraphics();
    void allowPass(bool entry);

private:
    void buildUi();
    void fillStaff();
    void fillPasses(int keepCardId);
    void fillRights(int keepDeviceId);
    void passEdited(QTableWidgetItem* item);
    int currentCardId() const;
    const PersonRightRow* currentRight() const;
    void headerClicked(int column);
    void publish();

    IDeviceArea& m_area;
    QList<StaffListRow> m_rows;
    QList<PassRow> m_passes;
    QList<PersonRightRow> m_rights;
    QSet<int> m_invalid;
    std::optional<QDate> m_expiredBy;
    StaffSelection* m_selection;
    QString m_condition;
    QVariantList m_conditionParams;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    int m_personShown = -1;
    bool m_filling = false;

    QSplitter* m_splitter;
    QTableWidget* m_dgStaff;
    QTabWidget* m_lower;
    QTableWidget* m_dgPasses;
    QTableWidget* m_dgRights;
    QToolButton* m_btExpired;
    QAction* m_actExpired;
    QLabel* m_lbFilter;
    QCheckBox* m_cbExpired;
    QAction *m_actReload, *m_actFind, *m_actSortAZ, *m_actSortZA, *m_actFilt, *m_actFiltDepart;
    QAction *m_actCreateTemplate, *m_actApplyTemplate;
    QAction *m_actIssue, *m_actWithdraw, *m_actDeletePass;
    QAction *m_actAllowStaffAccs, *m_actChangeStaffAccs, *m_actCopyStaffAccs, *m_actGraphics;
    QAction *m_actAllowEnter, *m_actAllowExit;
};
