#include <QSet>
#include <QtEndian>
#include <gtest/gtest.h>

#include "controllers/drivercodec.h"
#include "controllers/driverwire.h"

using namespace DriverCodec;

TEST(DriverCodec, AccessByte)
{
    struct Case
    {
        int accs, zone, expected;
    } cases[] = {
        {1, 8, 5},  // free-passage zone: bit 2 over the access code
        {0, 2, 16}, // zone in bits 3-7
        {2, 0, 2},  {0, 9, 4}, {2, 7, 58}, {1, 15, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(accessByte(quint8(c.accs), quint8(c.zone)), c.expected)
            << c.accs << "/" << c.zone;
}

TEST(DriverCodec, CardBytes)
{
    const QByteArray b = encodeCards({{12, 0x12345, 0, 2}, {200, 7, 1, 8}});
    ASSERT_EQ(b.size(), 9); // 4 per card and a trailing zero
    EXPECT_EQ(b.left(4), QByteArray::fromHex("45230c10"));
    EXPECT_EQ(b.mid(4, 4), QByteArray::fromHex("0700c805"));
    EXPECT_EQ(b[8], 0);
}

TEST(DriverCodec, ZoneList)
{
    QList<TZoneInfo> zones{zoneInterval(1, 2, QTime(8, 30), QTime(17, 45)),
                           zoneInterval(1, 2, QTime(0, 0), QTime(23, 59)),
                           zoneInterval(0, 0, QTime(9, 5), QTime(12, 0))};
    QStringList log;
    const QByteArray b = encodeZones(zones, &log);
    ASSERT_EQ(b.size(), 672);
    auto entry = [&](int day, int zone, int i) { return b.mid(((day * 8 + zone) * 3 + i) * 4, 4); };
    EXPECT_EQ(entry(1, 2, 0), QByteArray::fromHex("08301745"));
    EXPECT_EQ(entry(1, 2, 1), QByteArray::fromHex("00000000")); // whole day
    EXPECT_EQ(entry(1, 2, 2), QByteArray::fromHex("ffffffff"));
    EXPECT_EQ(entry(0, 0, 0), QByteArray::fromHex("09051200"));
    EXPECT_EQ(entry(6, 7, 2), QByteArray::fromHex("ffffffff"));
    ASSERT_EQ(log.size(), 168);
    EXPECT_EQ(log[0], QStringLiteral("    0  0 009 005 018 000"));

    zones = {
        zoneInterval(3, 1, QTime(1, 0), QTime(2, 0)), zoneInterval(3, 1, QTime(3, 0), QTime(4, 0)),
        zoneInterval(3, 1, QTime(5, 0), QTime(6, 0)), zoneInterval(3, 1, QTime(7, 0), QTime(8, 0))};
    EXPECT_THROW(encodeZones(zones), ZoneCountError);
    EXPECT_EQ(toBcd(23), 0x23);
    EXPECT_EQ(toBcd(100), 0xFF);
}

TEST(DriverCodec, HolidayBitmap)
{
    const QSet<QString> days{QStringLiteral("2024.02.01"), QStringLiteral("2024.12.31"),
                             QStringLiteral("2024.01.09"), QStringLiteral("2023.01.01")};
    QStringList log;
    const QByteArray b = encodeHolidays(2024, days, &log);
    ASSERT_EQ(b.size(), 49);
    EXPECT_EQ(quint8(b[4]), 0x01);  // 1 February: bit 0 of byte 4
    EXPECT_EQ(quint8(b[47]), 0x40); // 31 December: bit 6 of byte 47
    EXPECT_EQ(quint8(b[1]), 0x01);  // 9 January
    EXPECT_EQ(quint8(b[0]), 0x00);  // another year's day is not ours
    int set = 0;
    for (char c : b)
        set += __builtin_popcount(quint8(c));
    EXPECT_EQ(set, 3);
    ASSERT_EQ(log.size(), 12);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("1 0 0 ")));
    EXPECT_EQ(log[1].count(QLatin1Char(' ')), 32);
}

TEST(DriverCodec, DriverListAndEvents)
{
    const QByteArray list = encodeDriverList({{0x0102, 2, 3, 4}, {7, 1, 0, 3}});
    int excess = -1;
    QList<TDriverRec> recs = decodeDriverList(list, 2, &excess);
    ASSERT_EQ(recs.size(), 2);
    EXPECT_EQ(recs[0].Number, 0x0102);
    EXPECT_EQ(recs[0].DevType, 2);
    EXPECT_EQ(recs[0].State, 3);
    EXPECT_EQ(recs[0].Mode, 4);
    EXPECT_EQ(excess, 0);
    // A count beyond the fixed array is cut, not read past its end.
    recs = decodeDriverList(list, 500, &excess);
    EXPECT_EQ(recs.size(), 128);
    EXPECT_EQ(excess, 372);
    EXPECT_TRUE(decodeDriverList(list, -3).isEmpty());

    QVector<qint32> ints{5,       4, 3, 29, 2,  2024, 7, 0, 65, 12, 345,
                         /* */ 0, 0, 0, 1,  13, 2024, 7, 1, 5,  0,  0};
    TEventRec e;
    ASSERT_TRUE(decodeEvent(ints, 0, e));
    EXPECT_EQ(e.EvDate, QDate(2024, 2, 29));
    EXPECT_EQ(e.EvTime, QTime(3, 4, 5));
    EXPECT_EQ(e.EvCode, 65);
    EXPECT_EQ(e.CardNo, 345);
    QString why;
    EXPECT_FALSE(decodeEvent(ints, 1, e, &why)); // month 13
    EXPECT_FALSE(e.EvDate.isValid());
    EXPECT_EQ(e.EvTime, QTime(0, 0, 0));
    EXPECT_EQ(e.EvCode, 5);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(decodeEvent(ints, 2, e)); // past the array
    // Four-digit years only: any other has no date that compares rightly with the rest.
    const struct
    {
        int year;
        bool valid;
    } years[] = {{1, true},
                 {9999, true},
                 {0, false},
                 {-5, false},
                 {10000, false},
                 {2147483647, false},
                 {-2147483647 - 1, false}};
    for (const auto& y : years) {
        QVector<qint32> one{0, 0, 12, 1, 1, y.year, 7, 0, 65, 12, 345};
        EXPECT_EQ(decodeEvent(one, 0, e), y.valid) << y.year;
        EXPECT_EQ(e.EvDate.isValid(), y.valid) << y.year;
    }
}

using namespace DriverWire;

TEST(DriverWire, FramesAndChecksum)
{
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    const QByteArray bytes = encodeFrame({Kind::Call, 7, QByteArray("abc")});
    EXPECT_EQ(bytes.left(4), QByteArray("ACSD"));
    EXPECT_EQ(bytes.size(), HeaderSize + 3 + 4);

    // Delivered in pieces, two frames back to back.
    FrameReader r;
    const QByteArray two = bytes + encodeFrame({Kind::Reply, 8, {}});
    for (char c : two)
        r.feed(QByteArray(1, c));
    auto f1 = r.next();
    ASSERT_TRUE(f1.has_value());
    EXPECT_EQ(f1->kind, Kind::Call);
    EXPECT_EQ(f1->seq, 7u);
    EXPECT_EQ(f1->payload, QByteArray("abc"));
    auto f2 = r.next();
    ASSERT_TRUE(f2.has_value());
    EXPECT_EQ(f2->kind, Kind::Reply);
    EXPECT_FALSE(r.next().has_value());
    EXPECT_FALSE(r.garbled());

    struct Bad
    {
        const char* what;
        QByteArray bytes;
    };
    QByteArray flipped = bytes;
    flipped[HeaderSize + 1] = 'X';
    QByteArray badKind = bytes;
    badKind[4] = char(99);
    QByteArray tooLong = bytes;
    tooLong[12] = char(0x7F);
    const Bad bad[] = {{"checksum", flipped},
                       {"kind", badKind},
                       {"length", tooLong},
                       {"magic", QByteArray("HTTP/1.1 200 OK\r\n\r\n")}};
    for (const Bad& b : bad) {
        FrameReader reader;
        reader.feed(b.bytes);
        EXPECT_FALSE(reader.next().has_value()) << b.what;
        EXPECT_TRUE(reader.garbled()) << b.what;
    }

    // After the greeting frames end with their tag alone: no checksum is read or required,
    // and the frame's own limits still hold.
    const QByteArray sealedLayout =
        encodeFrame({Kind::Reply, 9, QByteArray("xyz")}, Layout::Sealed);
    EXPECT_EQ(sealedLayout.size(), HeaderSize + 3);
    FrameReader sealedReader;
    sealedReader.setLayout(Layout::Sealed);
    sealedReader.feed(sealedLayout + sealedLayout.left(HeaderSize));
    auto f3 = sealedReader.next();
    ASSERT_TRUE(f3.has_value());
    EXPECT_EQ(f3->seq, 9u);
    EXPECT_EQ(f3->payload, QByteArray("xyz"));
    EXPECT_FALSE(sealedReader.next().has_value()); // a header without its payload yet
    EXPECT_FALSE(sealedReader.garbled());
    for (const Bad& b : {bad[1], bad[2], bad[3]}) {
        FrameReader reader;
        reader.setLayout(Layout::Sealed);
        reader.feed(b.bytes);
        EXPECT_FALSE(reader.next().has_value()) << b.what;
        EXPECT_TRUE(reader.garbled()) << b.what;
    }
}

TEST(DriverWire, CallsRoundTripAndRejectMismatches)
{
    QByteArray cards(2001 * 4 + 1, '\0');
    cards[0] = 1;
    Call c{quint16(Method::SendCardList),
           {Value::ofInt(3), Value::ofBytes(cards), Value::ofInt(2001), Value::ofInt(0)}};
    const QByteArray payload = encodeCall(c);
    EXPECT_LT(payload.size(), 40); // trailing zeros are not sent
    Call back;
    ASSERT_TRUE(decodeCall(payload, back));
    EXPECT_EQ(back.method, c.method);
    ASSERT_EQ(back.args.size(), 4);
    EXPECT_EQ(back.args[1].bytes, cards);
    EXPECT_EQ(back.args[2].i, 2001);

    QVector<qint32> ints(44001);
    ints[10] = -5;
    Reply r{
        quint16(Method::GetEventList), 0, {Value::ofInt(9), Value::ofInts(ints), Value::ofInt(1)}};
    Reply rb;
    ASSERT_TRUE(decodeReply(encodeReply(r), rb));
    EXPECT_EQ(rb.args[1].ints, ints);
    EXPECT_EQ(rb.state, -1); // fetches issue nothing

    // An issuing method's answer carries the command's state, and must.
    const struct
    {
        Method method;
        int commandAt;
    } issuing[] = {
        {Method::Autoconfig, 0},       {Method::GetRegJornal, 0}, {Method::SetMode, 2},
        {Method::RiaseAlarm, 1},       {Method::SendCardList, 3}, {Method::SendDriverParam, 7},
        {Method::GetCommandState, -1}, {Method::DelCommand, -1},  {Method::GetDriveState, -1}};
    for (const auto& k : issuing)
        EXPECT_EQ(commandArgument(quint16(k.method)), k.commandAt) << int(k.method);
    Reply issued{quint16(Method::GetRegJornal), 0, {Value::ofInt(17), Value::ofInt(2)}, 0};
    const QByteArray issuedBytes = encodeReply(issued);
    ASSERT_TRUE(decodeReply(issuedBytes, rb));
    EXPECT_EQ(rb.args[0].i, 17);
    EXPECT_EQ(rb.state, 0);
    issued.state = -1;
    ASSERT_TRUE(decodeReply(encodeReply(issued), rb));
    EXPECT_EQ(rb.state, -1);
    EXPECT_FALSE(decodeReply(issuedBytes.left(issuedBytes.size() - 4), rb)); // no state
    EXPECT_FALSE(decodeReply(issuedBytes + "x", rb));

    // A fetch may carry its command's delete; no other method may.
    Call fetch{quint16(Method::GetEventList),
               {Value::ofInt(4), Value::ofInts(QVector<qint32>(44001), 11), Value::ofInt(0)},
               true};
    ASSERT_TRUE(decodeCall(encodeCall(fetch), back));
    EXPECT_EQ(back.method, quint16(Method::GetEventList));
    EXPECT_TRUE(back.thenDelete);
    fetch.thenDelete = false;
    ASSERT_TRUE(decodeCall(encodeCall(fetch), back));
    EXPECT_FALSE(back.thenDelete);
    Call modeThenDelete{
        quint16(Method::SetMode), {Value::ofInt(1), Value::ofByte(2), Value::ofInt(0)}, true};
    EXPECT_FALSE(decodeCall(encodeCall(modeThenDelete), back));

    // The journal's issue may ask for its list at once; its answer repeats the flag, says
    // whether the list follows and then carries the fetch's result and arguments.
    Call issueWithList{quint16(Method::GetRegJornal), {Value::ofInt(0), Value::ofInt(2)}, true};
    ASSERT_TRUE(decodeCall(encodeCall(issueWithList), back));
    EXPECT_EQ(back.method, quint16(Method::GetRegJornal));
    EXPECT_TRUE(back.thenDelete);
    QVector<qint32> journal(JournalArraySize);
    for (int i = 0; i < 3 * JournalRow; ++i)
        journal[i] = i % JournalRow == 5 ? 2026 : i + 1;
    Reply withList{quint16(Method::GetRegJornal), 0, {Value::ofInt(17), Value::ofInt(2)}, 0};
    withList.thenDelete = true;
    withList.listed = true;
    withList.listResult = 0;
    withList.list = {Value::ofInt(17), Value::ofInts(journal, JournalRow), Value::ofInt(3)};
    const QByteArray listedBytes = encodeReply(withList);
    EXPECT_EQ(quint8(listedBytes[1]), 0x80); // the method word's top bit
    Reply lb;
    ASSERT_TRUE(decodeReply(listedBytes, lb));
    EXPECT_TRUE(lb.thenDelete);
    ASSERT_TRUE(lb.listed);
    EXPECT_EQ(lb.state, 0);
    ASSERT_EQ(lb.list.size(), 3);
    EXPECT_EQ(lb.list[0].i, 17);
    EXPECT_EQ(lb.list[1].ints, journal);
    EXPECT_EQ(lb.list[2].i, 3);
    withList.listed = false;
    withList.state = -1;
    const QByteArray unlistedBytes = encodeReply(withList);
    ASSERT_TRUE(decodeReply(unlistedBytes, lb));
    EXPECT_TRUE(lb.thenDelete);
    EXPECT_FALSE(lb.listed);
    EXPECT_EQ(lb.state, -1);
    EXPECT_EQ(unlistedBytes.size(), issuedBytes.size() + 1); // one byte: no list follows
    // A bad list marker, a cut list, trailing bytes, or the flag on any other answer: garbled.
    QByteArray badMarker = unlistedBytes;
    badMarker[badMarker.size() - 1] = 2;
    EXPECT_FALSE(decodeReply(badMarker, lb));
    EXPECT_FALSE(decodeReply(listedBytes.left(listedBytes.size() - 1), lb));
    EXPECT_FALSE(decodeReply(unlistedBytes.left(unlistedBytes.size() - 1), lb));
    EXPECT_FALSE(decodeReply(listedBytes + "x", lb));
    QByteArray flaggedMode = encodeReply(Reply{
        quint16(Method::SetMode), 0, {Value::ofInt(1), Value::ofByte(2), Value::ofInt(5)}, 0});
    flaggedMode[1] = char(quint8(flaggedMode[1]) | 0x80);
    EXPECT_FALSE(decodeReply(flaggedMode, lb));

    // Wrong argument types, unknown methods and trailing bytes are refused.
    Call wrong{quint16(Method::SetMode), {Value::ofInt(1), Value::ofInt(2), Value::ofInt(3)}};
    EXPECT_FALSE(decodeCall(encodeCall(wrong), back));
    Call unknown{999, {}};
    EXPECT_FALSE(decodeCall(encodeCall(unknown), back));
    EXPECT_FALSE(decodeCall(payload + "x", back));
    EXPECT_FALSE(decodeCall(payload.left(payload.size() - 1), back));

    // Another version's greeting is read as far as its version.
    HelloReply h;
    h.version = ProtocolVersion + 1;
    HelloReply hb;
    ASSERT_TRUE(decodeHelloReply(encodeHelloReply(h), hb));
    EXPECT_EQ(hb.version, ProtocolVersion + 1);
}

// Integer arrays travel lane by lane at the width each field needs, and come back exactly.
TEST(DriverWire, IntegerArraysTravelAtTheWidthTheirFieldsNeed)
{
    auto journal = [](int events) {
        QVector<qint32> v(44001);
        for (int i = 0; i < events; ++i) {
            const qint32 e[11] = {i % 60, i % 60, i % 24, 1 + i % 28,  1 + i % 12,   2026,
                                  2,      0,      65,     1 + i % 200, 1 + i % 60000};
            std::copy(e, e + 11, v.begin() + i * 11);
        }
        return v;
    };
    QVector<qint32> negative = journal(3);
    negative[5] = -1;
    QVector<qint32> deepNegative = journal(4000);
    deepNegative[30000] = -7; // one field of one event needs all four bytes
    // Fields that never change (the year, the controller) travel once; so do few-valued ones
    // only when the lane is long enough for that to pay.
    QVector<qint32> steady = journal(4000);
    for (int i = 0; i < 4000; ++i)
        steady[i * 11 + 10] = 70000; // a card number beyond two bytes, the same in every event
    QVector<qint32> cutRow = journal(5);
    cutRow[4 * 11 + 10] = 0; // the last row ends early: its trailing zeros are not sent
    const struct
    {
        const char* what;
        QVector<qint32> ints;
        quint8 row;
        qsizetype maxBytes; // of the whole payload
    } cases[] = {
        {"full journal by rows", journal(4000), 11, 4000 * 9 + 100},
        {"steady fields", steady, 11, 4000 * 6 + 100},
        {"short lanes of one value", journal(7), 11, 7 * 13 + 100},
        {"full journal as one lane", journal(4000), 1, 4000 * 11 * 2 + 100},
        {"negative value", negative, 11, 3 * 11 * 4 + 100},
        {"row cut short", cutRow, 11, 5 * 13 + 100},
        {"all zero", QVector<qint32>(44001), 11, 100},
        {"odd row", journal(7), 5, 7 * 11 * 4 + 100},
        {"odd row, many blocks", journal(4000), 7, 4000 * 11 * 2 + 100},
        {"deep negative value", deepNegative, 11, 4000 * 16 + 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Reply r{quint16(Method::GetEventList),
                0,
                {Value::ofInt(9), Value::ofInts(k.ints, k.row), Value::ofInt(1)}};
        const QByteArray bytes = encodeReply(r);
        EXPECT_LE(bytes.size(), k.maxBytes);
        Reply back;
        ASSERT_TRUE(decodeReply(bytes, back));
        EXPECT_EQ(back.args[1].ints, k.ints);
        EXPECT_EQ(back.args[1].row, k.row); // a reply keeps the call's rows
        // Decoded into an array of the right size that held other values: overwritten whole.
        Reply reused;
        reused.args = {Value::ofInt(0), Value::ofInts(journal(4000)), Value::ofInt(0)};
        ASSERT_TRUE(decodeReplyInto(bytes.constData(), bytes.size(), reused));
        EXPECT_EQ(reused.args[1].ints, k.ints);
    }

    // Rows and widths out of their bounds, and a cut payload, are refused.
    Reply r{quint16(Method::GetEventList),
            0,
            {Value::ofInt(9), Value::ofInts(journal(2), 11), Value::ofInt(1)}};
    const QByteArray good = encodeReply(r);
    const int rowAt = 2 + 4 + 2 + 5 + 1 + 4 + 4; // method, result, count, Int, type, full, sent
    ASSERT_EQ(quint8(good[rowAt]), 11);
    const struct
    {
        const char* what;
        int at;
        char value;
    } bad[] = {{"row 0", rowAt, 0},
               {"row too long", rowAt, char(MaxRow + 1)},
               {"width 3", rowAt + 1, 3},
               {"width 5", rowAt + 1, 5}};
    Reply back;
    for (const auto& b : bad) {
        QByteArray bytes = good;
        bytes[b.at] = b.value;
        EXPECT_FALSE(decodeReply(bytes, back)) << b.what;
    }
    EXPECT_FALSE(decodeReply(good.left(good.size() - 6), back)); // values cut

    // A lane of width 0 carries its value once, after the widths; cut there, the payload is
    // refused.
    Reply longer{quint16(Method::GetEventList),
                 0,
                 {Value::ofInt(9), Value::ofInts(journal(8), 11), Value::ofInt(1)}};
    const QByteArray constant = encodeReply(longer);
    EXPECT_EQ(quint8(constant[rowAt + 1 + 5]), 0); // the year's lane
    ASSERT_TRUE(decodeReply(constant, back));
    EXPECT_EQ(back.args[1].ints[7 * 11 + 5], 2026);
    EXPECT_FALSE(decodeReply(constant.left(rowAt + 1 + 11 + 2), back));
}

TEST(DriverWire, KeyProofs)
{
    const QByteArray key(32, 'k'), other(32, 'o');
    const QByteArray cn = randomNonce(), sn = randomNonce();
    EXPECT_NE(cn, sn);
    const LinkKeys keys = deriveLinkKeys(key, cn, sn);
    const QByteArray p = serviceProof(keys, cn, sn);
    EXPECT_EQ(p.size(), ProofSize);
    EXPECT_TRUE(sameProof(p, serviceProof(deriveLinkKeys(key, cn, sn), cn, sn)));
    EXPECT_FALSE(sameProof(p, serviceProof(deriveLinkKeys(other, cn, sn), cn, sn)));
    EXPECT_FALSE(sameProof(p, clientProof(keys, cn, sn))); // roles differ
    EXPECT_FALSE(sameProof(p, serviceProof(deriveLinkKeys(key, sn, cn), sn, cn)));
    // Every connection and every direction has keys of its own.
    const LinkKeys again = deriveLinkKeys(key, cn, randomNonce());
    EXPECT_NE(keys.toService, again.toService);
    EXPECT_NE(keys.toService, keys.toClient);
    EXPECT_NE(keys.clientProof, keys.serviceProof);
}

// A sealed frame from bytes: any change, another sequence number or the other direction's key
// fails the tag.
TEST(DriverWire, SealedFramesRefuseTamperingAndMoves)
{
    const LinkKeys keys = deriveLinkKeys(QByteArray(32, 'k'), randomNonce(), randomNonce());
    Call c{quint16(Method::SetMode), {Value::ofInt(1), Value::ofByte(1), Value::ofInt(0)}};
    const Frame plain{Kind::Call, 7, encodeCall(c)};
    const QByteArray bytes = sealFrame(keys.toService, plain);
    EXPECT_EQ(bytes.size(), HeaderSize + plain.payload.size() + SealSize); // no checksum
    EXPECT_FALSE(bytes.contains(plain.payload));                           // encrypted

    // The same frame built in place.
    QByteArray inPlace(HeaderSize, '\0');
    inPlace.append(plain.payload);
    sealFrameInPlace(inPlace, keys.toService, plain.kind, plain.seq);
    EXPECT_EQ(inPlace, bytes);

    auto read = [](const QByteArray& b) {
        FrameReader r;
        r.setLayout(Layout::Sealed);
        r.feed(b);
        auto f = r.next();
        EXPECT_TRUE(f.has_value()) << r.error().toStdString();
        return f.value_or(Frame{});
    };

    Frame f = read(bytes);
    ASSERT_TRUE(openFrame(keys.toService, f));
    EXPECT_EQ(f.kind, Kind::Call);
    EXPECT_EQ(f.seq, 7u);
    EXPECT_EQ(f.payload, plain.payload);

    struct Case
    {
        const char* what;
        int offset; // byte to flip; -1: none
        quint32 seq;
        bool otherKey;
    } cases[] = {
        {"payload byte", HeaderSize + 3, 7, false},
        {"tag byte", int(bytes.size()) - 2, 7, false},
        {"kind", 4, 7, false},
        {"sequence number", -1, 8, false},
        {"other direction", -1, 7, true},
    };
    for (const Case& k : cases) {
        QByteArray b = bytes;
        if (k.offset >= 0)
            b[k.offset] = char(b[k.offset] ^ (k.offset == 4 ? 0x03 : 0x01)); // Call -> Reply
        if (k.seq != 7)
            qToLittleEndian(k.seq, b.data() + 5);
        Frame t = read(b);
        EXPECT_FALSE(openFrame(k.otherKey ? keys.toClient : keys.toService, t)) << k.what;
    }
    Frame shortFrame{Kind::Call, 1, QByteArray(SealSize - 1, 'x')};
    EXPECT_FALSE(openFrame(keys.toService, shortFrame));
}
