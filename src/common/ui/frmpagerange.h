#pragma once

#include <QDialog>

class QRadioButton;
class QSpinBox;

// "Диапазон печати": the whole document (default), the current page, or pages from..to within
// 1..pages. OK with from after to is refused with a message and the dialog stays open.
class TfrmPageRange : public QDialog
{
    Q_OBJECT
public:
    TfrmPageRange(int pages, int current, QWidget* parent = nullptr);

    // The chosen pages, 1-based and inclusive; valid after OK.
    int first() const { return m_first; }
    int last() const { return m_last; }

    void accept() override;

private:
    void updateEnabling();

    int m_pages;
    int m_current;
    int m_first = 0;
    int m_last = 0;
    QRadioButton* m_rbAll;
    QRadioButton* m_rbCurrent;
    QRadioButton* m_rbRange;
    QSpinBox* m_edFrom;
    QSpinBox* m_edTo;
};
