#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

// "Упрощенный выборка": show every event, a department's or one person's.
class TfrmJorFilt : public QDialog
{
    Q_OBJECT
public:
    enum Kind { All = 0, ByDepart = 1, ByStaff = 2 };

    TfrmJorFilt(const QSqlDatabase& db, int currentDepart, QWidget* parent = nullptr);

    Kind kind() const;
    int depart() const;  // the chosen department's GLOBAL, 0 when none
    int staffId() const; // the chosen person, 0 when none

    // Moves to the first person whose name starts with the text, case ignored.
    void searchStaff(const QString& text);

private:
    void fillStaff();
    void updateOk();

    QSqlDatabase m_db;
    QRadioButton *m_rbAll, *m_rbDepart, *m_rbStaff;
    QComboBox* m_cbDepart;
    QTableWidget* m_dgStaff;
    QLineEdit* m_edSearch;
    QPushButton* m_btOK;
};
