#pragma once

#include <QGroupBox>

class QCheckBox;
class QPushButton;
class QStandardItemModel;
class QTableView;
class AppContext;
class TfrAdminMain;

// " Пользователи ": the operators of the open database with their rights to the subsystems;
// the administrator adds, renames and removes them and grants the rights.
class OperatorsPanel : public QGroupBox
{
    Q_OBJECT
public:
    OperatorsPanel(TfrAdminMain& frame, AppContext& context, QWidget* parent);

    // The area came in front: the list of the database of the moment.
    void activate();
    // The area left: the list goes with its connection.
    void deactivate();
    QList<QWidget*> tabOrder() const;

    void AddOperator();
    void EditOperator();
    void DeleteOperator();

private:
    bool mayManageOperators() const;
    void loadOperators(int selectGlobal = 0);
    void closeOperators();
    int selectedGlobal() const;
    QString selectedName() const;
    QString selectedAbout() const;
    bool selectedIsAdministrator() const;
    void operatorSelected();
    void rightClicked(int index);
    // Asks for a name and password until the name is free (or the dialog is cancelled).
    bool askOperator(const QString& caption, QString& name, QString& password, bool nameEditable,
                     int ownGlobal);

    TfrAdminMain& m_frame;
    AppContext& m_ctx;
    QTableView* m_dgPassword;
    QStandardItemModel* m_operators;
    QGroupBox* m_gbRights;
    QList<QCheckBox*> m_rights; // tags 1..7
    QPushButton* m_btAddUser;
    QPushButton* m_btEditUser;
    QPushButton* m_btDelUser;
    bool m_loading = false;
};
