/*
 * Table-driven checks of the device parameter rules and the auto-configuration plan, with no
 * database or driver. Each case starts from the baseline row built by row(), lets its lambda
 * change a few fields, and then either compares DeviceParamRules::fromRow with the expected
 * DeviceParams by their text or expects DeviceParamError. The demo type list is the model table
 * that both fromRow and AutoConfig::plan look types up in.
 */
#include <gtest/gtest.h>

#include "configuration/autoconfig.h"
#include "configuration/deviceparams.h"
#include "configuration/devicesettings.h"

// The parameter bytes of a DEVICES row and the plan of an auto-configuration: pure rules.
namespace {

// Five models, each with two type codes; the cases use either code of a row, so 151 and 152 both
// resolve to the lock row, and 153 and 182 to passage models.
QList<DeviceTypeRow> demoTypes()
{
    return {{1, 151, "KV-10", 152, "KV-10", "ЗАМОК"},
            {2, 153, "KV-20", 154, "KV-20", "ТУРНИКЕТ"},
            {3, 177, "KV-30", 178, "KV-30", "РОТОРНЫЙ ТУРНИКЕТ"},
            {4, 179, "KV-40", 180, "KV-40", "КАЛИТКА С ПРИВОДОМ"},
            {5, 181, "KV-50", 182, "KV-50", "КАЛИТКА БЕЗ ПРИВОДА"}};
}

// The baseline behind every expected value: hold time 15 and unblock 2 give the first two bytes
// and every switch is 0, so a case's bytes differ from {15, 2, 0, 0, 0, 0} only by what its lambda
// sets; sound stays at its default.
DeviceRow row(int type)
{
    DeviceRow r;
    r.deviceId = 106;
    r.code = QStringLiteral("1");
    r.name = QStringLiteral("Дверь");
    r.type = type;
    r.tOpen = 15;
    r.tUnblock = 2;
    r.typeDu = 1;
    r.orient = 0;
    r.orientDu = 0;
    r.impulsStat = 0;
    r.ctrlTimZones = 0;
    r.antiPass = 0;
    return r;
}

} // namespace

TEST(ConfigParams, BytesFollowTheModelAndTheStoredFlags)
{
    struct Case
    {
        const char* what;
        std::function<void(DeviceRow&)> set;
        int type;
        DeviceParams expected;
    } cases[] = {
        {"lock as created", [](DeviceRow& r) { r.sound = true; }, 151, {15, 2, 1, 0, 0, 0}},
        {"lock: sound off, toggle switch, impulse",
         [](DeviceRow& r) {
             // Sound alone gives 1 in the third byte, as the first case shows; adding typeDu 2 and
             // impulsStat 1 raises it to 7.
             r.sound = true;
             r.typeDu = 2;
             r.impulsStat = 1;
         },
         151,
         {15, 2, 7, 0, 0, 0}},
        {"working-time lock with anti-passback and zones",
         [](DeviceRow& r) {
             // On code 152 anti-passback and zone control give 4 and 1 in the fourth and fifth
             // bytes, and 255 still fits the hold-time byte.
             r.antiPass = 1;
             r.ctrlTimZones = 1;
             r.tOpen = 255;
             r.tUnblock = 1;
         },
         152,
         {255, 1, 0, 4, 1, 0}},
        {"lock ignores the passage bits",
         [](DeviceRow& r) {
             // Both passage bits are set, yet the expected bytes equal the baseline: a lock model
             // does not encode them.
             r.orient = 1;
             r.orientDu = 1;
         },
         151,
         {15, 2, 0, 0, 0, 0}},
        {"passage device: entry, remote control behind, anti-passback",
         [](DeviceRow& r) {
             // Entry, remote control behind and anti-passback together make 7 in the fourth byte.
             r.orient = 1;
             r.orientDu = 1;
             r.antiPass = 1;
         },
         153,
         {15, 2, 0, 7, 0, 0}},
        {"passage device ignores the lock bits",
         [](DeviceRow& r) {
             // Only orientDu counts on code 182, giving 2 in the fourth byte; the lock flags leave
             // the third byte 0.
             r.sound = true;
             r.typeDu = 2;
             r.impulsStat = 1;
             r.orientDu = 1;
         },
         182,
         {15, 2, 0, 2, 0, 0}},
        {"empty switches are off",
         [](DeviceRow& r) {
             // A null switch counts as 0 rather than being refused, unlike the null hold time in
             // the next test.
             r.antiPass = QVariant();
             r.ctrlTimZones = QVariant();
             r.impulsStat = QVariant();
         },
         154,
         {15, 2, 0, 0, 0, 0}},
    };
    // Each case gets a fresh row, so no change carries into the next case; comparing text() prints
    // readable bytes on a mismatch, followed by the case's description.
    for (const Case& c : cases) {
        DeviceRow r = row(c.type);
        c.set(r);
        EXPECT_EQ(DeviceParamRules::fromRow(r, demoTypes()).text(), c.expected.text()) << c.what;
    }
}

TEST(ConfigParams, ValuesThatDoNotFitAByteOrAnUnknownTypeAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(DeviceRow&)> set;
    } cases[] = {
        {"hold time above a byte", [](DeviceRow& r) { r.tOpen = 256; }},
        {"negative unblock time", [](DeviceRow& r) { r.tUnblock = -1; }},
        {"empty hold time", [](DeviceRow& r) { r.tOpen = QVariant(); }},
        {"zone control above a byte", [](DeviceRow& r) { r.ctrlTimZones = 300; }},
        {"type of no model", [](DeviceRow& r) { r.type = 999; }},
    };
    for (const Case& c : cases) {
        // Every case starts from a valid lock row, so its single change is what triggers the
        // refusal.
        DeviceRow r = row(151);
        c.set(r);
        EXPECT_THROW(DeviceParamRules::fromRow(r, demoTypes()), DeviceParamError) << c.what;
    }
}

TEST(ConfigParams, ControllerNumbersAreNumbers)
{
    // Leading zeros and surrounding spaces are accepted; empty, non-digit, zero, negative and
    // 65536 are refused.
    EXPECT_EQ(DeviceParamRules::controllerNumber(QStringLiteral("05")), 5);
    EXPECT_EQ(DeviceParamRules::controllerNumber(QStringLiteral(" 12 ")), 12);
    for (const char* bad : {"", "x1", "0", "65536", "-3"})
        EXPECT_THROW(DeviceParamRules::controllerNumber(QString::fromLatin1(bad)), DeviceParamError)
            << bad;
}

TEST(ConfigParams, PlanNamesNewControllersAndComparesNumbers)
{
    // Stored with code "05", absent and capacity 2000; the driver reports controller 5, so the
    // plan must match this row again despite the leading zero.
    DeviceRow five = row(181);
    five.code = QStringLiteral("05");
    five.deviceId = 200;
    five.absent = true;
    five.cardCap = 2000;
    // Stored on code 9 with capacity 500; no controller 9 is found, so this row lands both in lost
    // and in capacityFixed.
    DeviceRow gone = row(153);
    gone.code = QStringLiteral("9");
    gone.deviceId = 201;
    gone.cardCap = 500;
    // Going by the expectations, each record's first value is the controller number and the second
    // its model: 3 is model 2, 5 is model 5, 7 is model 1, and 8 reports model 9, which the type
    // list does not have.
    const QList<TDriverRec> found{{3, 2, 0, 3}, {5, 5, 0, 3}, {7, 1, 0, 3}, {8, 9, 0, 3}};
    // The last argument lists the readers; the expectations give 124 to the new turnstile and 123
    // to the new lock.
    const AutoConfigPlan p = AutoConfig::plan({five, gone}, found, demoTypes(), {123, 124});
    ASSERT_EQ(p.added.size(), 2);
    // New devices are listed by controller number, 3 before 7, and each name ends in "N" and the
    // controller number; the turnstile's name takes its model's group name.
    EXPECT_EQ(p.added[0].name, QStringLiteral("ТУРНИКЕТ N 3"));
    EXPECT_EQ(p.added[0].cardCap, 2000);
    EXPECT_EQ(p.added[0].reader, 124);
    EXPECT_EQ(p.added[0].type, 153);
    EXPECT_EQ(p.added[1].name, QStringLiteral("Помещение с замком N 7"));
    EXPECT_EQ(p.added[1].cardCap, 1000);
    EXPECT_EQ(p.added[1].reader, 123);
    EXPECT_EQ(p.unknownModel, QList<int>{8});
    ASSERT_EQ(p.refound.size(), 1); // "05" is controller 5
    EXPECT_EQ(p.refound[0].deviceId, 200);
    ASSERT_EQ(p.lost.size(), 1);
    EXPECT_EQ(p.lost[0].deviceId, 201);
    EXPECT_EQ(p.capacityFixed, QList<int>{201});
    EXPECT_TRUE(p.holidaysStale());
}
