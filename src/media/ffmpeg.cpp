#include "media/ffmpeg.h"

#include "core/errortext.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

namespace orvalo {

std::string avErrorText(int code)
{
    return ffmpegErrorText(code);
}

void registerAvDevices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
    });
}

} // namespace orvalo
