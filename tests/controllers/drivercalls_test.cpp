/*
 * Checks that each IDriver method survives the wire: arguments packed by the method's Signature,
 * encoded as a call, decoded, run by the service, then returned in a reply that is decoded and
 * unpacked into the caller's variables. Scrambler changes every argument by its position and
 * answers with a digest of what it got. A Loopback in front of one Scrambler must therefore give
 * the same result and the same arguments afterwards as a direct call on another. expectRoundTrip
 * checks this for both the service's dispatchInPlace and the typed invokeDriver path. A second
 * test checks the signature table and that invokeDriver refuses unknown methods and wrongly typed
 * arguments.
 */
#include <gtest/gtest.h>
#include <tuple>

#include "simulator/driverdispatch.h"
#include "controllers/driverwire.h"

using namespace DriverWire;

namespace {

// Changes every argument it gets, each in its own way, and answers with a digest of what it
// got: a call whose arguments are packed, ordered or written back wrongly shows.
class Scrambler : public IDriver
{
public:
    int d77_SetPortNumber(int& port) override { return scramble(port); }
    int d77_CloseComPort() override { return scramble(); }
    int d77_Autoconfig(int& cmd) override { return scramble(cmd); }
    int d77_GetCommandState(int& cmd) override { return scramble(cmd); }
    int d77_DelCommand(int& cmd) override { return scramble(cmd); }
    int d77_GetDriverList(int& cmd, QByteArray& list, int& count) override
    {
        return scramble(cmd, list, count);
    }
    int d77_sendDriverParam(int& device, quint8& a, quint8& b, quint8& c, quint8& d, quint8& e,
                            quint8& f, int& cmd) override
    {
        return scramble(device, a, b, c, d, e, f, cmd);
    }
    int d77_SetMode(int& device, quint8& mode, int& cmd) override
    {
        return scramble(device, mode, cmd);
    }
    int d77_RiaseAlarm(int& device, int& cmd) override { return scramble(device, cmd); }
    int d77_DropAlarm(int& device, int& cmd) override { return scramble(device, cmd); }
    // count is a value here: scramble changes only the local copy, but it still enters the digest.
    int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) override
    {
        return scramble(device, cards, count, cmd);
    }
    int d77_ClearCardList(int& device, int& cmd) override { return scramble(device, cmd); }
    int d77_ChangeCardMode(int& device, quint8& family, int& number, quint8& access,
                           int& cmd) override
    {
        return scramble(device, family, number, access, cmd);
    }
    int d77_GetDriveState(int& device, quint8& state, quint8& mode) override
    {
        return scramble(device, state, mode);
    }
    int d77_GetRegJornal(int& cmd, int& device) override { return scramble(cmd, device); }
    int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) override
    {
        return scramble(cmd, events, count);
    }
    int d77_SetTime() override { return scramble(); }
    int d77_AllowCard(int& device, int& number, int& family, int& direction, int& spare) override
    {
        return scramble(device, number, family, direction, spare);
    }
    int d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare) override
    {
        return scramble(device, intervals, size, spare);
    }
    int d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare) override
    {
        return scramble(device, bitmap, size, spare);
    }

private:
    // The comma fold calls change in argument order, so k is each argument's 1-based position. The
    // digest starts at 17 and the result keeps its low 15 bits, so it is never negative. Example:
    // SetPortNumber(3) returns 17*31+3 = 530 and leaves port at 3*3+100 = 109.
    template <typename... A> int scramble(A&... a)
    {
        quint32 digest = 17;
        int k = 0;
        (change(a, ++k, digest), ...);
        return int(digest & 0x7FFF);
    }
    // Ints become three times themselves plus 100 per position.
    static void change(int& v, int k, quint32& digest)
    {
        digest = digest * 31 + quint32(v);
        v = v * 3 + 100 * k;
    }
    static void change(quint8& v, int k, quint32& digest)
    {
        digest = digest * 31 + quint32(v);
        // Bytes are XORed with 0x11 times the position: 0xA5 in second place becomes 0xA5^0x22 =
        // 0x87.
        v = quint8(v ^ (0x11 * k));
    }
    static void change(QByteArray& v, int k, quint32& digest)
    {
        for (qsizetype i = 0; i < v.size(); ++i) {
            digest = digest * 31 + quint8(v[i]);
            // Each byte gets the position plus its index, so a shifted or reordered array changes
            // both digest and result.
            v[i] = char(v[i] + k + i);
        }
    }
    static void change(QVector<qint32>& v, int k, quint32& digest)
    {
        for (qsizetype i = 0; i < v.size(); ++i) {
            digest = digest * 31 + quint32(v[i]);
            // i % 11 varies the change along the array.
            v[i] = v[i] * 7 + k + int(i % 11);
        }
    }
};

// The console's typed call over an in-memory wire: each call packed by its signature, encoded,
// decoded and run by the service's dispatch, its reply encoded, decoded and written back.
class Loopback : public IDriver
{
public:
    // typedService chooses invokeDriver instead of DriverDispatch::dispatchInPlace for running the
    // decoded call.
    explicit Loopback(IDriver& service, bool typedService)
        : m_service(service), m_typedService(typedService)
    {
    }

    int d77_SetPortNumber(int& port) override { return invoke<Method::SetPortNumber>(port); }
    int d77_CloseComPort() override { return invoke<Method::CloseComPort>(); }
    int d77_Autoconfig(int& cmd) override { return invoke<Method::Autoconfig>(cmd); }
    int d77_GetCommandState(int& cmd) override { return invoke<Method::GetCommandState>(cmd); }
    int d77_DelCommand(int& cmd) override { return invoke<Method::DelCommand>(cmd); }
    int d77_GetDriverList(int& cmd, QByteArray& list, int& count) override
    {
        return invoke<Method::GetDriverList>(cmd, list, count);
    }
    int d77_sendDriverParam(int& device, quint8& a, quint8& b, quint8& c, quint8& d, quint8& e,
                            quint8& f, int& cmd) override
    {
        return invoke<Method::SendDriverParam>(device, a, b, c, d, e, f, cmd);
    }
    int d77_SetMode(int& device, quint8& mode, int& cmd) override
    {
        return invoke<Method::SetMode>(device, mode, cmd);
    }
    int d77_RiaseAlarm(int& device, int& cmd) override
    {
        return invoke<Method::RiaseAlarm>(device, cmd);
    }
    int d77_DropAlarm(int& device, int& cmd) override
    {
        return invoke<Method::DropAlarm>(device, cmd);
    }
    int d77_SendCardList(int& device, QByteArray& cards, int count, int& cmd) override
    {
        return invoke<Method::SendCardList>(device, cards, count, cmd);
    }
    int d77_ClearCardList(int& device, int& cmd) override
    {
        return invoke<Method::ClearCardList>(device, cmd);
    }
    int d77_ChangeCardMode(int& device, quint8& family, int& number, quint8& access,
                           int& cmd) override
    {
        return invoke<Method::ChangeCardMode>(device, family, number, access, cmd);
    }
    int d77_GetDriveState(int& device, quint8& state, quint8& mode) override
    {
        return invoke<Method::GetDriveState>(device, state, mode);
    }
    int d77_GetRegJornal(int& cmd, int& device) override
    {
        return invoke<Method::GetRegJornal>(cmd, device);
    }
    int d77_GetEventList(int& cmd, QVector<qint32>& events, int& count) override
    {
        return invoke<Method::GetEventList>(cmd, events, count);
    }
    int d77_SetTime() override { return invoke<Method::SetTime>(); }
    int d77_AllowCard(int& device, int& number, int& family, int& direction, int& spare) override
    {
        return invoke<Method::AllowCard>(device, number, family, direction, spare);
    }
    int d77_SendZoneList(int& device, QByteArray& intervals, int size, int& spare) override
    {
        return invoke<Method::SendZoneList>(device, intervals, size, spare);
    }
    int d77_SendHoley(int& device, QByteArray& bitmap, int size, int& spare) override
    {
        return invoke<Method::SendHoley>(device, bitmap, size, spare);
    }

private:
    template <Method M, typename... A> int invoke(A&... a)
    {
        // Values are taken from the caller's references in signature order.
        QList<Value> args = Signature<M>::pack(a...);
        QByteArray payload;
        appendCall(payload, quint16(M), args);
        Call call;
        // The payload must decode back into a call; the method number identifies the failing one.
        EXPECT_TRUE(decodeCall(payload, call)) << int(M);
        // -1 stays only if the typed call fails, which its expectation reports.
        qint32 result = -1;
        if (m_typedService)
            EXPECT_TRUE(invokeDriver(m_service, call.method, call.args, result));
        else
            result = DriverDispatch::dispatchInPlace(m_service, call.method, call.args);
        payload.clear();
        // The reply carries call.args as the service left them, so changed arguments travel back.
        appendReply(payload, call.method, result, call.args);
        Reply reply;
        EXPECT_TRUE(decodeReply(payload, reply)) << int(M);
        EXPECT_EQ(reply.method, quint16(M));
        // Writes the returned values back into the caller's variables.
        Signature<M>::unpack(reply.args, a...);
        return reply.result;
    }

    IDriver& m_service;
    bool m_typedService;
};

// Runs the method on the scrambler directly and over the loopback (with the service's
// dispatch and with the typed one) from the same arguments: the results and every argument
// after the call must agree.
template <Method M, typename... A> void expectRoundTrip(A... init)
{
    // Both dispatch paths run, each with fresh scramblers.
    for (const bool typedService : {false, true}) {
        Scrambler direct, remote;
        Loopback loop(remote, typedService);
        // want and got start from the same values; the direct call changes want and the loopback
        // call changes got.
        std::tuple<A...> want(init...), got(init...);
        // CallOf<M>::fn is the member pointer for the method, called with the tuple's elements as
        // references.
        const int expected =
            std::apply([&](auto&... x) { return (direct.*CallOf<M>::fn)(x...); }, want);
        const int result = std::apply([&](auto&... x) { return (loop.*CallOf<M>::fn)(x...); }, got);
        EXPECT_EQ(result, expected) << "method " << int(M) << " typed " << typedService;
        // Every argument must match after the call, which shows arguments lost, swapped or not
        // written back.
        EXPECT_TRUE(got == want) << "method " << int(M) << " typed " << typedService;
        // The signature must list one value per argument passed.
        EXPECT_EQ(Signature<M>::size, int(sizeof...(A)));
    }
}

} // namespace

TEST(DriverCalls, EveryCallRoundTripsThroughTheTypedCall)
{
    // Sixteen bytes with edge values 00, 7F, 80 and FF, padded with zeros.
    const QByteArray bytes = QByteArray("\x05\x00\x7F\x80\xFF", 5) + QByteArray(11, '\0');
    // Three journal rows plus one value; the last five stay zero.
    QVector<qint32> events(3 * JournalRow + 1);
    for (qsizetype i = 0; i < events.size() - 5; ++i)
        events[i] = int(i * 1000 - 7);
    // A byte with its high bit set.
    const quint8 b = 0xA5;

    expectRoundTrip<Method::SetPortNumber>(3);
    expectRoundTrip<Method::CloseComPort>();
    expectRoundTrip<Method::Autoconfig>(-4);
    expectRoundTrip<Method::GetCommandState>(9);
    expectRoundTrip<Method::DelCommand>(10);
    expectRoundTrip<Method::GetDriverList>(11, bytes, 2);
    expectRoundTrip<Method::SendDriverParam>(1, b, quint8(2), quint8(3), quint8(0xFF), quint8(0),
                                             quint8(7), 12);
    expectRoundTrip<Method::SetMode>(2, b, 13);
    expectRoundTrip<Method::RiaseAlarm>(65535, 14);
    expectRoundTrip<Method::DropAlarm>(3, 15);
    expectRoundTrip<Method::ClearCardList>(4, 16);
    // 0x12345 needs more than 16 bits.
    expectRoundTrip<Method::ChangeCardMode>(5, b, 0x12345, quint8(9), 17);
    expectRoundTrip<Method::GetDriveState>(6, quint8(1), quint8(4));
    expectRoundTrip<Method::GetRegJornal>(18, 7);
    expectRoundTrip<Method::GetEventList>(19, events, 3);
    expectRoundTrip<Method::SetTime>();
    expectRoundTrip<Method::AllowCard>(8, 77, 1, 2, 0);
    expectRoundTrip<Method::SendZoneList>(9, bytes, int(bytes.size()), 0);
    expectRoundTrip<Method::SendHoley>(10, bytes, 48, 0);
}

TEST(DriverCalls, SignatureTableMatchesTheWire)
{
    // The types the decoder checks are those of the driver's members, and unknown numbers
    // are refused.
    bool known = true;
    // known starts true so the call must clear it; 0 and MethodCount+1 both lie outside the table.
    EXPECT_TRUE(signature(0, &known).isEmpty());
    EXPECT_FALSE(known);
    EXPECT_TRUE(signature(MethodCount + 1, &known).isEmpty());
    EXPECT_FALSE(known);
    // SendDriverParam: a device int, six bytes, then a command int.
    EXPECT_EQ(signature(quint16(Method::SendDriverParam), &known),
              (QList<Value::Type>{Value::Int, Value::Byte, Value::Byte, Value::Byte, Value::Byte,
                                  Value::Byte, Value::Byte, Value::Int}));
    EXPECT_TRUE(known);
    EXPECT_EQ(signature(quint16(Method::GetEventList)),
              (QList<Value::Type>{Value::Int, Value::Ints, Value::Int}));
    // Three ints for SetMode, whose second value must be a Byte, so the typed call refuses them.
    QList<Value> wrong{Value::ofInt(1), Value::ofInt(2), Value::ofInt(3)};
    qint32 result = 0;
    Scrambler s;
    EXPECT_FALSE(invokeDriver(s, quint16(Method::SetMode), wrong, result));
    // Method number 99 is refused as well.
    EXPECT_FALSE(invokeDriver(s, 99, wrong, result));
}
