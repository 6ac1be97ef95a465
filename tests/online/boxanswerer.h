// Answers the message boxes a test provokes: every box that shows is noted
// (caption and text) and answered with the button the test chose.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace orvalo::test {

class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton press = QMessageBox::Ok) : m_press(press)
    {
        connect(&m_poll, &QTimer::timeout, this, &BoxAnswerer::look);
        m_poll.start(20);
    }
    void setPress(QMessageBox::StandardButton press) { m_press = press; }
    // While held, boxes are noted but left open.
    void hold(bool held) { m_held = held; }

    QStringList captions;
    QStringList texts;
    QList<QMessageBox::StandardButtons> buttons;
    int count() const { return int(texts.size()); }
    // The box that is open now (held), or null.
    QMessageBox* openBox() const
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                return box;
        }
        return nullptr;
    }

private:
    void look()
    {
        QMessageBox* box = openBox();
        if (!box)
            return;
        if (box != m_seen) {
            m_seen = box;
            captions << box->windowTitle();
            texts << box->text();
            buttons << box->standardButtons();
        }
        if (m_held)
            return;
        QAbstractButton* b = box->button(m_press);
        if (!b)
            b = box->button(QMessageBox::Ok);
        if (b)
            b->click();
    }

    QTimer m_poll;
    QMessageBox::StandardButton m_press;
    bool m_held = false;
    QPointer<QMessageBox> m_seen;
};

} // namespace orvalo::test
