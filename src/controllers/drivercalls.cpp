/*
 * Runtime entry points over the compile-time method table: each turns a method number into its
 * Method through withMethod, then reads CallOf or Signature for that method.
 */
#include "controllers/drivercalls.h"

namespace DriverWire {

QList<Value::Type> signature(quint16 method, bool* known)
{
    QList<Value::Type> s;
    // k is false for a number outside 1..MethodCount, and s then stays empty.
    const bool k = withMethod(method, [&](auto m) { s = Signature<decltype(m)::value>::types(); });
    if (known)
        *known = k;
    return s;
}

int commandArgument(quint16 method)
{
    // -1 also for an unknown number, since withMethod then calls nothing.
    int at = -1;
    withMethod(method, [&](auto m) { at = CallOf<decltype(m)::value>::command; });
    return at;
}

bool fetchesList(quint16 method)
{
    // The number is compared whole: with ThenDeleteFlag still set it matches neither method.
    return method == quint16(Method::GetDriverList) || method == quint16(Method::GetEventList);
}

bool mayCarryDelete(quint16 method)
{
    return fetchesList(method) || method == quint16(Method::GetRegJornal);
}

bool invokeDriver(IDriver& driver, quint16 method, QList<Value>& args, qint32& result)
{
    bool ran = false;
    withMethod(method, [&](auto m) {
        constexpr Method M = decltype(m)::value;
        const QList<Value::Type> types = Signature<M>::types();
        // The count and every type must match exactly before the member runs; on a mismatch result
        // is untouched and ran stays false.
        if (args.size() != types.size())
            return;
        for (qsizetype i = 0; i < types.size(); ++i)
            if (args[i].type != types[i])
                return;
        result = Signature<M>::invoke(driver, CallOf<M>::fn, args);
        ran = true;
    });
    return ran;
}

} // namespace DriverWire
