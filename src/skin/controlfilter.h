// The engine's stand-in for the event handling of the controls it takes
// over, installed on each of them: paints the families the skin draws whole,
// keeps the one-hot-control-per-window hover tracking, and swallows the
// double-click of check boxes and radio buttons so that a quick second click
// toggles only once. Everything else goes on to the control.
//
// UI thread.
#pragma once

#include <QObject>

class QWidget;

namespace orvalo {

class SkinEngine;
struct WindowRecord;
enum class ControlFamily : int;

class ControlFilter : public QObject {
public:
    explicit ControlFilter(SkinEngine& engine) : m_engine(engine) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mouseMoved(WindowRecord& record, QWidget* control, ControlFamily family, QPoint pos);
    void mouseLeft(WindowRecord& record, QWidget* control);

    SkinEngine& m_engine;
};

} // namespace orvalo
