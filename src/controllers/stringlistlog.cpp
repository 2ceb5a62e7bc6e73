/*
 * When the list is empty, the line is appended, so the first replace still shows.
 */
#include "controllers/stringlistlog.h"

void StringListLog::replaceLastLine(const QString& line)
{
    if (m_lines.isEmpty())
        m_lines.append(line);
    else
        m_lines.last() = line;
}
