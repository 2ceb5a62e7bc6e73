#include "staff/ui/rightsdialogbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

RightsDialogButtons RightsDialogButtons::make(QDialog* dialog, QWidget* before,
                                              const QString& markText, const QString& clearText,
                                              const QList<QWidget*>& own, const char* markName,
                                              const char* clearName)
{
    RightsDialogButtons r;
    const auto button = [dialog](const QString& text, const char* name) {
        auto* b = new QPushButton(text, dialog);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    r.markAll = button(markText, markName);
    r.clearAll = button(clearText, clearName);
    r.ok = button(QStringLiteral("OK"), "btOK");
    r.ok->setDefault(true);
    r.cancel = button(QStringLiteral("Отмена"), "btCancel");
    r.layout = new QHBoxLayout;
    QList<QWidget*> order{before, r.markAll, r.clearAll};
    r.layout->addWidget(r.markAll);
    r.layout->addWidget(r.clearAll);
    for (QWidget* w : own) {
        r.layout->addWidget(w);
        order << w;
    }
    r.layout->addStretch();
    r.layout->addWidget(r.ok);
    r.layout->addWidget(r.cancel);
    order << r.ok << r.cancel;
    for (qsizetype i = 1; i < order.size(); ++i)
        if (order[i - 1])
            QWidget::setTabOrder(order[i - 1], order[i]);
    QObject::connect(r.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(r.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return r;
}
