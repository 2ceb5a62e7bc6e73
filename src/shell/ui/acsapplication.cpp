#include "shell/ui/acsapplication.h"

#include "common/messageservice.h"
#include "app/appexception.h"

AcsApplication::AcsApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool AcsApplication::notify(QObject* receiver, QEvent* event)
{
    // Every slot and timer handler catches at its own boundary; an exception here is a handler
    // that forgot to, so it is logged as such before the operator sees it.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCritical("exception escaped an event handler of %s: %s",
                  receiver ? receiver->metaObject()->className() : "?", e.what());
        ShowAppException(receiver, e);
    } catch (...) {
        qCritical("unknown exception escaped an event handler");
        Msg::error(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
