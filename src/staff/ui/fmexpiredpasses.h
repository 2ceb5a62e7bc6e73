#pragma once

#include <QDialog>

#include "app/loginprompt.h"

class QButtonGroup;
class QListWidget;
class QSpinBox;

// "Просроченные пропуска": what to do with passes whose end date has come.
class TfmExpiredPasses : public QDialog, public IExpiredPassPrompt
{
    Q_OBJECT
public:
    explicit TfmExpiredPasses(QWidget* parent = nullptr);
    void setStaff(const QStringList& people) override;
    void ask(int& mode, int& days) override;

private:
    QButtonGroup* m_rgMode;
    QSpinBox* m_seDays;
    QListWidget* m_lbStaff;
};
