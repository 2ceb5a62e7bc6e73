#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <gtest/gtest.h>

#include "app/ui/fmlogin.h"
#include "app/ui/windowtitlefit.h"

namespace {
// The caption's width in the bold face window managers draw titles in.
int titleText(const QString& title)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title);
}
} // namespace

// A dialog is widened until its title fits beside the frame's buttons, never narrowed and never
// beyond the screen.
TEST(DialogSize, TitleFitsWithinTheScreen)
{
    struct Case
    {
        QString title;
        int startWidth;
    };
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const Case& c :
         {Case{QStringLiteral("Добавление праздничного дня"), 200},
          Case{QStringLiteral("Категория доступа в помещение"), 320},
          Case{QStringLiteral("Поиск"), 400}, Case{QString(400, QChar(0x0416)), 200}}) {
        QDialog dialog;
        dialog.setWindowTitle(c.title);
        dialog.resize(c.startWidth, 100);
        FitWindowTitle(&dialog);
        SCOPED_TRACE(c.title.left(30).toStdString());
        EXPECT_GE(dialog.width(), c.startWidth);
        EXPECT_LE(dialog.minimumWidth(), screen);
        if (titleText(c.title) + 100 < screen)
            EXPECT_GE(dialog.width(), titleText(c.title) + 100);
        else
            EXPECT_LT(dialog.width(), screen);
    }
}

// The login is as big as its content: nothing to stretch into empty space, its whole title.
TEST(DialogSize, LoginIsSizedToItsContent)
{
    const QString title = QStringLiteral("Регистрация пользователя");
    TfmLogin login(title);
    EXPECT_EQ(login.minimumSize(), login.maximumSize());
    EXPECT_EQ(login.height(), login.sizeHint().height());
    EXPECT_GE(login.width(), titleText(title) + 100);
    login.setPasswordPlaceholder(QStringLiteral("пароль не изменится"));
    login.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(login.height(), login.sizeHint().height());
    auto* password = login.findChild<QLineEdit*>(QStringLiteral("edPassword"));
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(password->isVisible());
}
