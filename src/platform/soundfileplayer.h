// The interface of the sound-file plugin (orvalo-soundfile.so): Qt
// Multimedia's media player, and with it the sound server's library and its
// codec libraries, lives only in that plugin, which SoundOutput loads when
// the first sound file plays, so that a start of the program maps none of
// them. Header only: the program and the plugin share no code, only this
// table of calls.
#pragma once

#include <QString>
#include <QtPlugin>

#include <functional>
#include <memory>

namespace orvalo {

// One media player: one file at a time. UI thread.
class SoundFilePlayer {
public:
    virtual ~SoundFilePlayer() = default;
    // Stops what plays and starts the file at the absolute path `path` once;
    // playingChanged(true) has run when it returns.
    virtual void play(const QString& path) = 0;
};

class SoundFilePlayerFactory {
public:
    virtual ~SoundFilePlayerFactory() = default;
    // A player; `playingChanged` runs (UI thread) when it starts or stops
    // sounding, and with false when the file cannot be played.
    virtual std::unique_ptr<SoundFilePlayer>
    createPlayer(std::function<void(bool playing)> playingChanged) = 0;
};

// The plugin's file name.
inline constexpr char kSoundFilePluginName[] = "orvalo-soundfile.so";

// The factory of the plugin, loaded the first time (from the folders of
// pluginfile.h); null when it is not there, not trusted or does not load,
// and `failure` then holds the user's words for it. A failed load is tried
// again on the next call. UI thread.
SoundFilePlayerFactory* soundFilePlayerFactory(QString* failure);

} // namespace orvalo

#define OrvaloSoundFilePlayerFactory_iid "org.orvalo.SoundFilePlayerFactory/1"
Q_DECLARE_INTERFACE(orvalo::SoundFilePlayerFactory, OrvaloSoundFilePlayerFactory_iid)
