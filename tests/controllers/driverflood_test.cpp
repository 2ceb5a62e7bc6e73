#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/driverwire.h"
#include "controllers/engine.h"
#include "support/driverprocess.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

// Connections that never prove the key, against the real service: a client of the console still
// gets in and reads its journal, and a wrong key is logged without flooding the log.
namespace {

QByteArray homeKey()
{
    QByteArray key;
    DriverKey::loadDefault(key, nullptr);
    return key;
}

enum class Pattern {
    Silent,      // connects and says nothing; opened again a moment after it is closed
    Flood,       // the same, opened again the instant it is closed
    HelloThenMum // says hello, never proves the key; opened again the instant it is closed
};

struct Hostile
{
    const char* what;
    QStringList from; // source addresses
    int each;         // connections held from each
    Pattern pattern;
};

void PrintTo(const Hostile& h, std::ostream* os)
{
    *os << h.what;
}

// The hostile connections, on a thread of their own so that they keep coming while the test
// waits for its client.
class HostileLoad : public QThread
{
public:
    HostileLoad(quint16 port, const Hostile& h) : m_port(port), m_hostile(h)
    {
        DriverWire::Hello hello;
        hello.nonce = DriverWire::randomNonce();
        m_hello = QByteArray(DriverWire::HeaderSize, '\0') + DriverWire::encodeHello(hello);
        DriverWire::finishFrameInPlace(m_hello, DriverWire::Kind::Hello, 1);
    }
    ~HostileLoad() override
    {
        quit();
        wait();
    }
    int connected() const { return m_connected; }
    int closed() const { return m_closed; }

protected:
    void run() override
    {
        QObject context; // the sockets' parent, on this thread
        m_context = &context;
        for (const QString& a : m_hostile.from)
            for (int i = 0; i < m_hostile.each; ++i)
                open(QHostAddress(a));
        exec();
        for (QTcpSocket* s : context.findChildren<QTcpSocket*>())
            s->disconnect();
    }

private:
    void open(const QHostAddress& from)
    {
        auto* s = new QTcpSocket(m_context);
        s->bind(from);
        QObject::connect(s, &QAbstractSocket::stateChanged, m_context,
                         [this, s, from](QAbstractSocket::SocketState state) {
                             if (state == QAbstractSocket::ConnectedState) {
                                 ++m_connected;
                                 if (m_hostile.pattern == Pattern::HelloThenMum)
                                     s->write(m_hello);
                             }
                             if (state != QAbstractSocket::UnconnectedState)
                                 return;
                             ++m_closed;
                             s->disconnect();
                             s->deleteLater();
                             QTimer::singleShot(m_hostile.pattern == Pattern::Silent ? 20 : 0,
                                                m_context, [this, from] { open(from); });
                         });
        s->connectToHost(QHostAddress::LocalHost, m_port);
    }

    quint16 m_port;
    Hostile m_hostile;
    QByteArray m_hello;
    QObject* m_context = nullptr;
    std::atomic<int> m_connected{0};
    std::atomic<int> m_closed{0};
};

// Waits (bounded) until the condition holds.
template <typename F> bool eventually(F&& condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

class HostileConnections : public ::testing::TestWithParam<Hostile>
{
protected:
    void TearDown() override { DisconnectDriver(); }

    TempHome m_home;
    ScriptedMessageService m_msg;
};

} // namespace

TEST_P(HostileConnections, AClientStillConnectsAndReadsTheJournal)
{
    const Hostile& h = GetParam();
    // No greeting ever times out here: a client gets in only because connections that never
    // proved the key cannot keep it out.
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0"),
                     QStringLiteral("--greeting-timeout"), QStringLiteral("600000")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    {
        DriverClient c;
        ASSERT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
        QString text;
        ASSERT_EQ(
            c.control({QStringLiteral("fill"), QStringLiteral("1"), QStringLiteral("3")}, text), 0);
    }
    HostileLoad load(p.port(), h);
    load.start();
    const int held = int(h.from.size()) * h.each;
    // Every hostile connection got in once, and the service has begun to close them.
    ASSERT_TRUE(eventually([&] { return load.connected() >= held && load.closed() > 0; }))
        << "connected " << load.connected() << ", closed " << load.closed();

    int rc = -1;
    ASSERT_TRUE(eventually([&] { return (rc = ConnectDriver(p.computer(), 1)) == 0; }))
        << "the console's link: " << rc;
    NewEventList();
    EXPECT_EQ(ReadEventLog(false, 1), 0);
    EXPECT_EQ(EventCount(), 3);
    // The load went on all along, and the service stood it.
    const int closedBefore = load.closed();
    EXPECT_TRUE(eventually([&] { return load.closed() > closedBefore; }));
    EXPECT_TRUE(p.running());
}

INSTANTIATE_TEST_SUITE_P(
    DriverFlood, HostileConnections,
    ::testing::Values(Hostile{"silent connections from the client's own address",
                              {"127.0.0.1"},
                              16,
                              Pattern::Silent},
                      Hostile{"silent connections from four addresses filling the connection cap",
                              {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
                              16,
                              Pattern::Silent},
                      Hostile{"a flood opened again the instant it is closed",
                              {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
                              24,
                              Pattern::Flood},
                      Hostile{"greetings begun and never finished, filling the connection cap",
                              {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"},
                              16,
                              Pattern::HelloThenMum}));

// Clients that proved the key may take every place of the cap while silent connections keep
// coming: those never hold more than their own budget below it.
TEST(DriverFlood, ClientsTakeEveryPlaceSilentConnectionsCannot)
{
    TempHome home;
    DriverProcess p({QStringLiteral("--max-connections"), QStringLiteral("4"),
                     QStringLiteral("--max-greeting"), QStringLiteral("10"),
                     QStringLiteral("--greeting-timeout"), QStringLiteral("600000")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    HostileLoad load(p.port(), {"silent", {"127.0.0.2", "127.0.0.3"}, 8, Pattern::Flood});
    load.start();
    ASSERT_TRUE(eventually([&] { return load.closed() > 0; }));
    std::vector<std::unique_ptr<DriverClient>> clients;
    for (int i = 0; i < 4; ++i) {
        auto c = std::make_unique<DriverClient>();
        ASSERT_TRUE(eventually([&] {
            return c->open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 2000) == 0;
        })) << "client "
            << i << ": " << c->lastError().toStdString();
        clients.push_back(std::move(c));
    }
    for (auto& c : clients) {
        QString text;
        EXPECT_EQ(c->control({QStringLiteral("list")}, text), 0);
    }
    // The cap is reached: one more is turned away, and the four go on.
    DriverClient fifth;
    EXPECT_NE(fifth.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 2000), 0);
    QString text;
    EXPECT_EQ(clients.front()->control({QStringLiteral("list")}, text), 0);
}

TEST(DriverFlood, WrongKeyIsLoggedOncePerAddressAndPeriod)
{
    TempHome home;
    const QString line = QStringLiteral("неверный ключ связи с адреса 127.0.0.1");
    {
        DriverProcess p;
        ASSERT_TRUE(p.started()) << p.output().toStdString();
        for (int i = 0; i < 5; ++i) {
            DriverClient c;
            EXPECT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), QByteArray(32, 'x'), 5000), 26);
        }
        DriverClient good;
        EXPECT_EQ(good.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000), 0);
        // The line is written before the refusal is sent: all five are in by now.
        const QString out = p.collectOutput(200);
        EXPECT_EQ(out.count(line), 1) << out.toStdString();
    }
    {
        // Failures held back are told once their period is over.
        DriverProcess p({QStringLiteral("--failed-proof-log-interval"), QStringLiteral("3000")});
        ASSERT_TRUE(p.started()) << p.output().toStdString();
        for (int i = 0; i < 3; ++i) {
            DriverClient c;
            EXPECT_NE(c.open(QStringLiteral("127.0.0.1"), p.port(), QByteArray(32, 'y'), 5000), 0);
        }
        EXPECT_TRUE(eventually([&] {
            return p.collectOutput(100).contains(
                QStringLiteral("(еще отказов с прошлой записи: 2)"));
        })) << p.output().toStdString();
        EXPECT_EQ(p.output().count(line), 2) << p.output().toStdString();
    }
}
