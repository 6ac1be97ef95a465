// A playback window on a scratch home, with what the tests watch: the
// records the store player has shown, and waits on the window's own state.
#pragma once

#include "playbacktesting.h"
#include "store/storebuilder.h"
#include "store/testpictures.h"

#include "playback/framerecordview.h"
#include "playback/aviplayer.h"
#include "playback/picturebutton.h"
#include "playback/playbackwindow.h"
#include "playback/storeplayer.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace orvalo::test {

struct ShownRecord {
    qint64 id;
    bool pictureShown;
    QString status; // 时间显示 once the window has taken the record in
};

class PlaybackWindowTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override
    {
        if (m_window)
            m_window->close();
        waitUntil([&] { return m_window.isNull(); }, 5000);
    }

    void open()
    {
        m_window = new PlaybackWindow(nullptr);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->show();
        m_shown.clear();
        // Connected after the window's own handler, so it sees what that made of it.
        QObject::connect(&m_window->storePlayer(), &StorePlayer::shown, m_window,
                         [this](qint64 id, qint64, bool, bool pictureShown, bool) {
                             m_shown.push_back({id, pictureShown, ui().时间显示->text()});
                         });
        ASSERT_TRUE(waitUntil([&] { return !m_window->isListing(); }, 5000));
    }
    const PlaybackWindowUi& ui() const { return m_window->ui(); }

    // Clicks a source button and waits for its list.
    void chooseSource(QRadioButton* button)
    {
        button->click();
        ASSERT_TRUE(waitUntil([&] { return !m_window->isListing(); }, 5000));
    }
    int rowOf(const QString& text) const
    {
        const auto found = ui().L1->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? -1 : ui().L1->row(found.first());
    }
    // Chooses the item and waits until it has loaded.
    void choose(const QString& text)
    {
        const int row = rowOf(text);
        ASSERT_GE(row, 0) << text.toStdString();
        ui().L1->setCurrentRow(row);
        ASSERT_TRUE(waitUntil([&] { return !m_window->isLoading(); }, 10000));
    }
    bool waitShown(qint64 id, int ms = 10000)
    {
        return waitUntil(
            [&] {
                return !m_window->storePlayer().isShowing() && !m_shown.empty() &&
                       m_shown.back().id == id;
            },
            ms);
    }
    bool playing() const { return ui().超级按钮1->toolTip() != QStringLiteral("播放"); }
    std::vector<qint64> shownIds() const
    {
        std::vector<qint64> ids;
        for (const ShownRecord& r : m_shown)
            ids.push_back(r.id);
        return ids;
    }
    // Writes a store of our own into the video folder.
    void writeStore(const QString& name, const std::vector<BgrPicture>& pictures,
                    const StoreSpec& spec = {})
    {
        Error error;
        ASSERT_TRUE(test::writeStore(m_home.video(name), pictures, spec, &error))
            << error.text.toStdString();
    }

    ScratchHome m_home;
    QPointer<PlaybackWindow> m_window;
    std::vector<ShownRecord> m_shown;
};

} // namespace orvalo::test
