/*
 * Reuses the person question with device wording, replace listed first and no hints, so its
 * buttons, plan and answers behave exactly as in TfrmCopyAccess1.
 */
#include "access/ui/frmcopydevice1.h"

TfrmCopyDevice1::TfrmCopyDevice1(QWidget* parent)
    : TfrmCopyAccess1(Texts{QStringLiteral("Копирование прав доступа устройств"),
                            QStringLiteral("Для устройства "),
                            QStringLiteral("уже загружен список карт "),
                            QStringLiteral("Дополнить список карт"), QString(),
                            QStringLiteral("Заменить список карт"), QString(), true},
                      parent)
{
    setObjectName(QStringLiteral("frmCopyDevice1"));
}
