/*
 * Builds the non-modal "command running" window: a wrapping command label, a bar and a cancel
 * button that only hides the window. A one-second timer, started in the constructor, advances the
 * bar by 10 and wraps it to 0 at the maximum, so the bar cycles while a command runs. The hidden
 * state is what the progress functions report as a cancel.
 */
#include "controllers/ui/frmprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmProgress::TfrmProgress(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("Идет выполнение команды..."));
    // The window is not deleted on close; whoever holds it deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_rxlCommand = new QLabel(this);
    m_rxlCommand->setObjectName(QStringLiteral("rxlCommand"));
    m_rxlCommand->setWordWrap(true);
    m_pbTime = new QProgressBar(this);
    m_pbTime->setObjectName(QStringLiteral("pbTime"));
    m_pbTime->setTextVisible(false);
    m_pbTime->setRange(0, 0);
    m_sbCancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_sbCancel->setObjectName(QStringLiteral("sbCancel"));
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rxlCommand);
    layout->addWidget(m_pbTime);
    layout->addWidget(m_sbCancel, 0, Qt::AlignHCenter);
    setMinimumWidth(360);
    connect(m_sbCancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(m_timer, &QTimer::timeout, this, [this] { advance(10); });
    m_timer->start();
}

void TfrmProgress::setCommandText(const QString& text)
{
    m_rxlCommand->setText(text);
}

void TfrmProgress::setMaximum(int maximum)
{
    // The minimum equals the maximum for 0: QProgressBar would otherwise turn busy-animated.
    m_pbTime->setRange(0, qMax(0, maximum));
    // Each new maximum restarts the bar at 0.
    m_pbTime->setValue(0);
}

void TfrmProgress::advance(int n)
{
    const int max = m_pbTime->maximum();
    if (max <= 0) {
        m_pbTime->setValue(0);
        return;
    }
    // With a maximum of 100, 90 plus 10 reaches 100 and wraps to 0, so the bar never stays full.
    int pos = m_pbTime->value() + n;
    if (pos >= max)
        pos = 0;
    m_pbTime->setValue(pos);
}
