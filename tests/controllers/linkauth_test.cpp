#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "controllers/driverclient.h"
#include "controllers/driverkey.h"
#include "controllers/driverwire.h"
#include "support/driverprocess.h"
#include "support/temphome.h"

using namespace DriverWire;

// Someone on the path of the driver link who has no key: a relay between a real client and a
// real service that passes the greeting through and then tampers with the client's frames.
namespace {

enum class Attack { Tamper, Forge, Replay, TamperReply };

class Relay : public QThread
{
public:
    Relay(quint16 servicePort, Attack attack)
        : m_servicePort(servicePort), m_port(DriverProcess::freePort()), m_attack(attack)
    {
    }
    ~Relay() override
    {
        m_stop = true;
        wait();
    }
    quint16 port() const { return m_port; }
    bool waitReady() { return m_ready.tryAcquire(1, 10000); }
    bool serviceHungUp() const { return m_serviceHungUp; }

protected:
    void run() override
    {
        QTcpServer server;
        const bool listening = server.listen(QHostAddress::LocalHost, m_port);
        m_ready.release();
        if (!listening || !server.waitForNewConnection(10000))
            return;
        QTcpSocket* client = server.nextPendingConnection();
        QTcpSocket service;
        service.connectToHost(QHostAddress::LocalHost, m_servicePort);
        if (!service.waitForConnected(5000))
            return;
        FrameReader fromClient, fromService;
        int replies = 0;
        int index = 0; // 0 Hello, 1 Auth, then the sealed frames
        QByteArray firstSealed;
        while (!m_stop) {
            if (client->bytesAvailable() || client->waitForReadyRead(5)) {
                fromClient.feed(client->readAll());
                while (auto f = fromClient.next()) {
                    // A frame encodes back to the very bytes received.
                    QByteArray bytes = encodeFrame(*f, fromClient.layout());
                    if (index == 2)
                        firstSealed = bytes;
                    if (index == 3)
                        bytes = attack(*f, firstSealed);
                    if (++index == 2)
                        fromClient.setLayout(Layout::Sealed); // the greeting has ended
                    service.write(bytes);
                    service.waitForBytesWritten(1000);
                }
            }
            if (service.bytesAvailable() || service.waitForReadyRead(5)) {
                fromService.feed(service.readAll());
                while (auto f = fromService.next()) {
                    // 0 HelloReply, 1 AuthOk, then the sealed answers.
                    if (m_attack == Attack::TamperReply && replies == 2)
                        f->payload[0] = char(f->payload[0] ^ 1);
                    const QByteArray bytes = encodeFrame(*f, fromService.layout());
                    if (++replies == 2)
                        fromService.setLayout(Layout::Sealed);
                    client->write(bytes);
                    client->waitForBytesWritten(1000);
                }
            }
            if (service.state() == QAbstractSocket::UnconnectedState) {
                m_serviceHungUp = true;
                client->abort();
                break;
            }
            if (client->state() == QAbstractSocket::UnconnectedState)
                break;
        }
    }

private:
    QByteArray attack(Frame f, const QByteArray& earlier) const
    {
        switch (m_attack) {
        case Attack::Tamper: // one bit of the sealed call
            f.payload[0] = char(f.payload[0] ^ 1);
            return encodeFrame(f, Layout::Sealed);
        case Attack::Forge: { // a plain call in its place: controller 1 open
            Call c{quint16(Method::SetMode), {Value::ofInt(1), Value::ofByte(1), Value::ofInt(0)}};
            return encodeFrame({Kind::Call, f.seq, encodeCall(c)}, Layout::Sealed);
        }
        case Attack::Replay: // an earlier genuine frame instead
            return earlier;
        case Attack::TamperReply:
            break;
        }
        return encodeFrame(f, Layout::Sealed);
    }

    quint16 m_servicePort, m_port;
    Attack m_attack;
    QSemaphore m_ready;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_serviceHungUp{false};
};

// Mode 0600.
bool ownerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    return (p & others) == 0 && (p & QFile::ReadOwner) && (p & QFile::WriteOwner) &&
           !(p & QFile::ExeOwner);
}

class LinkAuth : public ::testing::Test
{
protected:
    QByteArray homeKey()
    {
        QByteArray key;
        EXPECT_TRUE(DriverKey::loadDefault(key, nullptr));
        return key;
    }
    // Through a link of its own, with the home's key.
    QString control(const DriverProcess& p, const QStringList& args)
    {
        DriverClient c;
        if (c.open(QStringLiteral("127.0.0.1"), p.port(), homeKey(), 5000) != 0)
            return QStringLiteral("no link: ") + c.lastError();
        QString text;
        c.control(args, text);
        return text;
    }

    TempHome m_home;
};

} // namespace

TEST_F(LinkAuth, FramesAlteredForgedOrReplayedOnTheWayEndTheLinkAndReachNothing)
{
    const struct
    {
        const char* what;
        Attack attack;
    } cases[] = {{"tamper", Attack::Tamper}, {"forge", Attack::Forge}, {"replay", Attack::Replay}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
        ASSERT_TRUE(p.started()) << p.output().toStdString();
        Relay relay(p.port(), k.attack);
        relay.start();
        ASSERT_TRUE(relay.waitReady());

        DriverClient client;
        ASSERT_EQ(client.open(QStringLiteral("127.0.0.1"), relay.port(), homeKey(), 5000), 0)
            << client.lastError().toStdString();
        int device = 1;
        quint8 state = 0, mode = 0;
        ASSERT_EQ(client.d77_GetDriveState(device, state, mode), 0); // passes untouched
        EXPECT_EQ(mode, 3);
        quint8 open = 1;
        int cmd = 0;
        EXPECT_THROW(client.d77_SetMode(device, open, cmd), DriverLinkError);
        EXPECT_FALSE(client.isOpen());
        relay.wait();
        EXPECT_TRUE(relay.serviceHungUp());

        // No command was issued, and controller 1 keeps its mode.
        EXPECT_EQ(control(p, {QStringLiteral("stats")}), QStringLiteral("live=0 deleted=0"));
        EXPECT_TRUE(control(p, {QStringLiteral("list")})
                        .split(QLatin1Char('\n'))
                        .value(0)
                        .contains(QLatin1String(" mode=3 ")));
    }
}

// The service's answers are sealed as well: one altered on the way ends the client's link.
TEST_F(LinkAuth, AnAlteredAnswerEndsTheLink)
{
    DriverProcess p({QStringLiteral("--delay"), QStringLiteral("0")});
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    Relay relay(p.port(), Attack::TamperReply);
    relay.start();
    ASSERT_TRUE(relay.waitReady());
    DriverClient client;
    ASSERT_EQ(client.open(QStringLiteral("127.0.0.1"), relay.port(), homeKey(), 5000), 0)
        << client.lastError().toStdString();
    int device = 1;
    quint8 state = 0, mode = 0;
    EXPECT_THROW(client.d77_GetDriveState(device, state, mode), DriverLinkError);
    EXPECT_FALSE(client.isOpen());
    EXPECT_EQ(mode, 0); // nothing of the altered answer was taken
}

// A peer of the first version gets this side's version and a closed connection, which it
// reports as another version.
TEST_F(LinkAuth, OldVersionGetsAClearRefusal)
{
    DriverProcess p;
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, p.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(encodeFrame({Kind::Hello, 1, encodeHello({1, randomNonce()})}));
    FrameReader r;
    std::optional<Frame> reply;
    while (!reply && s.waitForReadyRead(5000)) {
        r.feed(s.readAll());
        reply = r.next();
    }
    ASSERT_TRUE(reply.has_value());
    HelloReply h;
    ASSERT_TRUE(decodeHelloReply(reply->payload, h));
    EXPECT_EQ(h.version, ProtocolVersion);
    EXPECT_TRUE(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(5000));
}

TEST_F(LinkAuth, ClientWithoutTheKeyIsRefusedAndLearnsNothing)
{
    DriverProcess p;
    ASSERT_TRUE(p.started()) << p.output().toStdString();
    const struct
    {
        const char* what;
        QByteArray key;
    } cases[] = {{"none", {}},
                 {"short", QByteArray(DriverKey::MinSize - 1, 'k')},
                 {"wrong", QByteArray(32, 'w')}};
    for (const auto& k : cases) {
        DriverClient c;
        EXPECT_EQ(c.open(QStringLiteral("127.0.0.1"), p.port(), k.key, 5000), 26) << k.what;
        EXPECT_FALSE(c.isOpen()) << k.what;
    }

    // From bytes: the service answers a greeting with its nonce only, refuses a wrong proof and
    // closes, and never runs a call from a client that has not proved the key.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, p.port());
    ASSERT_TRUE(s.waitForConnected(5000));
    auto roundTrip = [&s](const Frame& out) {
        s.write(encodeFrame(out));
        FrameReader r;
        while (s.waitForReadyRead(5000)) {
            r.feed(s.readAll());
            if (auto f = r.next())
                return *f;
        }
        return Frame{};
    };
    const Frame reply = roundTrip({Kind::Hello, 1, encodeHello({ProtocolVersion, randomNonce()})});
    ASSERT_EQ(reply.kind, Kind::HelloReply);
    EXPECT_EQ(reply.payload.size(), 2 + NonceSize);
    const Frame refused = roundTrip({Kind::Auth, 2, QByteArray(ProofSize, '\0')});
    EXPECT_EQ(refused.kind, Kind::Error);
    EXPECT_TRUE(s.state() == QAbstractSocket::UnconnectedState || s.waitForDisconnected(5000));
    EXPECT_EQ(control(p, {QStringLiteral("stats")}), QStringLiteral("live=0 deleted=0"));
}

TEST_F(LinkAuth, KeysAreRandomAndShortOnesAreRefused)
{
    const QString bin = TempHome::binDir() + QStringLiteral("/acsdriverd");
    const QString path = m_home.file(QStringLiteral("new.key"));
    QProcess gen;
    gen.start(bin, {QStringLiteral("--generate-key"), path});
    ASSERT_TRUE(gen.waitForFinished(10000));
    EXPECT_EQ(gen.exitCode(), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray key = f.readAll();
    EXPECT_EQ(key.size(), DriverKey::GeneratedSize);
    EXPECT_TRUE(ownerOnly(path));
    // An existing key is never replaced.
    gen.start(bin, {QStringLiteral("--generate-key"), path});
    ASSERT_TRUE(gen.waitForFinished(10000));
    EXPECT_EQ(gen.exitCode(), 2);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), key);

    // A short key: the service will not start, with a message naming the fix.
    const QString shortKey = m_home.file(QStringLiteral("short.key"));
    {
        QFile s(shortKey);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("secret\n");
    }
    QProcess service;
    service.setProcessChannelMode(QProcess::MergedChannels);
    service.start(bin, {QStringLiteral("--port"), QString::number(DriverProcess::freePort()),
                        QStringLiteral("--key-file"), shortKey});
    ASSERT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 2);
    const QString out = QString::fromUtf8(service.readAll());
    EXPECT_TRUE(out.contains(QLatin1String("--generate-key"))) << out.toStdString();

    // The home's own key is made on first use, owner-only.
    QByteArray home;
    ASSERT_TRUE(DriverKey::loadDefault(home, nullptr));
    EXPECT_EQ(home.size(), DriverKey::GeneratedSize);
    EXPECT_TRUE(ownerOnly(DriverKey::defaultPath()));
}

// Names that are not key files are refused at once with the reason, never read without end.
TEST_F(LinkAuth, KeyFileThatIsNoKeyFileIsRefused)
{
    const QString big = m_home.file(QStringLiteral("big.key"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(DriverKey::MaxSize + 1, 'k'));
    }
    const struct
    {
        QString path;
        const char* reason;
    } cases[] = {{QStringLiteral("/dev/zero"), "не является обычным файлом"},
                 {m_home.path(), "не является обычным файлом"},
                 {big, "длиннее 4096 байт"}};
    for (const auto& c : cases) {
        QByteArray key;
        QString why;
        EXPECT_FALSE(DriverKey::load(c.path, key, &why)) << c.path.toStdString();
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        EXPECT_TRUE(key.isEmpty());
    }
}

// A generated key is random bytes: one that happens to start or end with a whitespace byte is
// read whole, while a typed key loses its trailing newline.
TEST_F(LinkAuth, RandomKeyBytesAreReadWhole)
{
    const QString binary = m_home.file(QStringLiteral("binary.key"));
    QByteArray raw("\n");
    for (char c = 1; c <= 30; ++c)
        raw.append(c);
    raw.append(' ');
    QFile b(binary);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write(raw);
    b.close();
    QByteArray key;
    ASSERT_TRUE(DriverKey::load(binary, key, nullptr));
    EXPECT_EQ(key, raw);

    const QString typed = m_home.file(QStringLiteral("typed.key"));
    QFile t(typed);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("0123456789abcdef0123\n");
    t.close();
    ASSERT_TRUE(DriverKey::load(typed, key, nullptr));
    EXPECT_EQ(key, QByteArray("0123456789abcdef0123"));
}
