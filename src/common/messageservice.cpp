/*
 * Routes the Msg shortcuts to whichever IMessageService is installed, falling back to a console
 * service that prints to stderr. questionDefaultNo raises a flag for the length of one question,
 * and the showing service reads it through questionDefaultsToNo.
 */
#include "common/messageservice.h"

#include <QScopeGuard>

#include <cstdio>

namespace {
ConsoleMessageService g_console;
IMessageService* g_service = nullptr;
} // namespace

IMessageService::Answer ConsoleMessageService::show(Kind kind, const QString& text, bool withCancel)
{
    const char* prefix = "";
    switch (kind) {
    case Kind::Information:
        prefix = "";
        break;
    case Kind::Warning:
        prefix = "Предупреждение: ";
        break;
    case Kind::Error:
        prefix = "Ошибка: ";
        break;
    case Kind::Question:
        prefix = "Вопрос: ";
        break;
    }
    QString flat = text;
    flat.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Windows line ends are flattened, and the text is printed as UTF-8 behind a prefix chosen by
    // kind.
    std::fprintf(stderr, "%s%s\n", prefix, flat.toUtf8().constData());
    if (kind == Kind::Question)
        return withCancel ? Answer::Cancel : Answer::No;
    return Answer::Ok;
}

namespace Msg {

IMessageService& service()
{
    return g_service ? *g_service : g_console;
}

void install(IMessageService* service)
{
    g_service = service;
}

void information(const QString& text)
{
    service().show(IMessageService::Kind::Information, text);
}

void warning(const QString& text)
{
    service().show(IMessageService::Kind::Warning, text);
}

void error(const QString& text)
{
    service().show(IMessageService::Kind::Error, text);
}

bool question(const QString& text)
{
    // Only Yes gives true; No and Cancel give false.
    return service().show(IMessageService::Kind::Question, text) == IMessageService::Answer::Yes;
}

namespace {
bool g_defaultNo = false;
}

bool questionDefaultNo(const QString& text)
{
    g_defaultNo = true;
    // The guard resets the flag on every way out of question(), an exception included.
    const auto reset = qScopeGuard([] { g_defaultNo = false; });
    return question(text);
}

bool questionDefaultsToNo()
{
    return g_defaultNo;
}

IMessageService::Answer questionWithCancel(const QString& text)
{
    return service().show(IMessageService::Kind::Question, text, true);
}

} // namespace Msg
