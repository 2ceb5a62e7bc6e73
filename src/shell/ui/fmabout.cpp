/*
 * Builds the "О программе" dialog and shows it modally. The dialog stacks four groups of labels:
 * the title, the program version and the open database's version, and two link labels for the
 * maker's web page and mail address, then a centred OK button. The database line and each link
 * label are hidden when their text or address is empty. Link clicks do not open the anchor's
 * target directly; they call the help module's openers. The fixed-size layout lets the dialog
 * shrink to whatever stays visible.
 */
#include "shell/ui/fmabout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/databaseversion.h"
#include "app/helpsettings.h"
#include "app/programversion.h"
#include "shell/ui/helpbrowser.h"

namespace {
// Builds a rich-text anchor label. The URL is fully encoded and both parts are HTML-escaped, so a
// quote or '<' in the address or in the shown text cannot break the markup.
QLabel* linkLabel(const QString& name, const QUrl& url, const QString& shown, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()));
    // Without setOpenExternalLinks the label only emits linkActivated; the caller connects that
    // signal to the opener.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}
} // namespace

TfmAbout::TfmAbout(const QSqlDatabase& db, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("О программе"));

    auto* title = new QLabel(QStringLiteral("Arvena-S-77"), this);
    title->setObjectName(QStringLiteral("lbTitle"));
    QFont font = title->font();
    font.setBold(true);
    // The title is 1.6 times the label's default point size, in bold.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    // Wide enough for the window's caption to show whole.
    title->setMinimumWidth(320);

    auto* version = new QLabel(QStringLiteral("Версия программы: ") + ProgramVersion(), this);
    version->setObjectName(QStringLiteral("lbVersion"));

    auto* dbVersion = new QLabel(this);
    dbVersion->setObjectName(QStringLiteral("lbDbVersion"));
    const QString dbv = DatabaseVersion(db);
    dbVersion->setText(QStringLiteral("Версия БД: ") + dbv);
    // DatabaseVersion gives an empty string for a database it cannot read, and the line is then
    // hidden.
    dbVersion->setVisible(!dbv.isEmpty());

    const QUrl home = MakerHomePageUrl();
    const QUrl mail = MakerMailUrl();
    auto* homeLabel = linkLabel(QStringLiteral("lbHomePage"), home, home.toDisplayString(), this);
    // The mail label shows only the URL's path; for a mailto URL that is the bare address, without
    // the scheme.
    auto* mailLabel = linkLabel(QStringLiteral("lbMail"), mail, mail.path(), this);
    // The href is ignored here: each click runs the same opener that the Help menu item uses.
    connect(homeLabel, &QLabel::linkActivated, this, [] { OpenMakerHomePage(); });
    connect(mailLabel, &QLabel::linkActivated, this, [] { OpenMakerMail(); });
    // No address set: nothing to offer.
    homeLabel->setVisible(!home.isEmpty());
    mailLabel->setVisible(!mail.isEmpty());

    auto* ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("btOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setCenterButtons(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(version);
    layout->addWidget(dbVersion);
    layout->addSpacing(8);
    layout->addWidget(homeLabel);
    layout->addWidget(mailLabel);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // The dialog is pinned to the layout's size hint, so hidden labels leave no gap and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ShowAbout(const QSqlDatabase& db, QWidget* parent)
{
    // Built on the stack: exec blocks until OK or Escape, and the dialog is destroyed on return.
    TfmAbout about(db, parent);
    about.exec();
}
