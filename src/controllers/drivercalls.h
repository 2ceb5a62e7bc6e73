#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "controllers/idriver.h"
#include "controllers/wirevalue.h"

// The driver calls as they travel: each method's number, the IDriver member it runs and so
// its argument types, defined once for the console's client and the service.
namespace DriverWire {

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
constexpr quint16 MethodCount = quint16(Method::SendHoley);

// A list fetch marked to delete its command right after it (see Call::thenDelete) carries
// this in the method number.
constexpr quint16 ThenDeleteFlag = 0x8000;
// The events array a journal issue's list travels in: a full journal and one more value, 11 a
// row.
constexpr int JournalRow = 11;
constexpr int JournalArraySize = 4000 * JournalRow + 1;

// The IDriver member a method runs, and the position of the command handle among its
// arguments (-1: it issues no command).
template <Method M> struct CallOf;
template <> struct CallOf<Method::SetPortNumber>
{
    static constexpr auto fn = &IDriver::d77_SetPortNumber;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::CloseComPort>
{
    static constexpr auto fn = &IDriver::d77_CloseComPort;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::Autoconfig>
{
    static constexpr auto fn = &IDriver::d77_Autoconfig;
    static constexpr int command = 0;
};
template <> struct CallOf<Method::GetCommandState>
{
    static constexpr auto fn = &IDriver::d77_GetCommandState;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::DelCommand>
{
    static constexpr auto fn = &IDriver::d77_DelCommand;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::GetDriverList>
{
    static constexpr auto fn = &IDriver::d77_GetDriverList;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::SendDriverParam>
{
    static constexpr auto fn = &IDriver::d77_sendDriverParam;
    static constexpr int command = 7;
};
template <> struct CallOf<Method::SetMode>
{
    static constexpr auto fn = &IDriver::d77_SetMode;
    static constexpr int command = 2;
};
template <> struct CallOf<Method::RiaseAlarm>
{
    static constexpr auto fn = &IDriver::d77_RiaseAlarm;
    static constexpr int command = 1;
};
template <> struct CallOf<Method::DropAlarm>
{
    static constexpr auto fn = &IDriver::d77_DropAlarm;
    static constexpr int command = 1;
};
template <> struct CallOf<Method::SendCardList>
{
    static constexpr auto fn = &IDriver::d77_SendCardList;
    static constexpr int command = 3;
};
template <> struct CallOf<Method::ClearCardList>
{
    static constexpr auto fn = &IDriver::d77_ClearCardList;
    static constexpr int command = 1;
};
template <> struct CallOf<Method::ChangeCardMode>
{
    static constexpr auto fn = &IDriver::d77_ChangeCardMode;
    static constexpr int command = 4;
};
template <> struct CallOf<Method::GetDriveState>
{
    static constexpr auto fn = &IDriver::d77_GetDriveState;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::GetRegJornal>
{
    static constexpr auto fn = &IDriver::d77_GetRegJornal;
    static constexpr int command = 0;
};
template <> struct CallOf<Method::GetEventList>
{
    static constexpr auto fn = &IDriver::d77_GetEventList;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::SetTime>
{
    static constexpr auto fn = &IDriver::d77_SetTime;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::AllowCard>
{
    static constexpr auto fn = &IDriver::d77_AllowCard;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::SendZoneList>
{
    static constexpr auto fn = &IDriver::d77_SendZoneList;
    static constexpr int command = -1;
};
template <> struct CallOf<Method::SendHoley>
{
    static constexpr auto fn = &IDriver::d77_SendHoley;
    static constexpr int command = -1;
};

// How a parameter of an IDriver member travels: its value type, how the caller's variable is
// packed and written back (restore: after a failed call), and the service's slot that holds
// it while the driver runs.
template <typename P> struct WireArg;
template <> struct WireArg<int&>
{
    static constexpr Value::Type type = Value::Int;
    static Value pack(int& v) { return Value::ofInt(v); }
    static void unpack(Value& w, int& v) { v = w.i; }
    static void restore(Value&, int&) {}
    struct Slot
    {
        Value* w;
        int& get() { return w->i; }
        void put() {}
    };
    static Slot slot(Value& w) { return {&w}; }
};
// A length passed by value: it travels (and comes back) but is never written back.
template <> struct WireArg<int>
{
    static constexpr Value::Type type = Value::Int;
    static Value pack(const int& v) { return Value::ofInt(v); }
    static void unpack(Value&, const int&) {}
    static void restore(Value&, const int&) {}
    struct Slot
    {
        Value* w;
        int get() { return w->i; }
        void put() {}
    };
    static Slot slot(Value& w) { return {&w}; }
};
template <> struct WireArg<quint8&>
{
    static constexpr Value::Type type = Value::Byte;
    static Value pack(quint8& v) { return Value::ofByte(v); }
    static void unpack(Value& w, quint8& v) { v = quint8(w.i); }
    static void restore(Value&, quint8&) {}
    struct Slot
    {
        Value* w;
        quint8 v;
        quint8& get() { return v; }
        void put() { w->i = v; }
    };
    static Slot slot(Value& w) { return {&w, quint8(w.i)}; }
};
// Shared, not copied: an array that comes back is decoded into fresh storage.
template <> struct WireArg<QByteArray&>
{
    static constexpr Value::Type type = Value::Bytes;
    static Value pack(QByteArray& v) { return Value::ofBytes(v); }
    static void unpack(Value& w, QByteArray& v) { v = w.bytes; }
    static void restore(Value&, QByteArray&) {}
    struct Slot
    {
        Value* w;
        QByteArray& get() { return w->bytes; }
        void put() {}
    };
    static Slot slot(Value& w) { return {&w}; }
};
// The journal's events: the caller's array travels in and is filled in place (a journal is the
// largest reply), so it is moved, and moved back whatever happens.
template <> struct WireArg<QVector<qint32>&>
{
    static constexpr Value::Type type = Value::Ints;
    static Value pack(QVector<qint32>& v)
    {
        return Value{Value::Ints, 0, {}, std::move(v), quint8(JournalRow)};
    }
    static void unpack(Value& w, QVector<qint32>& v) { v = std::move(w.ints); }
    static void restore(Value& w, QVector<qint32>& v) { v = std::move(w.ints); }
    struct Slot
    {
        Value* w;
        QVector<qint32>& get() { return w->ints; }
        void put() {}
    };
    static Slot slot(Value& w) { return {&w}; }
};

// The parameters of an IDriver member, as they travel.
template <typename F> struct ArgsOf;
template <typename... P> struct ArgsOf<int (IDriver::*)(P...)>
{
    static constexpr int size = int(sizeof...(P));
    static QList<Value::Type> types() { return {WireArg<P>::type...}; }

    // The caller's variables as the call's values; exactly the member's types bind.
    template <typename... A> static QList<Value> pack(A&... a)
    {
        static_assert(sizeof...(A) == sizeof...(P), "the call's arguments");
        return QList<Value>{WireArg<P>::pack(a)...};
    }
    // The reply's values written back into the caller's variables.
    template <typename... A> static void unpack(QList<Value>& w, A&... a)
    {
        unpackAt(w, std::index_sequence_for<P...>{}, a...);
    }
    // After a failed call: what was moved into the values goes back.
    template <typename... A> static void restore(QList<Value>& w, A&... a)
    {
        restoreAt(w, std::index_sequence_for<P...>{}, a...);
    }
    // Runs the member on values of the member's types (decoded, so checked), leaving in them
    // what the driver left.
    static int invoke(IDriver& d, int (IDriver::*fn)(P...), QList<Value>& w)
    {
        return invokeAt(d, fn, w, std::index_sequence_for<P...>{});
    }

private:
    template <std::size_t... I, typename... A>
    static void unpackAt(QList<Value>& w, std::index_sequence<I...>, A&... a)
    {
        (WireArg<P>::unpack(w[I], a), ...);
    }
    template <std::size_t... I, typename... A>
    static void restoreAt(QList<Value>& w, std::index_sequence<I...>, A&... a)
    {
        (WireArg<P>::restore(w[I], a), ...);
    }
    template <std::size_t... I>
    static int invokeAt(IDriver& d, int (IDriver::*fn)(P...), QList<Value>& w,
                        std::index_sequence<I...>)
    {
        std::tuple<typename WireArg<P>::Slot...> held{WireArg<P>::slot(w[I])...};
        const int r = (d.*fn)(std::get<I>(held).get()...);
        (std::get<I>(held).put(), ...);
        return r;
    }
};

template <Method M> using Signature = ArgsOf<std::remove_const_t<decltype(CallOf<M>::fn)>>;

// Calls f(std::integral_constant<Method, M>) for the method with this number; false for an
// unknown number.
template <typename F> bool withMethod(quint16 method, F&& f)
{
    return [&]<quint16... N>(std::integer_sequence<quint16, N...>) {
        return ((method == N + 1 && (f(std::integral_constant<Method, Method(N + 1)>{}), true)) ||
                ...);
    }(std::make_integer_sequence<quint16, MethodCount>{});
}

// The argument types a method takes, or empty for an unknown method number.
QList<Value::Type> signature(quint16 method, bool* known = nullptr);
// The position of the command handle among an issuing method's arguments; -1 for methods
// that issue no command.
int commandArgument(quint16 method);
// Whether a method fetches the list of the command in argument 0 (it may carry ThenDeleteFlag).
bool fetchesList(quint16 method);
// Whether a method may carry ThenDeleteFlag: the list fetches, and the journal's issue, where
// it asks for the list at once (see Reply::listed).
bool mayCarryDelete(quint16 method);
// Runs the method on the driver with these arguments (of the method's types, as decoded),
// leaving in them what the driver left; false (nothing run) for an unknown method or
// arguments not of its types.
bool invokeDriver(IDriver& driver, quint16 method, QList<Value>& args, qint32& result);

} // namespace DriverWire
