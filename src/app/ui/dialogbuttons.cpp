/*
 * Builds a dialog's button row in a QDialogButtonBox parented to the dialog. make fills in OK and
 * cancel; add appends further named buttons to the same box, so it needs a DialogButtons that make
 * returned.
 */
#include "app/ui/dialogbuttons.h"

#include <QDialog>
#include <QPushButton>

DialogButtons DialogButtons::make(QDialog* dialog, const QString& okText, const QString& cancelText,
                                  bool wire)
{
    DialogButtons r;
    r.box = new QDialogButtonBox(dialog);
    if (!okText.isEmpty()) {
        r.ok = r.box->addButton(okText, QDialogButtonBox::AcceptRole);
        r.ok->setObjectName(QStringLiteral("btOK"));
        r.ok->setDefault(true);
    }
    if (!cancelText.isEmpty()) {
        r.cancel = r.box->addButton(cancelText, QDialogButtonBox::RejectRole);
        r.cancel->setObjectName(QStringLiteral("btCancel"));
    }
    if (wire) {
        // The box emits accepted and rejected according to the buttons' roles, so OK accepts the
        // dialog and cancel rejects it.
        QObject::connect(r.box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(r.box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
    return r;
}

QPushButton* DialogButtons::add(const QString& text, const char* name,
                                QDialogButtonBox::ButtonRole role)
{
    QPushButton* b = box->addButton(text, role);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
