/*
 * Gives SQLite a Cyrillic-aware case-insensitive collation and replacements for upper, lower and
 * like. Collation bytes are decoded one code point at a time by nextUtf8, case-folded with Qt and
 * mapped by weight so that "ё" sorts right after "е"; collate compares these weights, and compare
 * runs Qt strings through the same path so C++ ordering agrees with SQL ordering. registerAll
 * installs everything on a raw handle obtained from handle(), and it must run on each new
 * connection before any SQL that names the collation. like matches over UCS-4 code points with
 * case folding.
 */
#include "database/sqlitefunctions.h"

#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace {

// Decodes one UTF-8 code point; malformed bytes are taken one at a time as they are.
char32_t nextUtf8(const unsigned char*& p, const unsigned char* end)
{
    // Precondition: p < end. For example, "е" arrives as the bytes D0 B5. D0 & 0xE0 is 0xC0, so cp
    // starts as 0x10, and the loop gives (0x10 << 6) | 0x35 = 0x435.
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        // A stray continuation byte or an invalid lead byte is returned as its own value, and p
        // has moved past only that byte.
        return c;
    }
    // For a sequence cut short by end, the lead byte alone is returned, and the bytes after it are
    // read one by one on later calls.
    if (end - p < extra)
        return c;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // p moves past the continuation bytes only after all of them pass the check, so a bad sequence
    // consumes just its lead byte.
    p += extra;
    return cp;
}

// Sort weight of a case-folded code point: code point order, with "ё" placed after "е".
quint64 weight(char32_t folded)
{
    // Weights are doubled to leave the odd slot between "е" (0x86A) and "ж" (0x86C) free, so "ё"
    // gets 0x86B. Capital "Ё" folds to U+0451 and lands in the same slot.
    if (folded == 0x0451) // ё
        return quint64(0x0435) * 2 + 1;
    return quint64(folded) * 2;
}

char32_t fold(char32_t c)
{
    return QChar::toCaseFolded(c);
}

// The lengths are byte counts. When the common part is equal, the longer string sorts after, so
// "аб" > "а". Zero comes back only when both ends are reached together, as with "Ёж" and "ёЖ".
int collate(void*, int lenA, const void* a, int lenB, const void* b)
{
    auto pa = static_cast<const unsigned char*>(a);
    auto pb = static_cast<const unsigned char*>(b);
    const unsigned char* ea = pa + lenA;
    const unsigned char* eb = pb + lenB;
    while (pa < ea && pb < eb) {
        const quint64 wa = weight(fold(nextUtf8(pa, ea)));
        const quint64 wb = weight(fold(nextUtf8(pb, eb)));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

QString textArg(sqlite3_value* v)
{
    // The byte count is read after the text conversion, so it measures the UTF-8 form.
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(t, sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the QByteArray is destroyed when this
    // function returns.
    sqlite3_result_text(ctx, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void upperFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL argument gives NULL rather than text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).toUpper());
}

void lowerFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, textArg(argv[0]).toLower());
}

// X LIKE Y [ESCAPE Z] arrives as like(Y, X [, Z]).
void likeFn(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // A NULL in any argument (pattern, text or escape) gives NULL.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return sqlite3_result_null(ctx);
    char32_t esc = 0;
    // The escape must be exactly one code point. An empty or longer ESCAPE raises an SQL error.
    if (argc == 3) {
        const QString e = textArg(argv[2]);
        const QList<uint> cps = e.toUcs4();
        if (cps.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = cps.first();
    }
    sqlite3_result_int(ctx, SqliteFunctions::like(textArg(argv[0]), textArg(argv[1]), esc));
}

} // namespace

namespace SqliteFunctions {

sqlite3* handle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The type-name check keeps the pointer read below limited to the QSQLITE driver's handle.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds a sqlite3* value, so its storage is read as that pointer.
    return *static_cast<sqlite3* const*>(v.constData());
}

bool registerAll(sqlite3* db)
{
    if (!db)
        return false;
    // Extended result codes are turned on so that error classification receives them, not only the
    // primary codes.
    sqlite3_extended_result_codes(db, 1);
    // SQLITE_DETERMINISTIC marks each function as giving the same output for the same input, which
    // SQLite requires before it will use them in index expressions.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Because of the chained &&, each registration runs only if every earlier one succeeded.
    bool ok = sqlite3_create_collation_v2(db, kCollation, SQLITE_UTF8, nullptr, collate, nullptr) ==
              SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "upper", 1, flags, nullptr, upperFn, nullptr, nullptr,
                                          nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "lower", 1, flags, nullptr, lowerFn, nullptr, nullptr,
                                          nullptr) == SQLITE_OK;
    // like is registered for two and three arguments, so the ESCAPE form is replaced as well.
    ok = ok && sqlite3_create_function_v2(db, "like", 2, flags, nullptr, likeFn, nullptr, nullptr,
                                          nullptr) == SQLITE_OK;
    ok = ok && sqlite3_create_function_v2(db, "like", 3, flags, nullptr, likeFn, nullptr, nullptr,
                                          nullptr) == SQLITE_OK;
    return ok;
}

int compare(QStringView a, QStringView b)
{
    // The strings go through UTF-8 so this comparison takes the exact byte path SQLite's collation
    // takes.
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    return collate(nullptr, int(ua.size()), ua.constData(), int(ub.size()), ub.constData());
}

// For example, pattern "%аб" on text "ааб": '%' records starP=1 and starT=0. Then 'а' matches
// t[0], but 'б' fails on t[1], so matching restarts with pi=1 and ti=1. From there 'а' and 'б'
// match, and pi reaches 3, the pattern size, so the result is true.
bool like(QStringView pattern, QStringView text, char32_t escape)
{
    const QList<uint> p = pattern.toUcs4();
    const QList<uint> t = text.toUcs4();
    // Greedy match with one backtrack point per '%': linear in practice, never exponential.
    qsizetype pi = 0, ti = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size()) {
            const char32_t pc = p[pi];
            // When the escape is '%' itself, a '%' in the pattern is a literal, not a wildcard.
            if (pc == U'%' && pc != escape) {
                starP = ++pi;
                starT = ti;
                continue;
            }
            if (pc == U'_' && pc != escape) {
                ++pi;
                ++ti;
                continue;
            }
            char32_t lit = pc;
            qsizetype step = 1;
            // An escape in the last position of the pattern has nothing to quote and matches
            // itself as a literal.
            if (escape && pc == escape && pi + 1 < p.size()) {
                lit = p[pi + 1];
                step = 2;
            }
            if (fold(lit) == fold(t[ti])) {
                pi += step;
                ++ti;
                continue;
            }
        }
        if (starP < 0)
            return false;
        pi = starP;
        // Backtracking lets the latest '%' swallow one more text character and retries the pattern
        // after it.
        ti = ++starT;
    }
    // Trailing '%' signs match the empty rest of the text. An empty pattern matches only empty
    // text.
    while (pi < p.size() && p[pi] == U'%' && p[pi] != escape)
        ++pi;
    return pi == p.size();
}

} // namespace SqliteFunctions
