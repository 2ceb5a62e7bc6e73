#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "controllers/wireframe.h"

class QIODevice;

namespace DriverWire {

// Accumulates received bytes and cuts frames out of them. A bad magic, an oversized length,
// an unknown kind or a wrong checksum makes the stream garbled for good. Its buffer is kept
// and reused: whole journals pass through it.
class FrameReader
{
public:
    // Checked until the greeting ends; the frames after it are read as Sealed.
    void setLayout(Layout layout) { m_layout = layout; }
    Layout layout() const { return m_layout; }
    void feed(const QByteArray& bytes);
    // Reads what the device holds straight into the buffer; the number of bytes read.
    qint64 readFrom(QIODevice& device);
    // The next complete frame, if any (a copy of its payload).
    std::optional<Frame> next();
    // The same without a copy: see FrameView.
    std::optional<FrameView> nextView();
    bool garbled() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    void makeRoom(qsizetype n);

    QByteArray m_buffer;
    qsizetype m_pos = 0; // consumed bytes at the front of m_buffer
    QString m_error;
    Layout m_layout = Layout::Checked;
};

} // namespace DriverWire
