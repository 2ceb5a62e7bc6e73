#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

#include <array>

#include "controllers/driverwire.h"
#include "simulator/driverdispatch.h"

class DriverService;

// One client of the driver service: greeting, proof of the shared key, then sealed calls.
class DriverSession : public QObject
{
    Q_OBJECT
    enum class Stage { Greeting, Proof, Ready };

public:
    DriverSession(QTcpSocket* socket, DriverService* service);
    void drop();
    bool ready() const { return m_stage == Stage::Ready; }
    // The greeting has begun: the client said hello and the proof of the key is awaited.
    bool greeted() const { return m_stage != Stage::Greeting; }

Q_SIGNALS:
    void gone();

private:
    void onReadyRead();
    void handle(DriverWire::FrameView f);
    void send(DriverWire::Kind kind, quint32 seq, const QByteArray& payload);
    void sendTx(DriverWire::Kind kind, quint32 seq); // the frame in m_tx
    // Whether the payload in m_tx, sealed, stays within a frame.
    bool txFits() const;
    // Replaces the answer in m_tx by the error result, the call's arrays sent back empty; a
    // command the call issued is deleted, as the client never learns of it.
    void answerTooLong(DriverWire::Call& call, qint32 result);
    void refuse(quint32 seq, const QString& why);

    QTcpSocket* m_socket;
    DriverService* m_service;
    DriverWire::FrameReader m_reader;
    // The last call of each method: a call is decoded into its method's arguments, so that
    // their arrays (a journal's 176 KB) are reused rather than allocated and faulted in again.
    std::array<DriverWire::Call, 32> m_calls;
    DriverDispatch::JournalFetch m_journal; // the list a journal issue took along
    QByteArray m_tx;                        // the outgoing frame, its storage reused
    Stage m_stage = Stage::Greeting;
    QByteArray m_clientNonce;
    QByteArray m_serverNonce;
    bool m_backlog = false;     // frames wait in the reader until the output drains
    qint64 m_greetingBytes = 0; // received before the greeting ended
    DriverWire::LinkKeys m_keys;
    quint32 m_lastSeq = 0;
};
