#pragma once

#include <QList>
#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

// The button row the rights dialogs share: "mark all" and "clear all" on the left, the dialog's
// own widgets after them, then OK (the default; the dialog enables it) and "Отмена" (rejects).
// The tab order runs from `before` through the row in that order.
struct RightsDialogButtons
{
    QPushButton* markAll = nullptr;
    QPushButton* clearAll = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* layout = nullptr;

    static RightsDialogButtons make(QDialog* dialog, QWidget* before, const QString& markText,
                                    const QString& clearText, const QList<QWidget*>& own = {},
                                    const char* markName = "btMarkAll",
                                    const char* clearName = "btClearAll");
};
