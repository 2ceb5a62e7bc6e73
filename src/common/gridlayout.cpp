/*
 * Stores a grid's column layout as JSON and rescales column widths. filePath builds the file name
 * under the program home's TEMP folder. save writes the columns array atomically, and load reads
 * it back all or nothing. fitWidths works on plain width lists, independent of the stored columns.
 */
#include "common/gridlayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "common/apphome.h"

namespace {
constexpr int kFitMargin = 40;
constexpr int kMaxColumns = 1000;

bool isPlainName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String(".."));
}
} // namespace

QString GridLayout::filePath(const QString& workArea, const QString& grid)
{
    // Separators and ".." are rejected so the name stays inside TEMP; one empty name is allowed,
    // but two give an empty path. The names are joined with no separator, so "W" and "G" give
    // WG.clm.
    if (!isPlainName(workArea) || !isPlainName(grid) || (workArea.isEmpty() && grid.isEmpty()))
        return {};
    return AppHome::filePath(QStringLiteral("TEMP")) + QLatin1Char('/') + workArea + grid +
           QStringLiteral(".clm");
}

bool GridLayout::save(const QString& path) const
{
    if (path.isEmpty())
        return false;
    // The folder is created first. QSaveFile replaces the target only on commit, so a failed write
    // leaves the old layout in place.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray list;
    for (const Column& c : columns) {
        QJsonObject o;
        o[QStringLiteral("field")] = c.field;
        o[QStringLiteral("width")] = c.width;
        o[QStringLiteral("visible")] = c.visible;
        list.append(o);
    }
    QJsonObject root;
    root[QStringLiteral("columns")] = list;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

bool GridLayout::load(const QString& path)
{
    // Cleared first, so any false return leaves no columns; the parsed list is assigned only after
    // every entry passed.
    columns.clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonValue list = doc.object().value(QStringLiteral("columns"));
    if (!list.isArray())
        return false;
    QList<Column> read;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject o = v.toObject();
        Column c;
        c.field = o.value(QStringLiteral("field")).toString();
        // A missing width becomes -1 and fails the check below, and a missing visible flag means
        // shown. A non-object entry has no field and fails, as does a 1001st column.
        c.width = o.value(QStringLiteral("width")).toInt(-1);
        c.visible = o.value(QStringLiteral("visible")).toBool(true);
        if (c.field.isEmpty() || c.width < 0 || c.width > 100000 || read.size() >= kMaxColumns)
            return false;
        read.append(c);
    }
    columns = read;
    return true;
}

QList<int> GridLayout::fitWidths(const QList<int>& widths, const QList<bool>& visible,
                                 int availableWidth)
{
    QList<int> result = widths;
    qint64 total = 0;
    for (int i = 0; i < widths.size(); ++i)
        if (visible.value(i, true))
            total += qMax(0, widths[i]);
    // Missing visibility entries count as visible, and negative widths count as zero. Example:
    // widths 1, 1, 1 with availableWidth 140 give target 100 and total 3; the edges round to 33,
    // 67 and 100, so the columns become 33, 34 and 33.
    const int target = availableWidth - kFitMargin;
    if (total <= 0 || target <= 0)
        return result;
    // Rounding is carried along so the fitted columns add up to the target exactly.
    qint64 done = 0;
    qint64 placed = 0;
    for (int i = 0; i < widths.size(); ++i) {
        if (!visible.value(i, true))
            continue;
        done += qMax(0, widths[i]);
        const qint64 edge = (done * target + total / 2) / total;
        result[i] = int(edge - placed);
        placed = edge;
    }
    return result;
}
