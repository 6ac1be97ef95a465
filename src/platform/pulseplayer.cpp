#include "platform/pulseplayer.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop-api.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

namespace orvalo {

namespace {

// How long past its own length a sound may take to drain before it is let go.
constexpr pa_usec_t kDrainMargin = 3 * PA_USEC_PER_SEC;

struct LoopLock {
    explicit LoopLock(pa_threaded_mainloop* loop) : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace

// One sound: its samples, how far they have been written and its stream
// (null while it waits for the connection).
struct Sound {
    pa_sample_spec spec{};
    QByteArray samples;
    std::size_t written = 0;
    pa_stream* stream = nullptr;
    pa_time_event* deadline = nullptr;
    PulsePlayer::Loop* loop = nullptr;
    bool done = false; // drained, failed or overdue: let go on the loop's next turn
};

struct PulsePlayer::Loop {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr; // all below under the main loop's lock
    std::list<Sound> sounds;
    pa_defer_event* sweep = nullptr; // lets go of finished sounds
    std::atomic<int> playing{0};

    Loop() : mainloop(pa_threaded_mainloop_new())
    {
        if (mainloop && pa_threaded_mainloop_start(mainloop) < 0) {
            pa_threaded_mainloop_free(mainloop);
            mainloop = nullptr;
        }
    }

    ~Loop()
    {
        if (!mainloop)
            return;
        {
            LoopLock lock(mainloop);
            dropAllSounds();
            dropContext();
            if (sweep)
                api()->defer_free(sweep);
        }
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }

    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(mainloop); }

    void add(const pa_sample_spec& spec, const QByteArray& samples)
    {
        LoopLock lock(mainloop);
        Sound& sound = sounds.emplace_back();
        sound.spec = spec;
        sound.samples = samples;
        sound.loop = this;
        ++playing;
        if (!context)
            connect();
        else if (pa_context_get_state(context) == PA_CONTEXT_READY)
            start(&sound);
    }

    // Under the lock.
    void connect()
    {
        context = pa_context_new(api(), "Orvalo");
        if (!context) {
            dropAllSounds();
            return;
        }
        pa_context_set_state_callback(context, &Loop::contextState, this);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            failed();
    }

    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // No server, or the connection broke: what waits or plays is not
    // heard, and the next sound connects again.
    void failed()
    {
        dropAllSounds();
        dropContext();
    }

    void dropAllSounds()
    {
        while (!sounds.empty())
            finish(&sounds.front());
    }

    static void contextState(pa_context* context, void* self)
    {
        auto* loop = static_cast<Loop*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            for (Sound& sound : loop->sounds)
                if (!sound.stream)
                    loop->start(&sound);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Not from inside the context's own callback: the context is
            // let go on the loop's next turn.
            loop->api()->defer_new(loop->api(), &Loop::failedLater, loop);
            break;
        default:
            break;
        }
    }

    static void failedLater(pa_mainloop_api* api, pa_defer_event* event, void* self)
    {
        api->defer_free(event);
        auto* loop = static_cast<Loop*>(self);
        if (loop->context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(loop->context)))
            loop->failed();
    }

    void start(Sound* sound)
    {
        sound->stream = pa_stream_new(context, "sound", &sound->spec, nullptr);
        if (!sound->stream) {
            finish(sound);
            return;
        }
        pa_stream_set_state_callback(sound->stream, &Loop::streamState, sound);
        pa_stream_set_write_callback(sound->stream, &Loop::writable, sound);
        if (pa_stream_connect_playback(sound->stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr,
                                       nullptr) < 0) {
            finish(sound);
            return;
        }
        const pa_usec_t length =
            pa_bytes_to_usec(std::uint64_t(sound->samples.size()), &sound->spec);
        sound->deadline = pa_context_rttime_new(context, pa_rtclock_now() + length + kDrainMargin,
                                                &Loop::overdue, sound);
    }

    static void streamState(pa_stream* stream, void* data)
    {
        auto* sound = static_cast<Sound*>(data);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            sound->loop->markDone(sound);
    }

    static void writable(pa_stream* stream, std::size_t bytes, void* data)
    {
        auto* sound = static_cast<Sound*>(data);
        const std::size_t left = std::size_t(sound->samples.size()) - sound->written;
        const std::size_t now = std::min(bytes, left);
        if (now > 0 && pa_stream_write(stream, sound->samples.constData() + sound->written, now,
                                       nullptr, 0, PA_SEEK_RELATIVE) == 0)
            sound->written += now;
        if (sound->written < std::size_t(sound->samples.size()))
            return;
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        if (pa_operation* drain = pa_stream_drain(stream, &Loop::drained, sound))
            pa_operation_unref(drain);
    }

    static void drained(pa_stream*, int, void* data)
    {
        auto* sound = static_cast<Sound*>(data);
        sound->loop->markDone(sound);
    }

    static void overdue(pa_mainloop_api*, pa_time_event*, const timeval*, void* data)
    {
        auto* sound = static_cast<Sound*>(data);
        sound->loop->markDone(sound);
    }

    // A sound ends by its drain, its stream's failure or its deadline, all
    // in callbacks of its own stream or timer: it is let go on the loop's
    // next turn, never inside them.
    void markDone(Sound* sound)
    {
        sound->done = true;
        if (!sweep)
            sweep = api()->defer_new(api(), &Loop::sweepDone, this);
    }

    static void sweepDone(pa_mainloop_api* api, pa_defer_event* event, void* self)
    {
        api->defer_free(event);
        auto* loop = static_cast<Loop*>(self);
        loop->sweep = nullptr;
        std::vector<Sound*> done;
        for (Sound& sound : loop->sounds)
            if (sound.done)
                done.push_back(&sound);
        for (Sound* sound : done)
            loop->finish(sound);
    }

    void finish(Sound* sound)
    {
        if (sound->deadline)
            api()->time_free(sound->deadline);
        if (sound->stream) {
            pa_stream_set_state_callback(sound->stream, nullptr, nullptr);
            pa_stream_set_write_callback(sound->stream, nullptr, nullptr);
            pa_stream_disconnect(sound->stream);
            pa_stream_unref(sound->stream);
        }
        sounds.remove_if([sound](const Sound& s) { return &s == sound; });
        --playing;
    }
};

PulsePlayer::PulsePlayer() : m_loop(std::make_unique<Loop>()) {}

PulsePlayer::~PulsePlayer() = default;

void PulsePlayer::play(const PcmFormat& format, const QByteArray& samples)
{
    if (!m_loop->mainloop || samples.isEmpty())
        return;
    pa_sample_spec spec{};
    spec.format = format.sample == PcmFormat::UInt8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.rate = std::uint32_t(format.sampleRate);
    spec.channels = std::uint8_t(format.channels);
    if (!pa_sample_spec_valid(&spec))
        return;
    m_loop->add(spec, samples);
}

int PulsePlayer::playing() const
{
    return m_loop->playing.load();
}

} // namespace orvalo
