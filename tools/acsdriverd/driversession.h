#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

#include "controllers/driverwire.h"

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

Q_SIGNALS:
    void gone();

private:
    void onReadyRead();
    void handle(DriverWire::Frame f);
    void send(DriverWire::Kind kind, quint32 seq, const QByteArray& payload);
    void refuse(quint32 seq, const QString& why);

    QTcpSocket* m_socket;
    DriverService* m_service;
    DriverWire::FrameReader m_reader;
    Stage m_stage = Stage::Greeting;
    QByteArray m_clientNonce;
    QByteArray m_serverNonce;
    bool m_backlog = false;     // frames wait in the reader until the output drains
    qint64 m_greetingBytes = 0; // received before the greeting ended
    DriverWire::LinkKeys m_keys;
    quint32 m_lastSeq = 0;
};
