#include "controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace testcamera {

const std::vector<ControlInfo>& controlTable()
{
    static const std::vector<ControlInfo> table = [] {
        std::vector<ControlInfo> t;
        t.push_back({V4L2_CID_USER_CLASS,
                     "user-class",
                     "User Controls",
                     V4L2_CTRL_TYPE_CTRL_CLASS,
                     0,
                     0,
                     0,
                     0,
                     {},
                     0,
                     0});
        t.push_back({V4L2_CID_BRIGHTNESS,
                     "brightness",
                     "Brightness",
                     V4L2_CTRL_TYPE_INTEGER,
                     -64,
                     64,
                     1,
                     0,
                     {},
                     0,
                     0});
        t.push_back({V4L2_CID_CONTRAST,
                     "contrast",
                     "Contrast",
                     V4L2_CTRL_TYPE_INTEGER,
                     0,
                     64,
                     1,
                     32,
                     {},
                     0,
                     0});
        t.push_back({V4L2_CID_SATURATION,
                     "saturation",
                     "Saturation",
                     V4L2_CTRL_TYPE_INTEGER,
                     0,
                     128,
                     1,
                     64,
                     {},
                     0,
                     0});
        t.push_back({V4L2_CID_AUTO_WHITE_BALANCE,
                     "white_balance_automatic",
                     "White Balance, Automatic",
                     V4L2_CTRL_TYPE_BOOLEAN,
                     0,
                     1,
                     1,
                     1,
                     {},
                     0,
                     0});
        t.push_back({V4L2_CID_POWER_LINE_FREQUENCY,
                     "power_line_frequency",
                     "Power Line Frequency",
                     V4L2_CTRL_TYPE_MENU,
                     0,
                     2,
                     1,
                     1,
                     {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}},
                     0,
                     0});
        t.push_back({V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                     "white_balance_temperature",
                     "White Balance Temperature",
                     V4L2_CTRL_TYPE_INTEGER,
                     2800,
                     6500,
                     10,
                     4600,
                     {},
                     V4L2_CID_AUTO_WHITE_BALANCE,
                     0});
        t.push_back({V4L2_CID_CAMERA_CLASS,
                     "camera-class",
                     "Camera Controls",
                     V4L2_CTRL_TYPE_CTRL_CLASS,
                     0,
                     0,
                     0,
                     0,
                     {},
                     0,
                     0});
        t.push_back({V4L2_CID_EXPOSURE_AUTO,
                     "auto_exposure",
                     "Auto Exposure",
                     V4L2_CTRL_TYPE_MENU,
                     0,
                     3,
                     1,
                     3,
                     {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}},
                     0,
                     0});
        t.push_back({V4L2_CID_EXPOSURE_ABSOLUTE,
                     "exposure_time_absolute",
                     "Exposure Time, Absolute",
                     V4L2_CTRL_TYPE_INTEGER,
                     3,
                     2047,
                     1,
                     250,
                     {},
                     V4L2_CID_EXPOSURE_AUTO,
                     V4L2_EXPOSURE_MANUAL});
        return t;
    }();
    return table;
}

const ControlInfo* findControl(std::uint32_t id)
{
    for (const ControlInfo& c : controlTable())
        if (c.id == id)
            return &c;
    return nullptr;
}

const ControlInfo* findControl(std::string_view name)
{
    for (const ControlInfo& c : controlTable())
        if (name == c.shortName)
            return &c;
    std::uint32_t id = 0;
    const bool hex = name.starts_with("0x");
    const std::string_view digits = hex ? name.substr(2) : name;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), id, hex ? 16 : 10);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return nullptr;
    return findControl(id);
}

const ControlInfo* nextControl(std::uint32_t id)
{
    for (const ControlInfo& c : controlTable())
        if (c.id > id)
            return &c;
    return nullptr;
}

bool isClassControl(const ControlInfo& c)
{
    return c.type == V4L2_CTRL_TYPE_CTRL_CLASS;
}

const char* menuItem(const ControlInfo& c, int index)
{
    for (const auto& [i, name] : c.menu)
        if (i == index)
            return name;
    return nullptr;
}

ControlValues defaultControlValues()
{
    ControlValues values;
    for (const ControlInfo& c : controlTable())
        if (!isClassControl(c))
            values[c.id] = c.defaultValue;
    return values;
}

std::uint32_t controlFlags(const ControlInfo& c, const ControlValues& values)
{
    if (isClassControl(c))
        return V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
    std::uint32_t flags = 0;
    if (c.inactiveUnless) {
        const auto it = values.find(c.inactiveUnless);
        if (it != values.end() && it->second != c.inactiveUnlessValue)
            flags |= V4L2_CTRL_FLAG_INACTIVE;
    }
    if (c.id == V4L2_CID_AUTO_WHITE_BALANCE || c.id == V4L2_CID_EXPOSURE_AUTO)
        flags |= V4L2_CTRL_FLAG_UPDATE;
    return flags;
}

int validateControlValue(const ControlInfo& c, int* value)
{
    switch (c.type) {
    case V4L2_CTRL_TYPE_INTEGER: {
        long v = std::clamp<long>(*value, c.minimum, c.maximum);
        const long step = std::max(1, c.step);
        v = c.minimum + (v - c.minimum + step / 2) / step * step;
        *value = int(std::min<long>(v, c.maximum));
        return 0;
    }
    case V4L2_CTRL_TYPE_BOOLEAN:
        *value = *value != 0;
        return 0;
    case V4L2_CTRL_TYPE_MENU:
        return menuItem(c, *value) ? 0 : EINVAL;
    default:
        return EACCES;
    }
}

} // namespace testcamera
