// The start bench's yardstick: the barest Qt Widgets program, one empty
// 380 x 190 window (the size of Orvalo's main window), reporting its first
// paint the way Orvalo does with ORVALO_REPORT_SHOWN.
#include "app/shownreport.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(380, 190);
    orvalo::reportFirstShowWhenAsked(&window);
    window.show();
    return app.exec();
}
