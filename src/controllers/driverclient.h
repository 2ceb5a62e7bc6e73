#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "controllers/driverwire.h"
#include "controllers/idriver.h"
#include "controllers/idriverlink.h"

class QDeadlineTimer;
class QTcpSocket;

// The console's side of the driver link: the d77_* calls over TCP to acsdriverd. Blocking,
// with a time-out on every exchange; it lives on the thread that created it (the driver
// worker). Any failure of the link closes it and throws DriverLinkError.
class DriverClient : public IDriver, public IDriverLink
{
public:
    DriverClient();
    ~DriverClient() override;

    // 0; 26 when the key is missing or short, the service cannot be reached, refuses our key
    // or does not prove it; 50 when it speaks another protocol version.
    // While the connection is being made, a set cancel flag ends the wait (26, cancelled()).
    int open(const QString& host, quint16 port, const QByteArray& key, int timeoutMs,
             const std::atomic<bool>* cancel = nullptr);
    // Collects the answers still due (briefly) before the link goes.
    void close() override;
    bool isOpen() const override { return m_open; }
    // The service closed its end (a look at the socket, nothing read or sent): on the worker's
    // thread, between exchanges.
    bool peerClosed() const override;
    // The last open() failed because nothing listens there.
    bool refused() const { return m_refused; }
    // The last open() was cancelled while it waited for the connection.
    bool cancelled() const { return m_cancelled; }
    // Ends the exchange now waiting for its answer (from any thread): the link closes, as an
    // answer that comes late would no longer match. clearAbort() before the next request.
    void abortWait() override { m_abort = true; }
    void clearAbort() override { m_abort = false; }
    QString lastError() const { return m_error; }

    // A control command of the service (see SimDriver::control); throws DriverLinkError.
    int control(const QStringList& args, QString& text) override;

    // The state of the command this link issued last, when the issue's answer already said it
    // had finished (a finished command's state never changes): known without an exchange.
    std::optional<int> settledState(int cmd) const override;
    // d77_DelCommand without waiting for its answer: the answer is collected, in order, with
    // the next exchange. For callers that do not need to know whether the delete succeeded.
    void postDelCommand(int cmd) override;
    // The next list fetch of this command (d77_GetDriverList, d77_GetEventList) takes its
    // delete along: the service deletes the command right after handing out the list. For
    // callers that delete the command after the fetch whatever happens and need no answer.
    void deleteWithFetch(int cmd) override;
    // Whether a fetch took the delete of this command along (asked once; any thread).
    bool takeDeletedWithFetch(int cmd) override;
    // The next journal issue (d77_GetRegJornal) asks for the list at once: when the command
    // finishes at the issue, the answer carries its list and the service deletes the command
    // after it; the following d77_GetEventList hands that list out without an exchange. For
    // callers that fetch at once and then delete whatever happens, keeping nothing first.
    void listWithIssue() override { m_listWithIssue = true; }

    IDriverLink* link() override { return this; }

    int d77_SetPortNumber(int& port) override;
    int d77_CloseComPort() override;
    int d77_Autoconfig(int& cmd) override;
    int d77_GetCommandState(int& cmd) override;
    int d77_DelCommand(int& cmd) override;
    int d77_GetDriverList(int& cmd, QByteArray& list, int& count) override;
    int d77_sendDriverParam(int& device, quint8& openTime, quint8& unblockTime, quint8& signalFlags,
                            quint8& directionFlags, quint8& zoneControl, quint8& reserved,
                            int& cmd) override;
    int d77_SetMode(int& device, quint8& mode, int& cmd) override;
    int d77_RiaseAlarm(int& device, int& cmd) override;
    int d77_DropAlarm(int& device, int& cmd) override;
    int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) override;
    int d77_ClearCardList(int& device, int& cmd) override;
    int d77_ChangeCardMode(int& device, quint8& cardFamily, int& cardNumber, quint8& accessByte,
                           int& cmd) override;
    int d77_GetDriveState(int& device, quint8& state, quint8& mode) override;
    int d77_GetRegJornal(int& cmd, int& device) override;
    int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) override;
    int d77_SetTime() override;
    int d77_AllowCard(int& device, int& cardNumber, int& cardFamily, int& direction,
                      int& spare) override;
    int d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare) override;
    int d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare) override;

private:
    DriverWire::Frame exchange(DriverWire::Kind kind, const QByteArray& payload,
                               DriverWire::Kind expected);
    [[noreturn]] void fail(const QString& why);
    void reset();
    bool waitConnected(const std::atomic<bool>* cancel);
    int call(DriverWire::Method method, QList<DriverWire::Value>& args);
    // A d77_* call: the caller's variables packed as the method's signature says, written
    // back from the reply.
    template <DriverWire::Method M, typename... A> int invoke(A&... a);
    // The command is deleted: nothing known about it stays.
    void forgetCommand(int cmd);
    // d77_GetEventList of the command whose list a journal issue's answer brought.
    bool takeListed(int cmd, QVector<qint32>& events, int& count, int& result);
    // Sends the frame m_tx holds (HeaderSize bytes of room, then the payload) and waits for
    // the answer; its payload lives in m_reader's buffer until the next exchange.
    DriverWire::FrameView roundTrip(DriverWire::Kind kind, DriverWire::Kind expected);
    // Seals (or finishes) and writes the frame m_tx holds; its sequence number.
    quint32 sendTx(DriverWire::Kind kind);
    DriverWire::FrameView awaitFrame(quint32 seq, DriverWire::Kind expected,
                                     const QDeadlineTimer& deadline);
    // Reads the answers of posted deletes, which come before any later answer.
    void collectUnanswered(const QDeadlineTimer& deadline);

    std::unique_ptr<QTcpSocket> m_socket;
    DriverWire::FrameReader m_reader;
    QByteArray m_tx; // the outgoing frame, its storage reused
    DriverWire::Reply m_reply;
    DriverWire::LinkKeys m_keys;
    bool m_sealed = false; // the greeting is done: every frame is sealed
    quint32 m_seq = 0;
    // Posted deletes whose answers are still to be read: sequence numbers from m_firstUnanswered.
    int m_unanswered = 0;
    quint32 m_firstUnanswered = 0;
    int m_settledCmd = 0; // the command whose final state the issue's answer carried
    int m_settledState = -1;
    int m_deleteWithFetch = 0;
    bool m_listWithIssue = false;
    // The list a journal issue's answer carried, until d77_GetEventList hands it out.
    int m_listedCmd = 0;
    qint32 m_listedResult = 0;
    QList<DriverWire::Value> m_listed;
    std::atomic<int> m_deletedWithFetch{0};
    int m_timeoutMs = 10000;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_abort{false};
    bool m_refused = false;
    bool m_cancelled = false;
    QString m_error;
};
