#include "shell/ui/acsapplication.h"

#include "common/messageservice.h"
#include "app/appexception.h"

AcsApplication::AcsApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool AcsApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowAppException(receiver, e);
    } catch (...) {
        Msg::error(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}
