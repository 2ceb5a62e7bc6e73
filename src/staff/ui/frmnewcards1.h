#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

#include "staff/passassignment.h"

class QListWidget;
class QPushButton;
class QRadioButton;

// "Несоответствие прав доступа": the controllers where a pass is loaded beyond its new owner's
// rights, and the operator's choice of what to change. Made once and reused.
class TfrmNewCards1 : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewCards1(QWidget* parent = nullptr);

    // Shows the lines modally; the choice, or nothing when cancelled.
    std::optional<PassAssignment::Resolve> ask(const QStringList& lines);

private:
    void fitLines(const QStringList& lines);

    QListWidget* m_lbLines;
    QRadioButton* m_rbStaff;
    QRadioButton* m_rbPass;
    QPushButton* m_btOK;
};
