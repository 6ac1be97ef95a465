// Helpers of the playback window tests: a scratch home with its folders,
// answering message boxes, file dialogs and menus as a user would.
#pragma once

#include "support/dialogs.h"
#include "support/filemode.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"

#include "core/appstate.h"
#include "core/inifile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvalo::test {

// Answers the next file dialog with `path` typed into its name field, or
// cancels it when `path` is empty. The flag turns true once answered.
inline std::shared_ptr<bool> answerFileDialog(const QString& path)
{
    auto answered = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (path.isEmpty()) {
                dialog->reject();
            } else if (name) {
                name->setText(path);
                QMetaObject::invokeMethod(dialog, "accept"); // as its own button does
            }
            if (!dialog->isVisible()) {
                *answered = true;
                poll->deleteLater();
            }
            return;
        }
    });
    poll->start(20);
    return answered;
}

// Sets the process umask for one test and puts the old one back.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskFor() { ::umask(m_old); }
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;

private:
    mode_t m_old;
};

// The permission bits of `path`, -1 when it is missing.

// Chooses the action called `text` in the next menu that pops up.
inline std::shared_ptr<bool> chooseInNextMenu(const QString& text)
{
    auto chosen = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu || !menu->isVisible())
                continue;
            for (QAction* action : menu->actions()) {
                if (action->text() == text && action->isEnabled()) {
                    *chosen = true;
                    poll->deleteLater();
                    menu->setActiveAction(action);
                    action->trigger();
                    menu->close();
                    return;
                }
            }
        }
    });
    poll->start(20);
    return chosen;
}

} // namespace orvalo::test
