#pragma once

#include "access/ui/frmcopyaccess1.h"

// The question of a controller copy: "Для устройства <name> уже загружен список карт" with
// "Заменить список карт" / "Дополнить список карт"; the buttons work as in TfrmCopyAccess1.
class TfrmCopyDevice1 : public TfrmCopyAccess1
{
    Q_OBJECT
public:
    explicit TfrmCopyDevice1(QWidget* parent = nullptr);
};
