/*
 * Edits a time as text in an "hh : mm" field, next to a button that opens a popup slider of
 * quarter-hour steps. The validator accepts up to two digits, an optional colon and up to two more
 * digits, with spaces allowed around the colon; it does not check that hours or minutes are in
 * range. openSlider builds the popup once, and each time it opens it puts the slider on the
 * field's time rounded down to a quarter. Moving the slider writes the same text to the popup
 * label and to the field.
 */
#include "events/ui/timeedit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

TimeEdit::TimeEdit(QWidget* parent) : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edTime"));
    m_edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,2}\\s*:?\\s*\\d{0,2}$")), m_edit));
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("btTime"));
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(QStringLiteral("0:15"));
    l->addWidget(m_edit, 1);
    l->addWidget(m_button);
    setFocusProxy(m_edit);
    setTime(QTime(0, 0));
    connect(m_button, &QToolButton::clicked, this, &TimeEdit::openSlider);
}

QString TimeEdit::format(const QTime& t)
{
    return t.toString(QStringLiteral("hh")) + QStringLiteral(" : ") +
           t.toString(QStringLiteral("mm"));
}

QString TimeEdit::text() const
{
    return m_edit->text();
}

void TimeEdit::setTime(const QTime& time)
{
    m_edit->setText(format(time));
}

void TimeEdit::openSlider()
{
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup);
        m_popup->setObjectName(QStringLiteral("paTime"));
        m_popup->setFrameShape(QFrame::Box);
        auto* v = new QVBoxLayout(m_popup);
        m_value = new QLabel(m_popup);
        m_value->setObjectName(QStringLiteral("lbTime"));
        m_value->setAlignment(Qt::AlignCenter);
        m_slider = new QSlider(Qt::Horizontal, m_popup);
        m_slider->setObjectName(QStringLiteral("tbTime"));
        m_slider->setRange(0, Steps - 1);
        m_slider->setPageStep(4);
        m_slider->setTickPosition(QSlider::TicksBelow);
        m_slider->setTickInterval(4);
        m_slider->setMinimumWidth(240);
        m_slider->installEventFilter(this);
        v->addWidget(m_value);
        v->addWidget(m_slider);
        connect(m_slider, &QSlider::valueChanged, this, &TimeEdit::sliderMoved);
    }
    bool ok = false;
    // Spaces are removed so that "09 : 40" parses as 09:40. That gives (9*60+40)/15 = 38, which is
    // 09:30. Text that does not parse starts the slider at step 0.
    QTime t = QTime::fromString(m_edit->text().remove(QLatin1Char(' ')), QStringLiteral("hh:mm"));
    ok = t.isValid();
    const int step = ok ? (t.hour() * 60 + t.minute()) / 15 : 0;
    m_slider->setValue(step);
    // Called directly because setValue emits nothing when the value does not change, and the field
    // still has to be rewritten to the rounded time.
    sliderMoved(step);
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_slider->setFocus();
}

void TimeEdit::sliderMoved(int step)
{
    // The last step, 95, gives 95*15 = 1425 minutes, which is 23:45.
    const QString t = format(QTime(0, 0).addSecs(step * 15 * 60));
    m_value->setText(t);
    m_edit->setText(t);
}

bool TimeEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Only the slider's keys are filtered: Enter, Return or Esc hide the popup and give focus back
    // to the field, and the key is consumed.
    if (watched == m_slider && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            m_popup->hide();
            m_edit->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
