/*
 * Checks DriverErrorText against the DriverResult::Texts table and against literal operator
 * messages. Every table entry must give back its own non-empty text, different from the fallback.
 * Code 25 and Running must fall back to Unknown. The busy code must equal DriverBusyResult and
 * share the gateway's refusal text.
 */
#include <gtest/gtest.h>

#include "controllers/drivergateway.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"

namespace {

// This is the fallback text for codes that have no entry, so each named code must give a different
// text.
const QString Unknown = QStringLiteral("Нештатная ситуация.");

TEST(DriverResult, EveryNamedCodeHasItsText)
{
    for (const DriverResult::Entry& e : DriverResult::Texts) {
        const QString text = DriverErrorText(e.code);
        EXPECT_EQ(text, QString::fromUtf8(e.text)) << e.code;
        EXPECT_NE(text, Unknown) << e.code;
        EXPECT_FALSE(text.isEmpty()) << e.code;
    }
}

TEST(DriverResult, TextsAreTheOperatorsOwn)
{
    // The texts are exact, including the \r\n line break inside the OldDriver message.
    const struct
    {
        int code;
        const char* text;
    } cases[] = {
        {DriverResult::Ok, "Успешная операция."},
        {DriverResult::BadCommand, "Некорректная команда."},
        {DriverResult::BadController, "Неверный номер контроллера."},
        {DriverResult::NoAnswer, "Нет ответа от Контроллера."},
        {DriverResult::NoLink, "Не установлена связь с сервером системы."},
        {DriverResult::OldDriver, "Вы имеете устаревшую версию драйвера\r\nОбратитесь к "
                                  "разработчикам за обновлением драйвера"},
        {25, "Нештатная ситуация."},
        {DriverResult::Running, "Нештатная ситуация."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriverErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

// The gateway says its refusal in its own words: they are the list's.
TEST(DriverResult, BusyIsTheGatewaysRefusal)
{
    // The named Busy code and the gateway's DriverBusyResult must be the same number, so the
    // lookup below gives the gateway's own text.
    EXPECT_EQ(int(DriverResult::Busy), DriverBusyResult);
    EXPECT_EQ(DriverErrorText(DriverBusyResult), DriverGateway::busyText());
}

} // namespace
