#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The payloads of the service's control set: a command line, and the result with its text.
namespace DriverWire {

QByteArray encodeStrings(const QStringList& list);
bool decodeStrings(const QByteArray& payload, QStringList& list);
QByteArray encodeControlReply(qint32 result, const QString& text);
bool decodeControlReply(const QByteArray& payload, qint32& result, QString& text);

} // namespace DriverWire
