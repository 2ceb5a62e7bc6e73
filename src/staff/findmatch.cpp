/*
 * Only the value is trimmed, not the pattern, so spaces at the pattern's ends must match spaces
 * inside the value. An empty value (after trimming) or an empty pattern never matches.
 */
#include "staff/findmatch.h"

bool FindMatch::matches(const QString& valueIn, const QString& patternIn, Where where,
                        bool caseSensitive)
{
    QString value = valueIn.trimmed();
    QString pattern = patternIn;
    if (value.isEmpty() || pattern.isEmpty())
        return false;
    if (!caseSensitive) {
        value = value.toUpper();
        pattern = pattern.toUpper();
    }
    switch (where) {
    case Where::Start:
        return value.startsWith(pattern);
    case Where::End:
        return value.endsWith(pattern);
    case Where::Anywhere:
        break;
    }
    return value.contains(pattern);
}
