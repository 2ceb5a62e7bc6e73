#pragma once

#include <QString>

// The match rule of the search dialog: the value, trimmed and not empty, holds the pattern at
// its start, anywhere or at its end; without case both are upper-cased first.
namespace FindMatch {
enum class Where { Start, Anywhere, End };
bool matches(const QString& value, const QString& pattern, Where where, bool caseSensitive);
} // namespace FindMatch
