#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "controllers/engine.h"
#include "controllers/simdriver.h"

// What the driver link costs: a full journal (4000 events, read and decoded) and a 2000-card
// list, through the real acsdriverd on loopback against the same gateway calls on the
// in-process model. Prints the median times and their ratio.
namespace {

using Clock = std::chrono::steady_clock;
int g_rounds = 15;                       // bench_driver [ROUNDS]: more rounds for a profile
constexpr double CardListSettleMs = 100; // the gateway's fixed pause after issuing a card list
constexpr int Device = 2;                // a passage controller: room for 2000 cards

double medianMs(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

struct Times
{
    double journal = 0;
    double cards = 0;
    double single = 0; // one small call (a controller's state): the cost of one exchange
    bool ok = true;
};

Times measure()
{
    Times t;
    QList<double> journal, cards, single;
    NewCardList();
    for (int i = 0; i < 2000; ++i)
        AddCardToList(1 + i, 1 + i % 250, i % 3 == 1 ? 2 : 0, i % 9);
    for (int r = 0; r < g_rounds; ++r) {
        QString text;
        if (DriverControl({QStringLiteral("fill"), QString::number(Device), QStringLiteral("4000")},
                          text) != 0)
            t.ok = false;
        NewEventList();
        auto start = Clock::now();
        const int rj = ReadEventLog(false, Device);
        journal << std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (rj != 0 || EventCount() != 4000)
            t.ok = false;

        start = Clock::now();
        if (LoadCardList(false, Device) != 0)
            t.ok = false;
        cards << std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        for (int k = 0; k < 10; ++k) {
            TDriverRec rec;
            rec.Number = Device;
            start = Clock::now();
            if (GetDeviceState(rec) != 0)
                t.ok = false;
            single << std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
    }
    FreeCardList();
    FreeEventList();
    t.journal = medianMs(journal);
    t.cards = medianMs(cards);
    t.single = medianMs(single);
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1)
        g_rounds = qBound(1, QByteArray(argv[1]).toInt(), 100000);
    SimConfig config = SimConfig::demo();
    config.delayMs = 0;
    if (ConnectDriverInProcess(std::make_shared<SimDriver>(config), 1) != 0) {
        std::fprintf(stderr, "in-process driver did not connect\n");
        return 1;
    }
    const Times local = measure();
    DisconnectDriver();

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess service;
    service.start(QStringLiteral(ACS_BIN_DIR "/acsdriverd"),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--delay"),
                   QStringLiteral("0"), QStringLiteral("--allow-control")});
    QDeadlineTimer deadline(10000);
    QByteArray out;
    while (!out.contains("listening") && !deadline.hasExpired() &&
           service.state() != QProcess::NotRunning) {
        service.waitForReadyRead(100);
        out += service.readAllStandardOutput();
    }
    if (ConnectDriver(QStringLiteral("127.0.0.1:%1").arg(port), 1) != 0) {
        std::fprintf(stderr, "acsdriverd did not answer\n");
        return 1;
    }
    const Times remote = measure();
    DisconnectDriver();
    service.terminate();
    service.waitForFinished(3000);

    if (!local.ok || !remote.ok) {
        std::fprintf(stderr, "a measured call failed\n");
        return 1;
    }
    std::printf("journal of 4000 events, read and decoded: in-process %.2f ms, service %.2f ms, "
                "ratio %.2f\n",
                local.journal, remote.journal, remote.journal / local.journal);
    // The fixed settle would hide the link's cost: the ratio is taken without it.
    const double localCards = qMax(0.01, local.cards - CardListSettleMs);
    const double remoteCards = qMax(0.01, remote.cards - CardListSettleMs);
    std::printf("card list of 2000 cards loaded:           in-process %.2f ms, service %.2f ms, "
                "ratio %.2f (without the fixed %.0f ms settle after the issue; %.2f with it)\n",
                localCards, remoteCards, remoteCards / localCards, CardListSettleMs,
                remote.cards / local.cards);
    std::printf("one small call (controller state):        in-process %.3f ms, service %.3f ms\n",
                local.single, remote.single);
    std::printf("target: ratio <= 2.00\n");
    return 0;
}
