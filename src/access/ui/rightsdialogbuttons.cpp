/*
 * Builds the button row the rights dialogs share. The two named buttons are parented to the
 * dialog, OK and cancel come from DialogButtons::make, and the horizontal layout is returned for
 * the caller to place. The tab order is then chained through every widget in the row.
 */
#include "access/ui/rightsdialogbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/ui/dialogbuttons.h"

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
    const DialogButtons box = DialogButtons::make(dialog);
    r.ok = box.ok;
    r.cancel = box.cancel;
    r.layout = new QHBoxLayout;
    // `before` may be null: a pair whose first widget is null is skipped, so the chain then starts
    // at markAll.
    QList<QWidget*> order{before, r.markAll, r.clearAll};
    r.layout->addWidget(r.markAll);
    r.layout->addWidget(r.clearAll);
    for (QWidget* w : own) {
        r.layout->addWidget(w);
        order << w;
    }
    // The stretch pushes the OK/cancel box to the right edge.
    r.layout->addStretch();
    r.layout->addWidget(box.box);
    order << r.ok << r.cancel;
    for (qsizetype i = 1; i < order.size(); ++i)
        if (order[i - 1])
            QWidget::setTabOrder(order[i - 1], order[i]);
    return r;
}
