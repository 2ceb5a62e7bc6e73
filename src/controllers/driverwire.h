#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// The driver link's wire format: framed messages over one TCP connection. Pure code, so that
// every rule can be tested from bytes. The layout is described in docs/driver-protocol.md.
namespace DriverWire {

constexpr quint16 ProtocolVersion = 4;
constexpr quint16 DefaultPort = 47770;
constexpr int HeaderSize = 13;  // magic 4, kind 1, seq 4, length 4
constexpr int ChecksumSize = 4; // trails the greeting's frames only
constexpr int MaxPayload = 1 << 20;
constexpr int MaxArray = 1 << 18;
constexpr int MaxRow = 32; // values in a row of an integer array (see Value::row)
constexpr int NonceSize = 32;
constexpr int ProofSize = 32; // HMAC-SHA512-256
constexpr int SealSize = 16;  // the AEAD tag every sealed payload carries

enum class Kind : quint8 {
    Hello = 1,
    HelloReply = 2,
    Auth = 3,
    AuthOk = 4,
    Call = 5,
    Reply = 6,
    Control = 7,
    ControlReply = 8,
    Error = 9,
};

struct Frame
{
    Kind kind = Kind::Error;
    quint32 seq = 0;
    QByteArray payload;
};

// How frames end: the greeting's frames carry a CRC-32 (they have no tag; every version reads
// them alike, so a peer of another version still learns ours). Sealed frames end with their
// tag alone: it already catches any change.
enum class Layout : quint8 { Checked, Sealed };

quint32 crc32(const QByteArray& data);
// The frame as it travels; a Sealed frame's payload must already be sealed.
QByteArray encodeFrame(const Frame& frame, Layout layout = Layout::Checked);

// A frame still inside its reader's buffer: valid until the reader is fed or asked again.
// Opening it in place turns the payload into the plain text.
struct FrameView
{
    Kind kind = Kind::Error;
    quint32 seq = 0;
    char* payload = nullptr;
    qsizetype size = 0;
};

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

// Argument values of a driver call. Arrays travel without their trailing zeros: the full
// length is sent, and the receiver pads.
struct Value
{
    enum Type : quint8 { Int = 1, Byte = 2, Bytes = 3, Ints = 4 };
    Type type = Int;
    qint32 i = 0; // Int and Byte
    QByteArray bytes;
    QVector<qint32> ints;
    // Ints made of rows of this many fields (a journal's events): each field travels in as few
    // bytes as its values need. It travels with the array, so a reply keeps the call's.
    quint8 row = 1;

    static Value ofInt(qint32 v) { return {Int, v, {}, {}}; }
    static Value ofByte(quint8 v) { return {Byte, v, {}, {}}; }
    static Value ofBytes(const QByteArray& v) { return {Bytes, 0, v, {}}; }
    static Value ofInts(const QVector<qint32>& v, quint8 row = 1) { return {Ints, 0, {}, v, row}; }
};

// Driver methods by number, in the order of the driver's table.
enum class Method : quint16 {
    SetPortNumber = 1,
    CloseComPort,
    Autoconfig,
    GetCommandState,
    DelCommand,
    GetDriverList,
    SendDriverParam,
    SetMode,
    RiaseAlarm,
    DropAlarm,
    SendCardList,
    ClearCardList,
    ChangeCardMode,
    GetDriveState,
    GetRegJornal,
    GetEventList,
    SetTime,
    AllowCard,
    SendZoneList,
    SendHoley,
};
// The argument types a method takes, or empty for an unknown method number.
QList<Value::Type> signature(quint16 method, bool* known = nullptr);

struct Call
{
    quint16 method = 0;
    QList<Value> args;
    // A list fetch (d77_GetDriverList of a command, d77_GetEventList) after which the service
    // deletes the command at once: the delete rides with the fetch. Sent as the method
    // number's top bit.
    bool thenDelete = false;
};
constexpr quint16 ThenDeleteFlag = 0x8000;
// Whether a method fetches the list of the command in argument 0 (it may carry ThenDeleteFlag).
bool fetchesList(quint16 method);
// Whether a method may carry ThenDeleteFlag: the list fetches, and the journal's issue, where
// it asks for the list at once (see Reply::listed).
bool mayCarryDelete(quint16 method);
// The events array a journal issue's list travels in: a full journal and one more value, 11 a
// row.
constexpr int JournalRow = 11;
constexpr int JournalArraySize = 4000 * JournalRow + 1;
struct Reply
{
    quint16 method = 0;
    qint32 result = 0;
    QList<Value> args; // every argument after the call, by-value ones included
    // Methods that issue a command: its state right after the issue (as d77_GetCommandState
    // gives it; negative while it runs, and when nothing was issued). Other methods: unused.
    qint32 state = -1;
    // The answer to a journal issue marked thenDelete (the method word repeats the flag).
    bool thenDelete = false;
    // ... whose command finished at once: the service fetched its list at once and deleted the
    // command after it, as a fetch marked thenDelete does. The fetch's result and arguments
    // (cmd, events, count).
    bool listed = false;
    qint32 listResult = 0;
    QList<Value> list;
};
// The position of the command handle among an issuing method's arguments; -1 for methods
// that issue no command.
int commandArgument(quint16 method);

QByteArray encodeCall(const Call& call);
// Appends the payload to out (reusing its storage), for sealFrameInPlace.
void appendCall(QByteArray& out, quint16 method, const QList<Value>& args, bool thenDelete = false);
void appendReply(QByteArray& out, quint16 method, qint32 result, const QList<Value>& args,
                 qint32 state = -1);
// The answer to a journal issue marked thenDelete: as above, then whether the list follows,
// and (list not null) the fetch's result and arguments.
void appendJournalReply(QByteArray& out, qint32 result, const QList<Value>& args, qint32 state,
                        const QList<Value>* list, qint32 listResult);
// Decode into the caller's values: an array of the right size that nobody else shares is
// overwritten, not reallocated. false as decodeCall / decodeReply.
bool decodeCallInto(const char* data, qsizetype size, Call& call);
bool decodeReplyInto(const char* data, qsizetype size, Reply& reply);
// false when the payload does not hold the method's arguments exactly.
bool decodeCall(const QByteArray& payload, Call& call);
QByteArray encodeReply(const Reply& reply);
bool decodeReply(const QByteArray& payload, Reply& reply);

struct Hello
{
    quint16 version = ProtocolVersion;
    QByteArray nonce; // NonceSize bytes
};
struct HelloReply
{
    quint16 version = ProtocolVersion;
    QByteArray nonce; // NonceSize bytes
};
QByteArray encodeHello(const Hello& h);
bool decodeHello(const QByteArray& payload, Hello& h);
QByteArray encodeHelloReply(const HelloReply& h);
// true with only the version filled when the service speaks another version.
bool decodeHelloReply(const QByteArray& payload, HelloReply& h);

// Keys of one connection, derived from the shared key and both nonces: a proof key for each
// side and a frame key for each direction.
struct LinkKeys
{
    QByteArray clientProof, serviceProof, toService, toClient;
};
LinkKeys deriveLinkKeys(const QByteArray& key, const QByteArray& clientNonce,
                        const QByteArray& serverNonce);
// The proofs of the greeting (HMAC-SHA512-256 over the version and both nonces). The client
// proves first; the service answers with its proof only to a client that proved.
QByteArray clientProof(const LinkKeys& keys, const QByteArray& clientNonce,
                       const QByteArray& serverNonce);
QByteArray serviceProof(const LinkKeys& keys, const QByteArray& clientNonce,
                        const QByteArray& serverNonce);
bool sameProof(const QByteArray& a, const QByteArray& b); // constant time
QByteArray randomNonce();

// Frames after the greeting: the payload is sealed with XChaCha20-Poly1305 under the
// direction's key, the header (kind, sequence number, length) as associated data and the
// sequence number as the nonce, so that no frame can be altered, forged, replayed or moved.
// The result is the whole frame (Layout::Sealed).
QByteArray sealFrame(const QByteArray& frameKey, const Frame& plain);
// Opens a sealed frame in place; false when the tag does not match.
bool openFrame(const QByteArray& frameKey, Frame& frame);
// The same without copies. frame holds HeaderSize bytes of room followed by the payload; the
// header, the sealed payload and its tag are written over and after it.
void sealFrameInPlace(QByteArray& frame, const QByteArray& frameKey, Kind kind, quint32 seq);
// An unsealed frame built the same way, with its checksum (the greeting).
void finishFrameInPlace(QByteArray& frame, Kind kind, quint32 seq);
bool openFrameInPlace(const QByteArray& frameKey, FrameView& frame);

QByteArray encodeStrings(const QStringList& list);
bool decodeStrings(const QByteArray& payload, QStringList& list);
QByteArray encodeControlReply(qint32 result, const QString& text);
bool decodeControlReply(const QByteArray& payload, qint32& result, QString& text);

} // namespace DriverWire
