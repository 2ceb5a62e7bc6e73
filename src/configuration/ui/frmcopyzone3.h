#pragma once

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

#include "configuration/accesstemplates.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "Копирование шаблона доступа": a template chosen and applied to the people selected in the
// staff grid. The people come from the caller (the staff list it shows), or from STAFF.
class TfrmCopyZone3 : public QDialog
{
    Q_OBJECT
public:
    TfrmCopyZone3(const QSqlDatabase& db, const QList<AccessTemplates::StaffRow>& staff,
                  QWidget* parent = nullptr);

    bool hasTemplates() const;
    bool copied() const { return m_copied; }
    int selectedCount() const;
    void selectAll();
    void clearSelection();
    void deleteTemplate();

public slots:
    void accept() override;

private:
    void loadTemplates(int keepIndex);
    void showContent();
    void updateSelection();
    QList<int> selectedStaff() const;

    QSqlDatabase m_db;
    bool m_copied = false;
    QComboBox* m_cbTemplates;
    QTableWidget* m_dgContent;
    QTableWidget* m_dgStaff;
    QLabel* m_lbSelected;
    QPushButton* m_btDelete;
    QPushButton* m_btSelectAll;
    QPushButton* m_btClearAll;
    QPushButton* m_btOK;
    QPushButton* m_btCancel;
};

// The action "Применить шаблон": true when rights were copied (the caller re-reads the rights,
// runs the pass check and redraws its list). staff empty: every person of STAFF.
bool ApplyAccessTemplate(const QSqlDatabase& db, const QList<AccessTemplates::StaffRow>& staff = {},
                         QWidget* parent = nullptr);
