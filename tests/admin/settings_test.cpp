#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include "admin/ui/fradminmain.h"
#include "adminarea.h"
#include "common/inifile.h"
#include "controllers/engine.h"
#include "shell/ui/frmmain.h"

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A real driver service on a free loopback port.
class Driverd
{
public:
    Driverd() : m_port(freePort())
    {
        m_process.setProgram(TempHome::binDir() + QStringLiteral("/acsdriverd"));
        m_process.setArguments({QStringLiteral("--port"), QString::number(m_port)});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        QString output;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning &&
               !output.contains(QLatin1String("listening"))) {
            m_process.waitForReadyRead(100);
            output += QString::fromUtf8(m_process.readAll());
        }
        m_started = output.contains(QLatin1String("listening"));
    }
    ~Driverd()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool started() const { return m_started; }
    QString computer() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port;
    bool m_started = false;
};

template <class T> T* child(QObject* f, const char* name)
{
    T* w = f->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

QString ini(const TempHome& home, const char* section, const char* key)
{
    return IniFile(home.file(QStringLiteral("ACSMAIN.INI")))
        .readString(QString::fromLatin1(section), QString::fromLatin1(key));
}

} // namespace

// "Подключиться к драйверу системы": a computer where no driver answers gives the driver's
// message and clears the computer everywhere; the real service connects, and the settings, the
// status bar and the hardware buttons follow.
TEST_F(AdminArea, ConnectingToTheDriver)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    auto* computer = child<QLineEdit>(f, "edNetComp");
    auto* port = child<QComboBox>(f, "cbComPort");
    auto* connectButton = child<QPushButton>(f, "btConnect");
    EXPECT_EQ(port->currentIndex(), -1);
    EXPECT_FALSE(connectButton->isEnabled());
    choose(port, 1);
    EXPECT_TRUE(connectButton->isEnabled());

    // Loopback but not this computer's name: nothing is started on demand there.
    computer->setText(QStringLiteral("127.0.0.2:%1").arg(freePort()));
    messages.clear();
    connectButton->click();
    QStringList errors;
    for (const auto& m : messages.shown())
        if (m.kind == IMessageService::Kind::Error)
            errors << m.text;
    // Nothing answers there: the gateway's text for a link that could not be made.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Не установлена связь с сервером системы.")});
    EXPECT_FALSE(state.DriverConnected);
    EXPECT_EQ(computer->text(), QString());
    EXPECT_EQ(state.NameNetComp, QString());
    EXPECT_EQ(ini(home, "DComConnect", "NameNetComp"), QString());
    EXPECT_EQ(window->statusText(2), QStringLiteral("Нет соединения с драйвером"));
    EXPECT_FALSE(window->sideButton(2)->isEnabled());
    EXPECT_TRUE(f->isEnabled());

    Driverd service;
    ASSERT_TRUE(service.started());
    messages.clear();
    computer->setText(service.computer());
    // Enter in the field connects at once.
    QTest::keyClick(computer, Qt::Key_Return);
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_TRUE(state.DriverConnected);
    EXPECT_TRUE(DriverIsConnected());
    EXPECT_EQ(state.ComPortNum, 2);
    EXPECT_EQ(ini(home, "DComConnect", "NameNetComp"), service.computer());
    EXPECT_EQ(ini(home, "DComConnect", "ComPortNum"), QStringLiteral("2"));
    EXPECT_EQ(window->statusText(2), QStringLiteral("Есть соединение с драйвером"));
    EXPECT_TRUE(window->sideButton(2)->isEnabled());
    EXPECT_TRUE(window->sideButton(3)->isEnabled());
    // The computer is offered again next time.
    auto* recent = child<QMenu>(f, "mnNetComp");
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions().first()->text(), service.computer());
    EXPECT_TRUE(ini(home, "DComConnect", "RecentComputers").contains(service.computer()));
    DisconnectDriver();
    state.DriverConnected = false;

    // Enter without a port.
    choose(port, -1);
    messages.clear();
    QTest::keyClick(computer, Qt::Key_Enter);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Не выбран COM-порт")});
    // A computer picked from the list of those used before connects at once too.
    messages.clear();
    computer->clear();
    recent->actions().first()->trigger();
    EXPECT_EQ(computer->text(), service.computer());
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Не выбран COM-порт")});
}

// The organisation name, the desk reader's port and the search for the reader.
TEST_F(AdminArea, OrganisationAndDeskReader)
{
    for (int i = 1; i <= 4; ++i)
        qputenv(QByteArray("ACS_SERIAL_PORT_").append(QByteArray::number(i)).constData(),
                home.file(QStringLiteral("no-such-port")).toUtf8());
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    child<QLineEdit>(f, "edOrgName")->setText(QStringLiteral("ООО \"Ромашка\""));
    child<QPushButton>(f, "btSaveOrg")->click();
    EXPECT_EQ(ini(home, "OWNER", "NAME"), QStringLiteral("ООО \"Ромашка\""));

    auto* reader = child<QComboBox>(f, "cbReaderPort");
    // [OPTIONS] PORTNUM missing reads as its one default, COM1 (the staff dialogs read it too)
    EXPECT_EQ(reader->currentIndex(), 0);
    choose(reader, 2);
    EXPECT_EQ(ini(home, "OPTIONS", "PORTNUM"), QStringLiteral("3"));
    messages.clear();
    child<QPushButton>(f, "btFindReader")->click();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Контрольный считыватель не обнаружен")});
    EXPECT_EQ(reader->currentIndex(), -1);
    EXPECT_EQ(ini(home, "OPTIONS", "PORTNUM"), QStringLiteral("0"));
    for (int i = 1; i <= 4; ++i)
        qunsetenv(QByteArray("ACS_SERIAL_PORT_").append(QByteArray::number(i)).constData());

    f->FrameDeactivate();
    f->FrameActivate();
    EXPECT_EQ(child<QLineEdit>(f, "edOrgName")->text(), QStringLiteral("ООО \"Ромашка\""));
}

// The "Работа с БД" items follow the area: enabled and bound while it is in front, disabled
// behind another; an item runs its button's command.
TEST_F(AdminArea, MenuItemsFollowTheArea)
{
    ASSERT_TRUE(start());
    TfrAdminMain* f = admin();
    const char* items[] = {"miNewDB",   "miChangeDB",    "miNewServerDB",    "miChangeServerDB",
                           "miReindex", "miCheckStruct", "miCheckIntegrity", "miBackup",
                           "miArchive", "miRestore"};
    for (const char* name : items)
        EXPECT_TRUE(window->menuAction(QString::fromLatin1(name))->isEnabled()) << name;
    messages.clear();
    QString verdict;
    driver.then([&verdict](QWidget* list) {
        verdict = list->findChild<QLabel*>(QStringLiteral("paHeader"))->text();
        list->findChild<QPushButton*>(QStringLiteral("btClose"))->click();
    });
    window->menuAction(QStringLiteral("miReindex"))->trigger();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(verdict, QStringLiteral("Все индексы УСПЕШНО восстановлены"));

    openTestArea(QStringLiteral("frTestArea"));
    EXPECT_FALSE(f->isActive());
    for (const char* name : items)
        EXPECT_FALSE(window->menuAction(QString::fromLatin1(name))->isEnabled()) << name;
    messages.clear();
    window->menuAction(QStringLiteral("miReindex"))->trigger();
    EXPECT_TRUE(shown().isEmpty());

    admin();
    EXPECT_TRUE(f->isActive());
    messages.clear();
    driver.then(Act::cancel());
    window->menuAction(QStringLiteral("miChangeDB"))->trigger();
    EXPECT_EQ(driver.pending(), 0); // the chooser was shown once, not once per binding
    EXPECT_EQ(driver.handled(), 3); // the result list of miReindex counts too
}

// A stored driver port beyond COM4 is shown as it is and used by "Подключиться к драйверу
// системы".
TEST_F(AdminArea, StoredDriverPortBeyondCom4IsShownAndUsed)
{
    {
        IniFile ini(home.file(QStringLiteral("ACSMAIN.INI")));
        ini.writeString("DComConnect", "ComPortNum", "255");
        // Nothing answers there, so the start-up connect fails at once.
        ini.writeString("DComConnect", "NameNetComp",
                        QStringLiteral("127.0.0.2:%1").arg(freePort()));
    }
    ASSERT_TRUE(start());
    EXPECT_EQ(state.ComPortNum, 255);
    TfrAdminMain* f = admin();
    auto* port = child<QComboBox>(f, "cbComPort");
    auto* connectButton = child<QPushButton>(f, "btConnect");
    EXPECT_EQ(port->currentText(), QStringLiteral("COM255"));
    EXPECT_EQ(port->currentData().toInt(), 255);
    EXPECT_TRUE(connectButton->isEnabled());
    child<QLineEdit>(f, "edNetComp")->setText(QStringLiteral("127.0.0.2:%1").arg(freePort()));
    messages.clear();
    connectButton->click();
    EXPECT_FALSE(messages.saw(QStringLiteral("Не выбран COM-порт")));
    EXPECT_TRUE(messages.saw(QStringLiteral("Не установлена связь с сервером системы.")))
        << shown().join('|').toStdString();
}
