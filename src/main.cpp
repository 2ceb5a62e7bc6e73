#include <QApplication>

#include "common/ui/qtmessageservice.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QtMessageService messages;
    Msg::install(&messages);
    return 0;
}
