/*
 * Collects received bytes in one buffer with a read offset and cuts frames out of it. feed and
 * readFrom append bytes, and makeRoom first moves out the bytes already consumed. nextView checks
 * the magic, the kind and the length limit, then, in the Checked layout, a CRC after the payload;
 * only then does it advance the offset. next copies the payload of that view. Any failed check
 * sets m_error, and nextView returns nothing from then on.
 */
#include "controllers/framereader.h"

#include <QIODevice>
#include <QtEndian>
#include <cstring>

namespace DriverWire {

void FrameReader::makeRoom(qsizetype n)
{
    // Consumed bytes go first, without giving the storage back.
    if (m_pos > 0) {
        const qsizetype left = m_buffer.size() - m_pos;
        if (left > 0)
            std::memmove(m_buffer.data(), m_buffer.constData() + m_pos, size_t(left));
        m_buffer.resize(left);
        m_pos = 0;
    }
    // Growth at least doubles the capacity: size 100, capacity 128 and n 50 reserve max(150, 256)
    // = 256.
    if (m_buffer.capacity() < m_buffer.size() + n)
        m_buffer.reserve(qMax(m_buffer.size() + n, m_buffer.capacity() * 2));
}

void FrameReader::feed(const QByteArray& bytes)
{
    makeRoom(bytes.size());
    m_buffer.append(bytes);
}

qint64 FrameReader::readFrom(QIODevice& device)
{
    const qint64 n = device.bytesAvailable();
    if (n <= 0)
        return 0;
    makeRoom(qsizetype(n));
    const qsizetype at = m_buffer.size();
    // Grows to the announced size, reads into it, then shrinks to what arrived; a failed read (-1)
    // counts as 0 bytes.
    m_buffer.resize(at + qsizetype(n));
    const qint64 got = device.read(m_buffer.data() + at, n);
    m_buffer.resize(at + qsizetype(qMax<qint64>(0, got)));
    return qMax<qint64>(0, got);
}

std::optional<Frame> FrameReader::next()
{
    const auto v = nextView();
    if (!v)
        return std::nullopt;
    return Frame{v->kind, v->seq, QByteArray(v->payload, v->size)};
}

std::optional<FrameView> FrameReader::nextView()
{
    const qsizetype avail = m_buffer.size() - m_pos;
    if (garbled() || avail < HeaderSize)
        return std::nullopt;
    const char* h = m_buffer.constData() + m_pos;
    if (std::memcmp(h, Magic, 4) != 0) {
        m_error = QStringLiteral("bad frame start");
        return std::nullopt;
    }
    const quint8 kind = quint8(h[4]);
    const quint32 length = qFromLittleEndian<quint32>(h + 9);
    if (!validKind(kind)) {
        m_error = QStringLiteral("unknown frame kind %1").arg(kind);
        return std::nullopt;
    }
    // Checked before the total is computed, so a huge length can neither overflow the total nor
    // wait forever for bytes.
    if (length > quint32(MaxPayload)) {
        m_error = QStringLiteral("frame too long (%1 bytes)").arg(length);
        return std::nullopt;
    }
    const bool checked = m_layout == Layout::Checked;
    const qsizetype total = HeaderSize + qsizetype(length) + (checked ? ChecksumSize : 0);
    // Incomplete frame: nothing is consumed, and the next call retries once more bytes arrive.
    if (avail < total)
        return std::nullopt;
    if (checked) {
        const quint32 sum = qFromLittleEndian<quint32>(h + total - ChecksumSize);
        if (crc32(QByteArray::fromRawData(h, total - ChecksumSize)) != sum) {
            m_error = QStringLiteral("frame checksum mismatch");
            return std::nullopt;
        }
    }
    FrameView f;
    f.kind = Kind(kind);
    f.seq = qFromLittleEndian<quint32>(h + 5);
    // The view points into m_buffer, so a later feed or readFrom may move or reallocate those
    // bytes.
    f.payload = m_buffer.data() + m_pos + HeaderSize;
    f.size = qsizetype(length);
    m_pos += total;
    if (m_pos == m_buffer.size()) {
        // All consumed: the next bytes start at the front again (the view stays valid).
        m_buffer.resize(0);
        m_pos = 0;
    }
    return f;
}

} // namespace DriverWire
