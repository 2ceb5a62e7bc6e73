#pragma once

#include <QDialogButtonBox>
#include <QString>

class QDialog;
class QPushButton;

// The OK/cancel row of a dialog, as a QDialogButtonBox: the buttons keep the names ("btOK",
// "btCancel") and texts the dialog had; OK is the default (Enter), cancel rejects as Esc does.
struct DialogButtons
{
    QDialogButtonBox* box = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

    // An empty text leaves that button out. `wire`: OK accepts and cancel rejects the dialog;
    // without it the dialog connects the buttons' clicks itself.
    static DialogButtons make(QDialog* dialog, const QString& okText = QStringLiteral("OK"),
                              const QString& cancelText = QStringLiteral("Отмена"),
                              bool wire = true);
    // A further button of the row.
    QPushButton* add(const QString& text, const char* name,
                     QDialogButtonBox::ButtonRole role = QDialogButtonBox::ActionRole);
};
