/*
 * Turns calls, replies, handshake messages and string lists into payloads, and wraps payloads in
 * frames: four magic bytes, kind, sequence, length, the payload, and in the checked layout a
 * CRC-32 over all of these. Writer appends little-endian values. Reader reads them and fails for
 * good on the first length that runs past the data. Each method's signature fixes the argument
 * types that are read. FrameReader collects stream bytes and hands out whole frames, either as
 * copies or as views into its buffer. Per-connection keys come from the shared key and both
 * nonces; the keys sign the handshake proofs and seal frames with XChaCha20-Poly1305, keyed by
 * sequence number.
 */
#include "controllers/driverwire.h"

#include <QtEndian>
#include <array>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace DriverWire {

namespace {
// nextView records an error and returns no frame when a frame does not begin with these bytes.
const char Magic[4] = {'A', 'C', 'S', 'D'};

// Integer arrays travel lane by lane: value k belongs to lane k % row, and each lane has the
// width (1, 2 or 4 bytes, little-endian; 1 and 2 unsigned) that holds all its values; a lane
// of at least MinConstantLane values that are all the same has width 0 and its value travels
// once. A journal's dates, codes and card numbers so travel in 13 bytes an event or fewer
// instead of 44.
constexpr qsizetype MinConstantLane = 8;
// Describes how one Ints value is packed. Writer and Reader both build it from the same widths
// through layOut, so their offsets agree.
struct Lanes
{
    // Lanes per row, from 1 to MaxRow. Value k belongs to lane k % row.
    int row = 1;
    // Each width is 0, 1, 2 or 4 bytes. Reader refuses any other width.
    std::array<quint8, MaxRow> width{};
    std::array<quint32, MaxRow> constant{}; // the value of a lane of width 0
    std::array<qsizetype, MaxRow> offset{}; // of the lane within a row
    // The sum of all widths: the bytes taken by one whole row.
    qsizetype rowBytes = 0;

    // Call this after the widths are set and before bytesOf, putValues or getValues. Offsets are
    // running sums of the widths. For example, widths {2, 0, 4} give offsets {0, 2, 2} and
    // rowBytes 6.
    void layOut()
    {
        rowBytes = 0;
        for (int j = 0; j < row; ++j) {
            offset[j] = rowBytes;
            rowBytes += width[j];
        }
    }
    // Bytes of the first n values.
    qsizetype bytesOf(qsizetype n) const
    {
        // Whole rows cost rowBytes each; a partial last row costs the widths of its first n % row
        // lanes. With widths {2, 0, 4} and n = 5, that is 6 bytes for one row plus 2 + 0, so 8
        // bytes.
        qsizetype b = (n / row) * rowBytes;
        for (int j = 0; j < n % row; ++j)
            b += width[j];
        return b;
    }
};

// Widths come from the bitwise OR of a lane's values read as unsigned 32-bit numbers. A negative
// value sets the top bit and so forces width 4. Only the first n values count, so the writer
// passes the length without trailing zeros.
Lanes lanesFor(const qint32* v, qsizetype n, int row)
{
    Lanes l;
    l.row = row;
    // Blocks of whole rows ORed and ANDed value by value (a loop the compiler vectorises),
    // then folded into the lanes: a lane whose OR equals its AND holds one value only.
    constexpr int BlockRows = 16;
    // Each slot holds one position within a block of 16 rows. "every" starts as all ones, so that
    // ANDing keeps only the bits set in every value.
    std::array<quint32, MaxRow * BlockRows> any{}, every;
    every.fill(~0u);
    // Because block is a multiple of row, position i of any block belongs to lane i % row. The
    // block slots can therefore fold into lanes later.
    const qsizetype block = qsizetype(row) * BlockRows;
    qsizetype k = 0;
    for (; k + block <= n; k += block)
        for (qsizetype i = 0; i < block; ++i) {
            any[i] |= quint32(v[k + i]);
            every[i] &= quint32(v[k + i]);
        }
    // The values past the last whole block land in the same slots. A slot that is never touched
    // keeps OR 0 and AND all ones, which change nothing when folded.
    for (; k < n; ++k) {
        any[k % block] |= quint32(v[k]);
        every[k % block] &= quint32(v[k]);
    }
    std::array<quint32, MaxRow> all{}, same;
    same.fill(~0u);
    // Folds the 16 row-slots of each lane into that lane's OR and AND.
    for (qsizetype i = 0; i < block; ++i) {
        all[i % row] |= any[i];
        same[i % row] &= every[i];
    }
    for (int j = 0; j < row; ++j) {
        // The number of values in lane j. With n = 10 and row = 3, the lanes get 4, 3 and 3
        // values. A lane that starts at or past n gets none.
        const qsizetype count = n > j ? (n - j + row - 1) / row : 0;
        // A lane's OR equals its AND only when all its values are equal bit for bit. Lanes with
        // fewer than MinConstantLane values always keep a width, so a tiny array is not charged 4
        // bytes for a constant.
        if (count >= MinConstantLane && all[j] == same[j]) {
            l.width[j] = 0;
            l.constant[j] = all[j];
        } else {
            // The OR bounds the largest value. For example, 3 | 300 = 303 needs 2 bytes. An empty
            // lane ORs to 0 and gets width 1.
            l.width[j] = all[j] <= 0xFF ? 1 : all[j] <= 0xFFFF ? 2 : 4;
        }
    }
    l.layOut();
    return l;
}

// Values row by row, branch-free: each is stored as 4 little-endian bytes at its lane's offset,
// and the next lane overwrites what lies past its width (a lane of width 0 is overwritten
// whole). out needs 4 bytes of room past the last value.
void putValues(uchar* out, const Lanes& l, const qint32* in, qsizetype n)
{
    // in and out both move by a whole row on each pass. The partial row after the loop therefore
    // starts again at lane 0 with the same offsets.
    const qsizetype rows = n / l.row;
    for (qsizetype r = 0; r < rows; ++r, in += l.row, out += l.rowBytes)
        for (int j = 0; j < l.row; ++j)
            qToLittleEndian(quint32(in[j]), out + l.offset[j]);
    for (int j = 0; j < n % l.row; ++j)
        qToLittleEndian(quint32(in[j]), out + l.offset[j]);
}

// The reverse: each value is read as 4 bytes, masked to its lane's width and ORed with its
// lane's constant, while those 4 bytes lie inside the payload (avail counts the bytes from in
// on); the last few byte by byte.
void getValues(qint32* out, const Lanes& l, const uchar* in, qsizetype n, qsizetype avail)
{
    // Width 4 is handled on its own because 1u << 32 is undefined. Width 0 gives mask 0, so the
    // bytes loaded for that lane vanish and only the constant is left.
    std::array<quint32, MaxRow> mask{};
    for (int j = 0; j < l.row; ++j)
        mask[j] = l.width[j] == 4 ? 0xFFFFFFFFu : (1u << (8 * l.width[j])) - 1;
    const qsizetype rows = n / l.row;
    // The rows that can be read with whole 4-byte loads, with 4 bytes and one row held back from
    // the end of the payload. With avail = 100 and rowBytes = 6, that is 96 / 6 − 1 = 15 rows.
    // rowBytes 0 means every lane is constant; the division is then skipped and the byte loop
    // reads nothing.
    const qsizetype fast =
        l.rowBytes == 0 ? 0 : qBound(qsizetype(0), (avail - 4) / l.rowBytes - 1, rows);
    for (qsizetype r = 0; r < fast; ++r, out += l.row, in += l.rowBytes)
        for (int j = 0; j < l.row; ++j)
            out[j] =
                qint32((qFromLittleEndian<quint32>(in + l.offset[j]) & mask[j]) | l.constant[j]);
    // The remaining values are read one byte at a time, up to each lane's width. in moves on only
    // after the last lane of a row, so the offsets stay relative to the start of that row.
    for (qsizetype k = fast * l.row; k < n; ++k) {
        const int j = int(k % l.row);
        const uchar* p = in + l.offset[j];
        quint32 v = 0;
        for (int b = 0; b < l.width[j]; ++b)
            v |= quint32(p[b]) << (8 * b);
        *out++ = qint32(v | l.constant[j]);
        if (j == l.row - 1)
            in += l.rowBytes;
    }
}

// The length without the trailing zeros. Whole blocks are ORed first (a loop the compiler
// vectorises): the journal's request array is all zeros, 44001 values of them.
template <typename T> qsizetype sentLength(const T* v, qsizetype n)
{
    // Scans backwards one 64-byte block at a time (64 bytes or 16 ints), stopping at the first
    // block that has a nonzero value, then trims one value at a time. For 44001 zero ints, 2750
    // blocks leave n = 1, and the last loop takes that to 0.
    constexpr qsizetype Block = 64 / sizeof(T);
    while (n >= Block) {
        T any = 0;
        for (qsizetype i = n - Block; i < n; ++i)
            any |= v[i];
        if (any != 0)
            break;
        n -= Block;
    }
    while (n > 0 && v[n - 1] == 0)
        --n;
    return n;
}

// Appends little-endian fields. It writes either to an array of its own, returned by take, or
// straight onto the end of a caller's array.
class Writer
{
public:
    Writer() : m_out(m_own) {}
    explicit Writer(QByteArray& out) : m_out(out) {}
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_out.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void raw(const QByteArray& b) { m_out.append(b); }
    // The length prefix counts UTF-8 bytes, not characters.
    void string(const QString& s)
    {
        const QByteArray u = s.toUtf8();
        u32(quint32(u.size()));
        raw(u);
    }
    // Writes a type byte, then the body. Byte sends only the low 8 bits of i.
    void value(const Value& v)
    {
        u8(v.type);
        switch (v.type) {
        case Value::Int:
            u32(quint32(v.i));
            break;
        case Value::Byte:
            u8(quint8(v.i));
            break;
        // Writes the full size, then the count actually sent, then only those bytes; the reader
        // zero-fills the rest. A 100-byte array that ends in 60 zeros travels as 8 count bytes
        // plus 40 data bytes.
        case Value::Bytes: {
            const qsizetype sent = sentLength(v.bytes.constData(), v.bytes.size());
            u32(quint32(v.bytes.size()));
            u32(quint32(sent));
            m_out.append(v.bytes.constData(), sent);
            break;
        }
        case Value::Ints: {
            const qsizetype sent = sentLength(v.ints.constData(), v.ints.size());
            const qint32* in = v.ints.constData();
            // The row is clamped to 1..MaxRow so that a stray row value cannot index past the lane
            // arrays.
            const int row = qBound(1, int(v.row), MaxRow);
            const Lanes l = lanesFor(in, sent, row);
            // Order on the wire: full size, sent count, row, one width per lane, the constants of
            // the width-0 lanes in lane order, then the packed values. Reader reads exactly this
            // order.
            u32(quint32(v.ints.size()));
            u32(quint32(sent));
            u8(quint8(row));
            for (int j = 0; j < row; ++j)
                u8(l.width[j]);
            for (int j = 0; j < row; ++j)
                if (l.width[j] == 0)
                    u32(l.constant[j]);
            const qsizetype at = m_out.size();
            const qsizetype bytes = l.bytesOf(sent);
            m_out.resize(at + bytes + 4); // putValues writes up to 4 bytes past the end
            putValues(reinterpret_cast<uchar*>(m_out.data() + at), l, in, sent);
            // Drops the 4 spare bytes that putValues may have written into.
            m_out.resize(at + bytes);
            break;
        }
        }
    }
    // Moves the array out, leaving the writer's array empty.
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_own;
    QByteArray& m_out;
};

// Room enough for the payload of these arguments, so that encoding never reallocates.
qsizetype encodedSize(const QList<Value>& args)
{
    // The 12 bytes cover a reply's fixed words: method, result, argument count and state. A call
    // needs only 4 of them. Each value is bounded by its widest header (type, two counts, row and
    // MaxRow widths) plus 1 byte per Bytes element and 4 per Ints element.
    qsizetype n = 12;
    for (const Value& v : args)
        n += 10 + MaxRow + v.bytes.size() + v.ints.size() * 4;
    return n;
}

// Failure is sticky. After the first read that runs past the end, every later read returns 0 or
// empty, so callers check ok() once after a sequence of reads.
class Reader
{
public:
    explicit Reader(const QByteArray& in) : m_in(in) {}
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_in.size(); }
    // A negative count also fails. With 3 bytes left, has(4) sets the failure for good.
    bool has(qsizetype n)
    {
        if (n < 0 || m_in.size() - m_pos < n)
            m_ok = false;
        return m_ok;
    }
    quint8 u8()
    {
        if (!has(1))
            return 0;
        return quint8(m_in[m_pos++]);
    }
    quint16 u16()
    {
        if (!has(2))
            return 0;
        const quint16 v = qFromLittleEndian<quint16>(m_in.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 u32()
    {
        if (!has(4))
            return 0;
        const quint32 v = qFromLittleEndian<quint32>(m_in.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    QByteArray raw(qsizetype n)
    {
        if (!has(n))
            return {};
        const QByteArray b = m_in.mid(m_pos, n);
        m_pos += n;
        return b;
    }
    QString string()
    {
        const quint32 n = u32();
        // The length is checked against MaxPayload before raw is called, so a huge length from the
        // wire fails before anything is read.
        if (n > quint32(MaxPayload)) {
            m_ok = false;
            return {};
        }
        return QString::fromUtf8(raw(n));
    }
    // Into v's own storage when it has the right size and nobody shares it.
    void valueInto(Value& v, Value::Type expected)
    {
        const quint8 t = u8();
        if (!m_ok || t != expected) {
            m_ok = false;
            return;
        }
        v.type = expected;
        switch (expected) {
        case Value::Int:
            v.i = qint32(u32());
            break;
        case Value::Byte:
            v.i = u8();
            break;
        case Value::Bytes: {
            const quint32 full = u32(), sent = u32();
            // Bounding full by MaxArray bounds the allocation that follows. sent may not exceed
            // full, and its bytes must already be present.
            if (full > quint32(MaxArray) || sent > full || !has(sent)) {
                m_ok = false;
                break;
            }
            // Storage is reused only when it has the wanted size and is not shared, so the writes
            // below cannot change another copy of the array.
            if (v.bytes.size() != qsizetype(full) || !v.bytes.isDetached())
                v.bytes = QByteArray(qsizetype(full), Qt::Uninitialized);
            char* out = v.bytes.data();
            std::memcpy(out, m_in.constData() + m_pos, sent);
            std::memset(out + sent, 0, full - sent);
            m_pos += sent;
            break;
        }
        case Value::Ints: {
            const quint32 full = u32(), sent = u32();
            Lanes l;
            l.row = u8();
            // The counts and the row are all checked together, after reading, because the reads
            // after a failure return 0.
            if (!m_ok || full > quint32(MaxArray) || sent > full || l.row < 1 || l.row > MaxRow) {
                m_ok = false;
                break;
            }
            for (int j = 0; j < l.row; ++j) {
                l.width[j] = u8();
                // Only 0, 1, 2 and 4 are valid widths. Any other width would break the masks in
                // getValues and the layout's offsets.
                if (l.width[j] != 0 && l.width[j] != 1 && l.width[j] != 2 && l.width[j] != 4)
                    m_ok = false;
            }
            for (int j = 0; j < l.row; ++j)
                if (l.width[j] == 0)
                    l.constant[j] = u32();
            l.layOut();
            // All packed values must be in the payload before getValues runs. Its byte loop relies
            // on this.
            if (!m_ok || !has(l.bytesOf(sent))) {
                m_ok = false;
                break;
            }
            v.row = quint8(l.row);
            if (v.ints.size() != qsizetype(full) || !v.ints.isDetached()) {
                // Reused storage only needs the part past sent cleared, because getValues
                // overwrites the first sent values.
                v.ints = QVector<qint32>();
                v.ints.resize(full); // fresh storage comes zeroed
            } else {
                std::fill(v.ints.begin() + sent, v.ints.end(), 0);
            }
            const uchar* in = reinterpret_cast<const uchar*>(m_in.constData() + m_pos);
            // avail counts the bytes from in to the end of the payload. getValues uses it to keep
            // its 4-byte loads inside the payload.
            getValues(v.ints.data(), l, in, sent, m_in.size() - m_pos);
            m_pos += l.bytesOf(sent);
            break;
        }
        }
        // Empties the member the type does not use, so a reused Value does not carry an array from
        // an earlier message.
        if (expected != Value::Bytes)
            v.bytes = QByteArray();
        if (expected != Value::Ints)
            v.ints = QVector<qint32>();
    }

private:
    const QByteArray& m_in;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Accepts kinds by number, from Hello to Error inclusive.
bool validKind(quint8 k)
{
    return k >= quint8(Kind::Hello) && k <= quint8(Kind::Error);
}

// sodium_init runs once per process, in a function-local static. If it failed, every later call
// throws again, because the result is kept.
void needSodium()
{
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium initialisation failed");
}

const uchar* u(const QByteArray& b)
{
    return reinterpret_cast<const uchar*>(b.constData());
}

// Produces the same bytes as writeHeader. Used as associated data, so a changed kind, sequence or
// length makes opening fail.
QByteArray header(Kind kind, quint32 seq, qsizetype length)
{
    Writer w;
    w.raw(QByteArray(Magic, 4));
    w.u8(quint8(kind));
    w.u32(seq);
    w.u32(quint32(length));
    return w.take();
}

// The sequence number fills the first 4 bytes of the nonce and the rest stays zero. No key may
// seal two frames with the same sequence number.
QByteArray sealNonce(quint32 seq)
{
    QByteArray n(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, '\0');
    qToLittleEndian(seq, n.data());
    return n;
}

// Authenticates the role string, the protocol version and both nonces. Different role strings and
// different keys keep a client proof from passing as a server proof.
QByteArray proof(const char* role, const QByteArray& proofKey, const QByteArray& clientNonce,
                 const QByteArray& serverNonce)
{
    needSodium();
    Writer w;
    w.raw(QByteArray(role));
    w.u16(ProtocolVersion);
    w.raw(clientNonce);
    w.raw(serverNonce);
    const QByteArray msg = w.take();
    QByteArray out(crypto_auth_BYTES, '\0');
    crypto_auth(reinterpret_cast<uchar*>(out.data()), u(msg), quint64(msg.size()), u(proofKey));
    return out;
}
} // namespace

// The reflected CRC-32 with polynomial 0xEDB88320, starting from and finishing with all ones, as
// in zlib. Table s gives the CRC of byte i followed by s zero bytes.
quint32 crc32(const QByteArray& data)
{
    // Slicing by 8: frames carry whole journals, so the checksum must keep up with loopback.
    static const auto tables = [] {
        std::array<std::array<quint32, 256>, 8> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (quint32 i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    const uchar* p = reinterpret_cast<const uchar*>(data.constData());
    qsizetype n = data.size();
    while (n >= 8) {
        // The running CRC is XORed into the first four bytes. The first byte uses table 7 because
        // seven more bytes follow it in the group.
        const quint32 lo = qFromLittleEndian<quint32>(p) ^ c;
        const quint32 hi = qFromLittleEndian<quint32>(p + 4);
        c = tables[7][lo & 0xFF] ^ tables[6][(lo >> 8) & 0xFF] ^ tables[5][(lo >> 16) & 0xFF] ^
            tables[4][lo >> 24] ^ tables[3][hi & 0xFF] ^ tables[2][(hi >> 8) & 0xFF] ^
            tables[1][(hi >> 16) & 0xFF] ^ tables[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    // The last 0–7 bytes are folded one at a time with table 0.
    while (n-- > 0)
        c = tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The checksum covers the header and the payload, and it is appended after the payload.
QByteArray encodeFrame(const Frame& frame, Layout layout)
{
    Writer w;
    w.raw(QByteArray(Magic, 4));
    w.u8(quint8(frame.kind));
    w.u32(frame.seq);
    w.u32(quint32(frame.payload.size()));
    w.raw(frame.payload);
    QByteArray out = w.take();
    if (layout == Layout::Checked) {
        const quint32 sum = crc32(out);
        char b[ChecksumSize];
        qToLittleEndian(sum, b);
        out.append(b, ChecksumSize);
    }
    return out;
}

// Moves unread bytes to the front and keeps the capacity. If the room is still too small, it at
// least doubles the capacity. For example, with a 100-byte buffer and m_pos at 90, 10 bytes move
// to the front.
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
    if (m_buffer.capacity() < m_buffer.size() + n)
        m_buffer.reserve(qMax(m_buffer.size() + n, m_buffer.capacity() * 2));
}

void FrameReader::feed(const QByteArray& bytes)
{
    makeRoom(bytes.size());
    m_buffer.append(bytes);
}

// Reads as much as the device reports available, then shrinks the buffer to what was actually
// read. A failed read (−1) counts as 0 bytes.
qint64 FrameReader::readFrom(QIODevice& device)
{
    const qint64 n = device.bytesAvailable();
    if (n <= 0)
        return 0;
    makeRoom(qsizetype(n));
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + qsizetype(n));
    const qint64 got = device.read(m_buffer.data() + at, n);
    m_buffer.resize(at + qsizetype(qMax<qint64>(0, got)));
    return qMax<qint64>(0, got);
}

// Copies the payload out, so the frame outlives the buffer.
std::optional<Frame> FrameReader::next()
{
    const auto v = nextView();
    if (!v)
        return std::nullopt;
    return Frame{v->kind, v->seq, QByteArray(v->payload, v->size)};
}

// The payload pointer points into m_buffer. It is good only until the next feed or readFrom,
// because makeRoom may move or reallocate those bytes.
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
    // The length sits at offset 9, after the magic, the kind and the sequence at offset 5.
    const quint32 length = qFromLittleEndian<quint32>(h + 9);
    if (!validKind(kind)) {
        m_error = QStringLiteral("unknown frame kind %1").arg(kind);
        return std::nullopt;
    }
    // The length is refused before waiting for the rest, so a bogus length cannot keep the reader
    // buffering.
    if (length > quint32(MaxPayload)) {
        m_error = QStringLiteral("frame too long (%1 bytes)").arg(length);
        return std::nullopt;
    }
    const bool checked = m_layout == Layout::Checked;
    // The total size is the header, the payload and, in the checked layout, the 4-byte CRC. If
    // fewer bytes are available, the frame is left for later.
    const qsizetype total = HeaderSize + qsizetype(length) + (checked ? ChecksumSize : 0);
    if (avail < total)
        return std::nullopt;
    if (checked) {
        // The CRC is read from the last 4 bytes and compared with one computed over everything
        // before it.
        const quint32 sum = qFromLittleEndian<quint32>(h + total - ChecksumSize);
        if (crc32(QByteArray::fromRawData(h, total - ChecksumSize)) != sum) {
            m_error = QStringLiteral("frame checksum mismatch");
            return std::nullopt;
        }
    }
    FrameView f;
    f.kind = Kind(kind);
    f.seq = qFromLittleEndian<quint32>(h + 5);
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

// Lists each method's argument types in order. The same list applies to a call and to its reply.
// An unknown method gives an empty list and known = false, which readArgs rejects.
QList<Value::Type> signature(quint16 method, bool* known)
{
    using T = Value::Type;
    const T I = Value::Int, B = Value::Byte;
    QList<T> s;
    bool k = true;
    switch (Method(method)) {
    case Method::SetPortNumber:
    case Method::Autoconfig:
    case Method::GetCommandState:
    case Method::DelCommand:
        s = {I};
        break;
    case Method::CloseComPort:
    case Method::SetTime:
        break;
    case Method::GetDriverList:
        s = {I, Value::Bytes, I};
        break;
    case Method::SendDriverParam:
        s = {I, B, B, B, B, B, B, I};
        break;
    case Method::SetMode:
        s = {I, B, I};
        break;
    case Method::RiaseAlarm:
    case Method::DropAlarm:
    case Method::ClearCardList:
    case Method::GetRegJornal:
        s = {I, I};
        break;
    case Method::SendCardList:
    case Method::SendZoneList:
    case Method::SendHoley:
        s = {I, Value::Bytes, I, I};
        break;
    case Method::ChangeCardMode:
        s = {I, B, I, B, I};
        break;
    case Method::GetDriveState:
        s = {I, B, B};
        break;
    case Method::GetEventList:
        s = {I, Value::Ints, I};
        break;
    case Method::AllowCard:
        s = {I, I, I, I, I};
        break;
    default:
        k = false;
    }
    if (known)
        *known = k;
    return s;
}

namespace {
// Both lengths and every type must agree.
bool matches(const QList<Value>& args, const QList<Value::Type>& sig)
{
    if (args.size() != sig.size())
        return false;
    for (int i = 0; i < sig.size(); ++i)
        if (args[i].type != sig[i])
            return false;
    return true;
}

// The argument count on the wire must equal the signature's length. Values are read in signature
// order into args, reusing any storage args already holds.
bool readArgs(Reader& r, quint16 method, QList<Value>& args)
{
    bool known = false;
    const QList<Value::Type> sig = signature(method, &known);
    const quint16 argc = r.u16();
    if (!known || !r.ok() || argc != sig.size())
        return false;
    args.resize(sig.size());
    for (int i = 0; i < sig.size() && r.ok(); ++i)
        r.valueInto(args[i], sig[i]);
    return r.ok();
}
} // namespace

// A result of zero or more means the method's reply carries a state word after its arguments. The
// number is an argument position within the signature; for example, 2 for SetMode's third argument
// in {I, B, I}. −1 means there is no state word.
int commandArgument(quint16 method)
{
    switch (Method(method)) {
    case Method::Autoconfig:
    case Method::GetRegJornal:
        return 0;
    case Method::RiaseAlarm:
    case Method::DropAlarm:
    case Method::ClearCardList:
        return 1;
    case Method::SetMode:
        return 2;
    case Method::SendCardList:
        return 3;
    case Method::ChangeCardMode:
        return 4;
    case Method::SendDriverParam:
        return 7;
    default:
        return -1;
    }
}

QByteArray encodeCall(const Call& call)
{
    QByteArray out;
    appendCall(out, call.method, call.args, call.thenDelete);
    return out;
}

bool fetchesList(quint16 method)
{
    return method == quint16(Method::GetDriverList) || method == quint16(Method::GetEventList);
}

// Only the list fetches and GetRegJornal may carry ThenDeleteFlag in a call.
bool mayCarryDelete(quint16 method)
{
    return fetchesList(method) || method == quint16(Method::GetRegJornal);
}

// Clears args first, so no storage from a previous call is reused; decodeCallInto keeps that
// storage.
bool decodeCall(const QByteArray& payload, Call& call)
{
    call.args.clear();
    return decodeCallInto(payload.constData(), payload.size(), call);
}

bool decodeCallInto(const char* data, qsizetype size, Call& call)
{
    // Wraps the bytes without copying them, so data must stay valid for the whole call.
    const QByteArray payload = QByteArray::fromRawData(data, size);
    Reader r(payload);
    const quint16 word = r.u16();
    call.method = word & ~ThenDeleteFlag;
    call.thenDelete = (word & ThenDeleteFlag) != 0;
    if (call.thenDelete && !mayCarryDelete(call.method))
        return false;
    // Leftover bytes after the last argument make the call invalid.
    return r.ok() && readArgs(r, call.method, call.args) && r.atEnd();
}

// Also reserves SealSize bytes, so the tag appended by sealFrameInPlace fits.
void appendCall(QByteArray& out, quint16 method, const QList<Value>& args, bool thenDelete)
{
    out.reserve(out.size() + encodedSize(args) + SealSize);
    Writer w(out);
    w.u16(thenDelete ? quint16(method | ThenDeleteFlag) : method);
    w.u16(quint16(args.size()));
    for (const Value& v : args)
        w.value(v);
}

void appendReply(QByteArray& out, quint16 method, qint32 result, const QList<Value>& args,
                 qint32 state)
{
    out.reserve(out.size() + encodedSize(args) + SealSize);
    Writer w(out);
    w.u16(method);
    w.u32(quint32(result));
    w.u16(quint16(args.size()));
    for (const Value& v : args)
        w.value(v);
    // The flag is stripped before the lookup, so a flagged GetRegJornal reply still gets its state
    // word.
    if (commandArgument(method & ~ThenDeleteFlag) >= 0)
        w.u32(quint32(state));
}

// Writes a GetRegJornal reply with the flag set, then a byte that is 1 when an event list follows.
// The list itself has its own result and arguments in GetEventList's signature.
void appendJournalReply(QByteArray& out, qint32 result, const QList<Value>& args, qint32 state,
                        const QList<Value>* list, qint32 listResult)
{
    const quint16 method = quint16(Method::GetRegJornal);
    appendReply(out, method | ThenDeleteFlag, result, args, state);
    Writer w(out);
    w.u8(list ? 1 : 0);
    if (!list)
        return;
    out.reserve(out.size() + encodedSize(*list) + SealSize);
    w.u32(quint32(listResult));
    w.u16(quint16(list->size()));
    for (const Value& v : *list)
        w.value(v);
}

QByteArray encodeReply(const Reply& reply)
{
    QByteArray out;
    // The journal layout is used only for a flagged GetRegJornal reply. A flag on any other method
    // is dropped here, because appendReply writes the word unflagged.
    if (reply.thenDelete && reply.method == quint16(Method::GetRegJornal))
        appendJournalReply(out, reply.result, reply.args, reply.state,
                           reply.listed ? &reply.list : nullptr, reply.listResult);
    else
        appendReply(out, reply.method, reply.result, reply.args, reply.state);
    return out;
}

bool decodeReply(const QByteArray& payload, Reply& reply)
{
    reply.args.clear();
    return decodeReplyInto(payload.constData(), payload.size(), reply);
}

bool decodeReplyInto(const char* data, qsizetype size, Reply& reply)
{
    const QByteArray payload = QByteArray::fromRawData(data, size);
    Reader r(payload);
    const quint16 word = r.u16();
    reply.method = word & ~ThenDeleteFlag;
    reply.thenDelete = (word & ThenDeleteFlag) != 0;
    reply.listed = false;
    reply.result = qint32(r.u32());
    // Only GetRegJornal may carry the flag in a reply.
    if (reply.thenDelete && reply.method != quint16(Method::GetRegJornal))
        return false;
    if (!r.ok() || !readArgs(r, reply.method, reply.args) ||
        !matches(reply.args, signature(reply.method)))
        return false;
    // −1 stands for "no state word" when the method has none.
    reply.state = commandArgument(reply.method) >= 0 ? qint32(r.u32()) : -1;
    if (reply.thenDelete) {
        // Any value other than 0 or 1 makes the reply invalid.
        const quint8 listed = r.u8();
        if (!r.ok() || listed > 1)
            return false;
        reply.listed = listed == 1;
        if (reply.listed) {
            const quint16 fetch = quint16(Method::GetEventList);
            reply.listResult = qint32(r.u32());
            if (!r.ok() || !readArgs(r, fetch, reply.list) ||
                !matches(reply.list, signature(fetch)))
                return false;
        }
    }
    return r.ok() && r.atEnd();
}

QByteArray encodeHello(const Hello& h)
{
    Writer w;
    w.u16(h.version);
    // Pads the nonce with zeros, or cuts it, to exactly NonceSize bytes.
    w.raw(h.nonce.leftJustified(NonceSize, '\0', true));
    return w.take();
}

bool decodeHello(const QByteArray& payload, Hello& h)
{
    Reader r(payload);
    h.version = r.u16();
    h.nonce = r.raw(NonceSize);
    // The message is exactly the version and one full nonce.
    return r.ok() && r.atEnd();
}

QByteArray encodeHelloReply(const HelloReply& h)
{
    Writer w;
    w.u16(h.version);
    w.raw(h.nonce.leftJustified(NonceSize, '\0', true));
    return w.take();
}

bool decodeHelloReply(const QByteArray& payload, HelloReply& h)
{
    Reader r(payload);
    h.version = r.u16();
    // Only the version is sure to be readable across versions.
    if (!r.ok())
        return false;
    // A different version returns success with only the version filled in, so the caller can
    // report the mismatch. The nonce is left as it was.
    if (h.version != ProtocolVersion)
        return true;
    h.nonce = r.raw(NonceSize);
    return r.ok() && r.atEnd();
}

// Hashes the shared key down to 32 bytes. That hash then keys a second hash over a label, the
// version and both nonces, giving a master key per connection. From the master key, the KDF draws
// four subkeys with ids 1 to 4 under the context "acsdlink". Both intermediate keys are wiped
// before returning.
LinkKeys deriveLinkKeys(const QByteArray& key, const QByteArray& clientNonce,
                        const QByteArray& serverNonce)
{
    needSodium();
    // A key of any length is first brought to 32 bytes, then keyed over both nonces: every
    // connection gets its own master key.
    uchar k0[32], master[crypto_kdf_KEYBYTES];
    crypto_generichash(k0, sizeof k0, u(key), quint64(key.size()), nullptr, 0);
    Writer w;
    w.raw(QByteArrayLiteral("acsdriverd link"));
    w.u16(ProtocolVersion);
    w.raw(clientNonce);
    w.raw(serverNonce);
    const QByteArray msg = w.take();
    crypto_generichash(master, sizeof master, u(msg), quint64(msg.size()), k0, sizeof k0);
    auto sub = [&](quint64 id, size_t size) {
        QByteArray out(qsizetype(size), '\0');
        crypto_kdf_derive_from_key(reinterpret_cast<uchar*>(out.data()), size, id, "acsdlink",
                                   master);
        return out;
    };
    LinkKeys keys;
    keys.clientProof = sub(1, crypto_auth_KEYBYTES);
    keys.serviceProof = sub(2, crypto_auth_KEYBYTES);
    // Each direction has its own sealing key, so the two sides can use the same sequence numbers
    // without reusing a nonce under one key.
    keys.toService = sub(3, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    keys.toClient = sub(4, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    sodium_memzero(k0, sizeof k0);
    sodium_memzero(master, sizeof master);
    return keys;
}

QByteArray clientProof(const LinkKeys& keys, const QByteArray& clientNonce,
                       const QByteArray& serverNonce)
{
    return proof("acsdriverd-client", keys.clientProof, clientNonce, serverNonce);
}

QByteArray serviceProof(const LinkKeys& keys, const QByteArray& clientNonce,
                        const QByteArray& serverNonce)
{
    return proof("acsdriverd-server", keys.serviceProof, clientNonce, serverNonce);
}

// Compares in constant time. Empty proofs never match, so a missing proof cannot pass as an empty
// one.
bool sameProof(const QByteArray& a, const QByteArray& b)
{
    needSodium();
    return a.size() == b.size() && a.size() > 0 &&
           sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray randomNonce()
{
    needSodium();
    QByteArray n(NonceSize, '\0');
    randombytes_buf(n.data(), size_t(n.size()));
    return n;
}

// Output: a header whose length includes the tag, then the ciphertext and the tag. The header is
// the associated data, so it cannot be altered unnoticed.
QByteArray sealFrame(const QByteArray& frameKey, const Frame& plain)
{
    needSodium();
    const qsizetype length = plain.payload.size() + SealSize;
    const QByteArray ad = header(plain.kind, plain.seq, length);
    QByteArray out = ad;
    out.resize(HeaderSize + length);
    unsigned long long sealed = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<uchar*>(out.data()) + HeaderSize, &sealed, u(plain.payload),
        quint64(plain.payload.size()), u(ad), quint64(ad.size()), nullptr, u(sealNonce(plain.seq)),
        u(frameKey));
    return out;
}

// frame.payload still holds the tag. The header is rebuilt from the received kind, sequence and
// length, so it must match what the sender sealed.
bool openFrame(const QByteArray& frameKey, Frame& frame)
{
    needSodium();
    // A payload shorter than the tag cannot be opened.
    if (frame.payload.size() < SealSize)
        return false;
    const QByteArray ad = header(frame.kind, frame.seq, frame.payload.size());
    QByteArray plain(frame.payload.size() - SealSize, '\0');
    unsigned long long opened = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<uchar*>(plain.data()), &opened, nullptr, u(frame.payload),
            quint64(frame.payload.size()), u(ad), quint64(ad.size()), u(sealNonce(frame.seq)),
            u(frameKey)) != 0)
        return false;
    frame.payload = plain;
    return true;
}

namespace {
void writeHeader(char* out, Kind kind, quint32 seq, qsizetype length)
{
    std::memcpy(out, Magic, 4);
    out[4] = char(kind);
    qToLittleEndian(seq, out + 5);
    qToLittleEndian(quint32(length), out + 9);
}

void appendChecksum(QByteArray& frame)
{
    char b[ChecksumSize];
    qToLittleEndian(crc32(frame), b);
    frame.append(b, ChecksumSize);
}
} // namespace

// frame must already start with HeaderSize bytes kept for the header, followed by the payload. The
// header is filled in, then the CRC over both is appended.
void finishFrameInPlace(QByteArray& frame, Kind kind, quint32 seq)
{
    writeHeader(frame.data(), kind, seq, frame.size() - HeaderSize);
    appendChecksum(frame);
}

// Has the same precondition as finishFrameInPlace. The header is written first with the sealed
// length, because it is the associated data. The payload is then encrypted where it lies, and the
// tag is appended.
void sealFrameInPlace(QByteArray& frame, const QByteArray& frameKey, Kind kind, quint32 seq)
{
    needSodium();
    const qsizetype plain = frame.size() - HeaderSize;
    frame.reserve(frame.size() + SealSize);
    writeHeader(frame.data(), kind, seq, plain + SealSize);
    uchar nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    qToLittleEndian(seq, nonce);
    uchar tag[SealSize];
    uchar* p = reinterpret_cast<uchar*>(frame.data());
    crypto_aead_xchacha20poly1305_ietf_encrypt_detached(p + HeaderSize, tag, nullptr,
                                                        p + HeaderSize, quint64(plain), p,
                                                        HeaderSize, nullptr, nonce, u(frameKey));
    frame.append(reinterpret_cast<const char*>(tag), SealSize);
}

// Decrypts within FrameReader's buffer. The last SealSize bytes are the tag. On success, size
// shrinks to the plaintext length.
bool openFrameInPlace(const QByteArray& frameKey, FrameView& frame)
{
    needSodium();
    if (frame.size < SealSize)
        return false;
    char ad[HeaderSize];
    writeHeader(ad, frame.kind, frame.seq, frame.size);
    uchar nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    qToLittleEndian(frame.seq, nonce);
    const qsizetype plain = frame.size - SealSize;
    uchar* p = reinterpret_cast<uchar*>(frame.payload);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt_detached(
            p, nullptr, p, quint64(plain), p + plain, reinterpret_cast<const uchar*>(ad),
            HeaderSize, nonce, u(frameKey)) != 0)
        return false;
    frame.size = plain;
    return true;
}

// Writes a 16-bit count, then each string with its length prefix.
QByteArray encodeStrings(const QStringList& list)
{
    Writer w;
    w.u16(quint16(list.size()));
    for (const QString& s : list)
        w.string(s);
    return w.take();
}

bool decodeStrings(const QByteArray& payload, QStringList& list)
{
    Reader r(payload);
    const quint16 n = r.u16();
    list.clear();
    // Stops at the first failed read. Leftover bytes also fail the decode.
    for (int i = 0; r.ok() && i < n; ++i)
        list.append(r.string());
    return r.ok() && r.atEnd();
}

// Writes the result word, then the text as a length-prefixed UTF-8 string.
QByteArray encodeControlReply(qint32 result, const QString& text)
{
    Writer w;
    w.u32(quint32(result));
    w.string(text);
    return w.take();
}

bool decodeControlReply(const QByteArray& payload, qint32& result, QString& text)
{
    Reader r(payload);
    result = qint32(r.u32());
    text = r.string();
    return r.ok() && r.atEnd();
}

} // namespace DriverWire
