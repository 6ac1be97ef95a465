// orvalo-soundfile.so: the player of sound files (alarm sounds chosen by the
// user, MP3 or WAV), Qt Multimedia's QMediaPlayer behind the small table of
// calls in soundfileplayer.h. The program loads this plugin when the first
// sound file plays.
#include "platform/soundfileplayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>

namespace orvalo {

namespace {

class MediaFilePlayer : public SoundFilePlayer {
public:
    explicit MediaFilePlayer(std::function<void(bool)> playingChanged)
        : m_playingChanged(std::move(playingChanged))
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             m_playingChanged(state == QMediaPlayer::PlayingState);
                         });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this] { m_playingChanged(false); });
    }

    ~MediaFilePlayer() override
    {
        // The owner is going away: nothing is reported to it any more.
        QObject::disconnect(&m_player, nullptr, nullptr, nullptr);
    }

    void play(const QString& path) override
    {
        m_player.stop();
        m_player.setSource(QUrl::fromLocalFile(path));
        m_playingChanged(true);
        m_player.play();
    }

private:
    std::function<void(bool)> m_playingChanged;
    QAudioOutput m_output;
    QMediaPlayer m_player; // after m_output: destroyed before it
};

} // namespace

class MediaFilePlayerFactory : public QObject, public SoundFilePlayerFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvaloSoundFilePlayerFactory_iid)
    Q_INTERFACES(orvalo::SoundFilePlayerFactory)
public:
    std::unique_ptr<SoundFilePlayer>
    createPlayer(std::function<void(bool playing)> playingChanged) override
    {
        return std::make_unique<MediaFilePlayer>(std::move(playingChanged));
    }
};

} // namespace orvalo

#include "soundfileplugin.moc"
