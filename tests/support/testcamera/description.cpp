#include "description.h"

#include "controls.h"
#include "libc.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <charconv>
#include <sstream>

namespace testcamera {

namespace {

std::string trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::vector<std::string> words(std::string_view line)
{
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

template <typename T> bool number(std::string_view s, T* out)
{
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool parseMode(const std::vector<std::string>& w, Mode* mode, std::string* error)
{
    if (w.size() < 4) {
        *error = "mode needs a format, a size and at least one rate";
        return false;
    }
    if (w[1] == "yuyv" || w[1] == "yuyv422")
        mode->fourcc = V4L2_PIX_FMT_YUYV;
    else if (w[1] == "mjpeg" || w[1] == "mjpg")
        mode->fourcc = V4L2_PIX_FMT_MJPEG;
    else if (w[1] == "h264")
        mode->fourcc = V4L2_PIX_FMT_H264;
    else {
        *error = "unknown format " + w[1];
        return false;
    }
    const auto x = w[2].find('x');
    if (x == std::string::npos || !number(std::string_view(w[2]).substr(0, x), &mode->width) ||
        !number(std::string_view(w[2]).substr(x + 1), &mode->height) || mode->width < 16 ||
        mode->height < 16 || mode->width % 2 || mode->height % 2) {
        *error = "bad size " + w[2];
        return false;
    }
    for (std::size_t i = 3; i < w.size(); ++i) {
        int rate = 0;
        if (!number(w[i], &rate) || rate <= 0 || rate > 240) {
            *error = "bad rate " + w[i];
            return false;
        }
        mode->rates.push_back(rate);
    }
    return true;
}

std::string restAfterKeyword(const std::string& line)
{
    const auto space = line.find_first_of(" \t");
    return space == std::string::npos ? std::string() : trimmed(line.substr(space));
}

} // namespace

std::vector<std::string> descriptionLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find_first_of("\n;", start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (std::string t = trimmed(line); !t.empty())
            lines.push_back(std::move(t));
        start = end + 1;
    }
    return lines;
}

bool parseFault(std::string_view text, Fault* out, std::string* error)
{
    const std::vector<std::string> w = words(text);
    Fault f;
    if (w.empty()) {
        *error = "empty fault";
        return false;
    }
    if (w[0] == "busy-open" && w.size() == 1)
        f.kind = FaultKind::BusyOpen;
    else if (w[0] == "busy-stream" && w.size() == 1)
        f.kind = FaultKind::BusyStream;
    else if (w[0] == "unplugged" && w.size() == 1)
        f.kind = FaultKind::Unplugged;
    else if (w[0] == "corrupt" && w.size() == 1)
        f.kind = FaultKind::Corrupt;
    else if (w[0] == "renumbered" && w.size() == 2) {
        f.kind = FaultKind::Renumbered;
        if (!number(w[1], &f.node) || f.node < 0 || f.node > 999) {
            *error = "bad node number: " + std::string(text);
            return false;
        }
    } else if (w[0] == "stall" && (w.size() == 2 || (w.size() == 4 && w[2] == "after"))) {
        f.kind = FaultKind::Stall;
        double seconds = 0;
        try {
            seconds = std::stod(w[1]);
        } catch (...) {
            seconds = -1;
        }
        if (seconds <= 0 || (w.size() == 4 && (!number(w[3], &f.after) || f.after < 0))) {
            *error = "bad stall: " + std::string(text);
            return false;
        }
        f.seconds = seconds;
    } else if (w[0] == "refuse" && (w.size() == 2 || w.size() == 3)) {
        f.kind = FaultKind::Refuse;
        const ControlInfo* c = findControl(w[1]);
        if (!c) {
            *error = "unknown control " + w[1];
            return false;
        }
        f.control = c->id;
        f.error = EINVAL;
        if (w.size() == 3) {
            if (w[2] == "ERANGE")
                f.error = ERANGE;
            else if (w[2] != "EINVAL") {
                *error = "refuse takes EINVAL or ERANGE";
                return false;
            }
        }
    } else {
        *error = "unknown fault: " + std::string(text);
        return false;
    }
    *out = f;
    return true;
}

bool parseDescription(std::string_view text, Description* out, std::string* error)
{
    Description d;
    for (const std::string& line : descriptionLines(text)) {
        const std::vector<std::string> w = words(line);
        const std::string& key = w[0];
        if (key == "camera") {
            CameraSpec c;
            if (w.size() != 2 || !number(w[1], &c.number) || c.number < 0 || c.number > 255) {
                *error = "bad camera line: " + line;
                return false;
            }
            c.card = "Test Camera " + w[1];
            c.bus = "usb-0000:00:14.0-" + w[1];
            d.cameras.push_back(c);
            continue;
        }
        if (key == "log") {
            d.logPath = restAfterKeyword(line);
            continue;
        }
        if (key == "faults") {
            d.faultsPath = restAfterKeyword(line);
            continue;
        }
        if (d.cameras.empty()) {
            *error = "'" + key + "' before the first camera line";
            return false;
        }
        CameraSpec& c = d.cameras.back();
        if (key == "card") {
            c.card = restAfterKeyword(line);
        } else if (key == "bus") {
            c.bus = restAfterKeyword(line);
        } else if (key == "mode") {
            Mode m;
            if (!parseMode(w, &m, error))
                return false;
            c.modes.push_back(m);
        } else if (key == "fault") {
            Fault f;
            if (!parseFault(restAfterKeyword(line), &f, error))
                return false;
            c.faults.push_back(f);
        } else {
            *error = "unknown line: " + line;
            return false;
        }
    }
    for (const CameraSpec& c : d.cameras) {
        if (c.modes.empty()) {
            *error = "camera " + std::to_string(c.number) + " has no mode";
            return false;
        }
    }
    *out = std::move(d);
    return true;
}

bool loadDescription(const char* value, Description* out, std::string* error)
{
    std::string text = value ? value : "";
    const bool inline_ =
        text.find("camera") != std::string::npos &&
        (text.find('\n') != std::string::npos || text.find(';') != std::string::npos);
    if (!inline_ && !libc::readFile(text, &text)) {
        *error = "cannot read " + std::string(value ? value : "");
        return false;
    }
    return parseDescription(text, out, error);
}

} // namespace testcamera
