#pragma once

#include <QLineEdit>

// The edit of one user-defined staff field on the register card, tagged with its screen
// order (FLDS.IDX).
class TAddFldEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TAddFldEdit(int tag, QWidget* parent = nullptr) : QLineEdit(parent), m_tag(tag) {}
    int tag() const { return m_tag; }

private:
    int m_tag = 0;
};
