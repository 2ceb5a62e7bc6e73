#pragma once

#include <QTime>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

// A time editor of the selection builder: the value as "hh : mm"; its button opens a slider of
// 96 steps of a quarter of an hour. Enter or Esc closes the slider.
class TimeEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TimeEdit(QWidget* parent = nullptr);

    QString text() const;
    void setTime(const QTime& time);
    // The slider popup (null until first opened) and the opening, for keyboards and tests.
    QFrame* popup() const { return m_popup; }
    void openSlider();

    static constexpr int Steps = 96;
    static QString format(const QTime& time); // "hh : mm"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sliderMoved(int step);

    QLineEdit* m_edit;
    QToolButton* m_button;
    QFrame* m_popup = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_value = nullptr;
};
