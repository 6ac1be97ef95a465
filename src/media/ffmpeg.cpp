#include "media/ffmpeg.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

namespace orvalo {

std::string avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "FFmpeg error " + std::to_string(code);
    return text;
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
