// Helpers of the capture window tests: waiting with the event loop running
// and answering message boxes the way a user would.
#pragma once

#include "support/testwaits.h"
#include "support/soundlistener.h"
#include "support/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvalo::test {

} // namespace orvalo::test
