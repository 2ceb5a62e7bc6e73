#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

#include "command.h"
#include "common/apphome.h"
#include "common/messageservice.h"

namespace {
QList<AcsctlCommand>& registry()
{
    static QList<AcsctlCommand> commands;
    return commands;
}

QSet<QString>& guiCommands()
{
    static QSet<QString> names;
    return names;
}

// The command named on the command line: the first argument that is no option (nor the value
// of --home).
QString commandName(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--home") {
            ++i;
            continue;
        }
        if (!a.startsWith("--"))
            return QString::fromUtf8(a);
    }
    return QString();
}

// The width of the terminal the help goes to; 80 when it goes elsewhere.
int terminalColumns()
{
    winsize ws{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 40)
        return ws.ws_col;
    return 80;
}

// Words filled into lines of at most `width` characters (a longer word keeps a line alone).
QStringList wrapped(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

void usage()
{
    out(QStringLiteral("usage: acsctl [--home DIR] COMMAND [ARGS...]"));
    out(QStringLiteral("       acsctl --version"));
    out(QString());
    QList<AcsctlCommand> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const AcsctlCommand& a, const AcsctlCommand& b) { return a.name < b.name; });
    // A synopsis is "form   description": the descriptions line up in one column.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    QList<QPair<QString, QString>> rows;
    qsizetype width = 0;
    for (const AcsctlCommand& c : sorted) {
        const qsizetype at = c.synopsis.indexOf(gap);
        QString form = at < 0 ? c.synopsis : c.synopsis.left(at);
        const QString what = at < 0 ? QString() : c.synopsis.mid(at).trimmed();
        width = qMax(width, form.size());
        rows.append({form, what});
    }
    // Descriptions wrap at the terminal's width; beside a form column wider than half of it,
    // each goes under its form instead.
    const int columns = terminalColumns();
    const bool beside = 2 + width + 2 <= columns / 2;
    const int indent = beside ? int(2 + width + 2) : 6;
    for (const auto& [form, what] : rows) {
        const QStringList lines = wrapped(what, columns - indent);
        if (beside) {
            out(QString(QStringLiteral("  ") + form).leftJustified(indent) + lines.value(0));
        } else {
            // A form too long for the line goes on, indented, on the next.
            const QStringList forms = wrapped(form, columns - 4);
            for (qsizetype i = 0; i < forms.size(); ++i)
                out(QString(i == 0 ? 2 : 4, QLatin1Char(' ')) + forms[i]);
        }
        for (qsizetype i = beside ? 1 : 0; i < lines.size(); ++i)
            out(QString(indent, QLatin1Char(' ')) + lines[i]);
    }
}
} // namespace

GuiCommandRegistration::GuiCommandRegistration(const QString& name)
{
    guiCommands().insert(name);
}

bool GuiCommandRegistration::contains(const QString& name)
{
    return guiCommands().contains(name);
}

CommandRegistration::CommandRegistration(AcsctlCommand command)
{
    registry().append(std::move(command));
}

const QList<AcsctlCommand>& CommandRegistration::all()
{
    return registry();
}

void out(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void err(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QCoreApplication> app;
    if (GuiCommandRegistration::contains(commandName(argc, argv))) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("acsctl"));
    // A file-size limit makes a write fail with an error the command reports, instead of
    // ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    ConsoleMessageService console;
    Msg::install(&console);

    // Arguments that are not UTF-8 are refused rather than stored with replacement marks.
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString arg = utf8.decode(QByteArrayView(argv[i]));
        if (utf8.hasError()) {
            err(QStringLiteral("acsctl: аргумент %1 не в кодировке UTF-8").arg(i));
            return 2;
        }
        args << arg;
    }
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString opt = args.takeFirst();
        if (opt == QLatin1String("--version")) {
            out(QStringLiteral("acsctl ") + QStringLiteral(ACS_VERSION));
            return 0;
        }
        if (opt == QLatin1String("--help")) {
            usage();
            return 0;
        }
        if (opt == QLatin1String("--home") && !args.isEmpty()) {
            AppHome::setOverride(args.takeFirst());
            continue;
        }
        if (opt.startsWith(QLatin1String("--home="))) {
            AppHome::setOverride(opt.mid(7));
            continue;
        }
        err(QStringLiteral("acsctl: unknown option ") + opt);
        usage();
        return 2;
    }
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString name = args.takeFirst();
    for (const AcsctlCommand& c : registry())
        if (c.name == name)
            return c.run(args);
    err(QStringLiteral("acsctl: unknown command ") + name);
    usage();
    return 2;
}
