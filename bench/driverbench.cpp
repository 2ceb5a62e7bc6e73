#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "benchsupport.h"
#include "controllers/drivercodec.h"
#include "controllers/drivergateway.h"
#include "controllers/driverkey.h"
#include "controllers/driverresult.h"
#include "controllers/engine.h"
#include "simulator/simdriver.h"

// What the driver link costs: a full journal (4000 events, read and decoded) and a 2000-card
// list, through the real acsdriverd on loopback against the same gateway calls on the
// in-process model, and the journal against direct calls of that model. Prints the median
// times and their ratios. Both ends get the key file of the bench's own home explicitly.
//
// The two drivers take turns round by round, each behind a gateway of its own that stays
// connected, so that the load of a shared machine falls on both alike.
// bench_driver [ROUNDS] (default 15).
namespace {

using Clock = std::chrono::steady_clock;
constexpr double CardListSettleMs = 100; // the gateway's fixed pause after issuing a card list
constexpr int Device = 2;                // a passage controller: room for 2000 cards

double medianMs(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double sinceMs(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Samples
{
    QList<double> journal, cards;
    QList<double> single; // one small call (a controller's state): the cost of one exchange
    bool ok = true;

    double journalMs() const { return medianMs(journal); }
    double cardsMs() const { return medianMs(cards); }
    double singleMs() const { return medianMs(single); }
};

// One round on the connected driver.
void measureRound(Samples& s)
{
    QString text;
    if (DriverControl({QStringLiteral("fill"), QString::number(Device), QStringLiteral("4000")},
                      text) != 0)
        s.ok = false;
    NewEventList();
    auto start = Clock::now();
    const int rj = ReadEventLog(false, Device);
    s.journal << sinceMs(start);
    if (rj != 0 || EventCount() != 4000)
        s.ok = false;

    start = Clock::now();
    if (LoadCardList(false, Device) != 0)
        s.ok = false;
    s.cards << sinceMs(start);

    for (int k = 0; k < 10; ++k) {
        TDriverRec rec;
        rec.Number = Device;
        start = Clock::now();
        if (GetDeviceState(rec) != 0)
            s.ok = false;
        s.single << sinceMs(start);
    }
}

// The same journal taken from the in-process model by direct calls (issue, poll, the list, the
// delete), without the gateway and without decoding: what the controller side costs alone.
double directJournalMs(SimDriver& model, bool* ok)
{
    QString text;
    if (model.control({QStringLiteral("fill"), QString::number(Device), QStringLiteral("4000")},
                      text) != 0)
        *ok = false;
    static QVector<qint32> events(DriverCodec::MaxEvents * DriverCodec::EventInts);
    const auto start = Clock::now();
    int cmd = 0, device = Device, count = 0;
    if (model.d77_GetRegJornal(cmd, device) != DriverResult::Ok) {
        *ok = false;
        return 0;
    }
    int state = DriverResult::Running;
    while ((state = model.d77_GetCommandState(cmd)) == DriverResult::Running) {
    }
    if (state != DriverResult::Ok || model.d77_GetEventList(cmd, events, count) != 0 ||
        count != 4000)
        *ok = false;
    model.d77_DelCommand(cmd);
    return sinceMs(start);
}

} // namespace

int main(int argc, char** argv)
{
    // A home of its own: the key generated there is the one both ends are given, wherever the
    // service binary lies.
    Bench::Home home(argc, argv);
    QByteArray key;
    QString why;
    if (!DriverKey::loadDefault(key, &why)) {
        std::fprintf(stderr, "driver key: %s\n", qPrintable(why));
        return 1;
    }
    const int rounds = int(Bench::countArgument(argc, argv, 15, 1, 100000));
    SimConfig config = SimConfig::demo();
    config.delayMs = 0;
    const auto model = std::make_shared<SimDriver>(config);

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess service;
    service.start(QStringLiteral(ACS_BIN_DIR "/acsdriverd"),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--delay"),
                   QStringLiteral("0"), QStringLiteral("--allow-control"),
                   QStringLiteral("--key-file"), DriverKey::defaultPath()});
    QDeadlineTimer deadline(10000);
    QByteArray out;
    while (!out.contains("listening") && !deadline.hasExpired() &&
           service.state() != QProcess::NotRunning) {
        service.waitForReadyRead(100);
        out += service.readAllStandardOutput();
    }
    const QString computer = QStringLiteral("127.0.0.1:%1").arg(port);

    NewCardList();
    for (int i = 0; i < 2000; ++i)
        AddCardToList(1 + i, 1 + i % 250, i % 3 == 1 ? 2 : 0, i % 9);
    DriverGateway inProcess, linked;
    if (inProcess.connectInProcess(model, 1) != 0) {
        std::fprintf(stderr, "in-process driver did not connect\n");
        return 1;
    }
    if (linked.connectDriver(computer, 1) != 0) {
        std::fprintf(stderr, "acsdriverd did not answer\n");
        return 1;
    }
    Samples local, remote;
    QList<double> direct;
    bool directOk = true;
    for (int r = 0; r < rounds; ++r) {
        direct << directJournalMs(*model, &directOk);
        DriverGateway::setCurrent(&inProcess);
        measureRound(local);
        DriverGateway::setCurrent(&linked);
        measureRound(remote);
    }
    DriverGateway::setCurrent(nullptr);
    linked.disconnectDriver();
    inProcess.disconnectDriver();
    FreeCardList();
    FreeEventList();
    service.terminate();
    service.waitForFinished(3000);

    if (!local.ok || !remote.ok || !directOk) {
        std::fprintf(stderr, "a measured call failed\n");
        return 1;
    }
    std::printf("median of %d rounds, alternating\n", rounds);
    std::printf("journal of 4000 events: the model called directly %.2f ms; read and decoded "
                "through the gateway: in-process %.2f ms, service %.2f ms\n",
                medianMs(direct), local.journalMs(), remote.journalMs());
    std::printf("  ratio service / gateway in-process %.2f (target <= 1.5); service / direct "
                "model %.2f; gateway in-process / direct model %.2f\n",
                remote.journalMs() / local.journalMs(),
                remote.journalMs() / qMax(0.001, medianMs(direct)),
                local.journalMs() / qMax(0.001, medianMs(direct)));
    // The fixed settle would hide the link's cost: the ratio is taken without it.
    const double localCards = qMax(0.01, local.cardsMs() - CardListSettleMs);
    const double remoteCards = qMax(0.01, remote.cardsMs() - CardListSettleMs);
    std::printf("card list of 2000 cards loaded:           in-process %.2f ms, service %.2f ms, "
                "ratio %.2f (without the fixed %.0f ms settle after the issue; %.2f with it)\n",
                localCards, remoteCards, remoteCards / localCards, CardListSettleMs,
                remote.cardsMs() / local.cardsMs());
    std::printf("one small call (controller state):        in-process %.3f ms, service %.3f ms\n",
                local.singleMs(), remote.singleMs());
    // The quickest round shows the cost without the waits a busy machine adds.
    const auto best = [](const QList<double>& v) { return *std::min_element(v.begin(), v.end()); };
    std::printf("quickest rounds: journal %.2f / %.2f ms (ratio %.2f), small call %.3f / %.3f ms\n",
                best(local.journal), best(remote.journal),
                best(remote.journal) / best(local.journal), best(local.single),
                best(remote.single));
    std::printf("target: journal ratio service / gateway in-process <= 1.5 (medians)\n");
    return 0;
}
