#pragma once

#include <QList>
#include <QString>

// A grid's column layout as kept between runs in TEMP/<work area><grid>.clm under the program
// home: which field each column shows, in display order, with its width and visibility.
class GridLayout
{
public:
    struct Column
    {
        QString field;
        int width = 0;
        bool visible = true;
    };

    QList<Column> columns; // in display order

    // TEMP/<work area><grid>.clm in the program home; empty when a name could leave TEMP.
    static QString filePath(const QString& workArea, const QString& grid);
    // Creates TEMP when missing; false when the file could not be written.
    bool save(const QString& path) const;
    // false when the file is missing or unreadable; a damaged file loads nothing.
    bool load(const QString& path);

    // Scales the widths of the visible columns so that together they fill the available width
    // minus a 40-pixel margin; hidden columns keep their widths.
    static QList<int> fitWidths(const QList<int>& widths, const QList<bool>& visible,
                                int availableWidth);
};
