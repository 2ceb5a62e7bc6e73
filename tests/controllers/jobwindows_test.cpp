/*
 * Two GUI tests of job windows against a scripted message service and a temporary home. The first
 * drives a TfrmLog through a job that throws, and checks the busy flag, the progress bar, the
 * buttons and the log lines both during and after the job. The second fills a TfmProtocol result
 * list, saves it once to a writable path and once to a missing directory, and then checks that the
 * save button is hidden when saving is off.
 */
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "controllers/engine.h"
#include "controllers/ui/fmprotocol.h"
#include "controllers/ui/frmlog.h"
#include "controllers/ui/progress.h"
#include "simulator/simdriver.h"
#include "support/scriptedmessageservice.h"
#include "support/temphome.h"

TEST(JobWindows, LogWindowProtocol)
{
    TempHome home;
    ScriptedMessageService msg;
    auto driver = std::make_shared<SimDriver>();
    ASSERT_EQ(ConnectDriverInProcess(driver, 1), 0);
    QList<bool> busy;
    // Each change of the busy state is recorded, so the later check for {true, false} means one
    // switch on at the start of the job and one switch off at its end.
    TfrmLog::setBusyHandler([&busy](bool b) { busy << b; });

    TfrmLog log;
    int done = 0;
    log.OnWorkDone = [&done] { ++done; };
    log.Prepare();
    log.setExplanation(QStringLiteral("Перезагрузка контроллеров"));
    auto* start = log.findChild<QPushButton*>(QStringLiteral("btnStart"));
    auto* close = log.findChild<QPushButton*>(QStringLiteral("btnClose"));
    auto* bar = log.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
    ASSERT_TRUE(start && close && bar);
    EXPECT_EQ(start->text(), QStringLiteral("Начать"));
    EXPECT_EQ(close->text(), QStringLiteral("Отмена"));
    bool barShownDuringWork = false, buttonsDisabled = false, jobInFlight = false;
    // The inner lambda runs inside runWork, so the flags it sets capture the window's state
    // mid-job, not after it.
    log.setWorker([&] {
        log.runWork([&] {
            // Timers and navigation see the whole job as in flight.
            jobInFlight = DriverGateway::current().isBusy();
            barShownDuringWork = bar->isVisibleTo(&log);
            buttonsDisabled = !start->isEnabled() && !close->isEnabled();
            log.addLine(QStringLiteral("Перезагрузка Дверь 1    : Работаю..."));
            // The gateway's progress goes to the log's own bar, not to a window.
            NewCardList();
            AddCardToList(1, 1, 0, 0);
            EXPECT_EQ(LoadCardList(true, 1), 0);
            EXPECT_EQ(CurrentProgressWindow(), nullptr);
            // With a field width of -32, arg left-aligns the 20-character name and pads it with 12
            // spaces; the two spaces before ОК make 14, as the expected line shows.
            log.replaceLastLine(
                QStringLiteral("%1  ОК").arg(QStringLiteral("Перезагрузка Дверь 1"), -32));
            // The exception ends the job, and its text becomes the final log line while the busy
            // state is still released.
            throw std::runtime_error("Контроллеры   НЕ перезагружены");
        });
    });
    // Both clicks are queued and run only once exec() has started its event loop.
    QTimer::singleShot(0, [&] {
        start->click();
        close->click();
    });
    log.exec();
    EXPECT_TRUE(barShownDuringWork);
    EXPECT_TRUE(buttonsDisabled);
    EXPECT_TRUE(jobInFlight);
    EXPECT_FALSE(DriverGateway::current().isBusy()); // released after the job threw
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(log.OnWorkDone);
    EXPECT_EQ(busy, QList<bool>({true, false}));
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("Перезагрузка Дверь 1              ОК"),
                                        QStringLiteral("Контроллеры   НЕ перезагружены")}));
    EXPECT_EQ(close->text(), QStringLiteral("Закрыть"));
    EXPECT_TRUE(close->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(bar->isVisibleTo(&log));
    EXPECT_EQ(log.Memo2()->toPlainText(),
              QStringLiteral("Работа закончена\nНажмите кнопку ЗАКРЫТЬ"));
    TfrmLog::setBusyHandler({});
    DisconnectDriver();
}

TEST(JobWindows, ResultListSavesOrSaysItCannot)
{
    TempHome home;
    ScriptedMessageService msg;
    TfmProtocol w;
    // Each row is split at its first dot: "CARDS. Ошибка. Индекс" gives "CARDS" and " Ошибка.
    // Индекс". A row with no dot keeps its whole text in the first column.
    w.setResultList(QStringLiteral("Проверка"), QStringLiteral("Результаты"), true,
                    {QStringLiteral("STAFF. Проверена"), QStringLiteral("CARDS. Ошибка. Индекс"),
                     QStringLiteral("без точки")});
    auto* lv = w.findChild<QTreeWidget*>(QStringLiteral("lvMessage"));
    ASSERT_EQ(lv->topLevelItemCount(), 3);
    EXPECT_EQ(lv->topLevelItem(1)->text(0), QStringLiteral("CARDS"));
    EXPECT_EQ(lv->topLevelItem(1)->text(1), QStringLiteral(" Ошибка. Индекс"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Проверка"));

    const QString target = home.file(QStringLiteral("result"));
    msg.answerPath(target);
    w.findChild<QPushButton*>(QStringLiteral("bbSave"))->click();
    QFile f(target + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // On saving, each row becomes first column, ". ", then the rest, so the kept leading space
    // doubles the gap. The dotless row ends in ". " with nothing after it.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("STAFF.  Проверена\nCARDS.  Ошибка. Индекс\nбез точки. \n"));
    EXPECT_FALSE(msg.saw(QStringLiteral("Данные сохранить не удалось")));

    // A path inside a missing directory makes the write fail, and the failure is shown as an Error
    // message.
    msg.answerPath(home.file(QStringLiteral("no/such/dir/x.txt")));
    w.findChild<QPushButton*>(QStringLiteral("bbSave"))->click();
    ASSERT_FALSE(msg.shown().isEmpty());
    EXPECT_EQ(msg.shown().last().kind, IMessageService::Kind::Error);
    EXPECT_EQ(msg.shown().last().text, QStringLiteral("Данные сохранить не удалось"));

    w.setResultList(QStringLiteral("x"), QStringLiteral("y"), false, {});
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("bbSave"))->isVisibleTo(&w));
}
