#include "device/v4l2device.h"

#include "core/errortext.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace orvalo {

namespace {

// An open device node, closed on every path.
class Fd {
public:
    explicit Fd(const QString& path)
        : m_fd(::open(path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
    {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    int get() const { return m_fd; }

private:
    int m_fd;
};

int xioctl(int fd, unsigned long request, void* arg)
{
    int rc;
    do
        rc = ::ioctl(fd, request, arg);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The failure of the system call that just failed, after `what`.
Error errnoError(const QString& what)
{
    const int code = errno;
    return {errorCodeFromErrno(code), what + QStringLiteral("：") + systemErrorQText(code)};
}

QString fixedText(const unsigned char* text, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(text),
                             qsizetype(strnlen(reinterpret_cast<const char*>(text), size)));
}

// FFmpeg's names of the common V4L2 pixel formats.
QString ffmpegPixelFormat(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return QStringLiteral("yuyv422");
    case V4L2_PIX_FMT_UYVY:
        return QStringLiteral("uyvy422");
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return QStringLiteral("mjpeg");
    case V4L2_PIX_FMT_H264:
        return QStringLiteral("h264");
    case V4L2_PIX_FMT_YUV420:
        return QStringLiteral("yuv420p");
    case V4L2_PIX_FMT_NV12:
        return QStringLiteral("nv12");
    case V4L2_PIX_FMT_RGB24:
        return QStringLiteral("rgb24");
    case V4L2_PIX_FMT_BGR24:
        return QStringLiteral("bgr24");
    case V4L2_PIX_FMT_GREY:
        return QStringLiteral("gray");
    default:
        return {};
    }
}

QList<double> frameRates(int fd, std::uint32_t fourcc, int width, int height)
{
    QList<double> rates;
    v4l2_frmivalenum ival{};
    ival.pixel_format = fourcc;
    ival.width = std::uint32_t(width);
    ival.height = std::uint32_t(height);
    for (ival.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &ival) == 0; ++ival.index) {
        if (ival.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            // Stepwise ranges: offer the fastest and slowest rates.
            for (const v4l2_fract& f : {ival.stepwise.min, ival.stepwise.max})
                if (f.numerator)
                    rates.append(double(f.denominator) / f.numerator);
            break;
        }
        if (ival.discrete.numerator)
            rates.append(double(ival.discrete.denominator) / ival.discrete.numerator);
    }
    std::sort(rates.begin(), rates.end(), std::greater<>());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

// The name of /dev/videoN that sysfs gives (the card name), else the path.
QString busyNodeName(int number, const QString& path)
{
    QFile file(QStringLiteral("/sys/class/video4linux/video%1/name").arg(number));
    if (file.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(file.readLine(256)).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return path;
}

} // namespace

QList<V4l2Node> listV4l2CaptureNodes()
{
    QList<QPair<int, QString>> numbered;
    static const QRegularExpression name(QStringLiteral("^video(\\d+)$"));
    for (const QString& entry :
         QDir(QStringLiteral("/dev")).entryList(QDir::System | QDir::Files)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (m.hasMatch())
            numbered.append({m.captured(1).toInt(), QStringLiteral("/dev/") + entry});
    }
    std::sort(numbered.begin(), numbered.end());
    QList<V4l2Node> nodes;
    for (const auto& [number, path] : numbered) {
        Fd fd(path);
        if (!fd.valid() && errno == EBUSY) {
            // A camera that another program holds may refuse a second open:
            // it is still there, named as the kernel names it.
            nodes.append({path, busyNodeName(number, path), {}});
            continue;
        }
        v4l2_capability cap{};
        if (!fd.valid() || xioctl(fd.get(), VIDIOC_QUERYCAP, &cap) < 0)
            continue;
        const std::uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        nodes.append({path, fixedText(cap.card, sizeof cap.card),
                      fixedText(cap.bus_info, sizeof cap.bus_info)});
    }
    return nodes;
}

QList<V4l2Control> v4l2Controls(const QString& path, Error* error, bool withInactive)
{
    QList<V4l2Control> controls;
    Fd fd(path);
    if (!fd.valid()) {
        setError(error, errnoError(QStringLiteral("无法打开 ") + path));
        return controls;
    }
    v4l2_queryctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (xioctl(fd.get(), VIDIOC_QUERYCTRL, &query) == 0) {
        const bool inactive = query.flags & V4L2_CTRL_FLAG_INACTIVE;
        const bool usable = !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) &&
                            (withInactive || !inactive);
        const bool known = query.type == V4L2_CTRL_TYPE_INTEGER ||
                           query.type == V4L2_CTRL_TYPE_BOOLEAN ||
                           query.type == V4L2_CTRL_TYPE_MENU;
        if (usable && known) {
            V4l2Control c;
            c.id = query.id;
            c.name = fixedText(query.name, sizeof query.name);
            c.kind = query.type == V4L2_CTRL_TYPE_BOOLEAN ? V4l2Control::Boolean
                     : query.type == V4L2_CTRL_TYPE_MENU  ? V4l2Control::Menu
                                                          : V4l2Control::Integer;
            c.minimum = query.minimum;
            c.maximum = query.maximum;
            c.step = std::max(1, query.step);
            c.defaultValue = query.default_value;
            c.active = !inactive;
            v4l2_control value{};
            value.id = query.id;
            c.value =
                xioctl(fd.get(), VIDIOC_G_CTRL, &value) == 0 ? value.value : query.default_value;
            if (c.kind == V4l2Control::Menu) {
                v4l2_querymenu item{};
                item.id = query.id;
                for (int i = query.minimum; i <= query.maximum; ++i) {
                    item.index = std::uint32_t(i);
                    if (xioctl(fd.get(), VIDIOC_QUERYMENU, &item) == 0)
                        c.menuItems.append({i, fixedText(item.name, sizeof item.name)});
                }
            }
            controls.append(c);
        }
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

bool setV4l2Control(const QString& path, unsigned id, int value, Error* error)
{
    Fd fd(path);
    if (!fd.valid())
        return setError(error, errnoError(QStringLiteral("无法打开 ") + path));
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (xioctl(fd.get(), VIDIOC_S_CTRL, &control) < 0) {
        const int code = errno;
        setError(error, {errorCodeFromErrno(code), v4l2ControlRefusal(code)});
        return false;
    }
    return true;
}

QString v4l2ControlRefusal(int errorNumber)
{
    switch (errorNumber) {
    case ERANGE:
        return QStringLiteral("数值超出摄像头允许的范围");
    case EINVAL:
        return QStringLiteral("摄像头不接受这个数值");
    case EACCES:
    case EPERM:
        return QStringLiteral("这一项现在不能修改");
    case EBUSY:
        return QStringLiteral("摄像头正忙");
    case ENODEV:
    case ENOENT:
    case ENXIO:
        return QStringLiteral("摄像头已断开");
    case EIO:
    case EPROTO:
        return QStringLiteral("与摄像头通信出错");
    default:
        return systemErrorQText(errorNumber);
    }
}

QList<V4l2Format> v4l2Formats(const QString& path, Error* error)
{
    QList<V4l2Format> formats;
    Fd fd(path);
    if (!fd.valid()) {
        setError(error, errnoError(QStringLiteral("无法打开 ") + path));
        return formats;
    }
    // The mode the device is in now, marked among the offered ones.
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const bool haveCurrent = xioctl(fd.get(), VIDIOC_G_FMT, &current) == 0;
    double currentRate = 0;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd.get(), VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator)
        currentRate = double(parm.parm.capture.timeperframe.denominator) /
                      parm.parm.capture.timeperframe.numerator;
    auto markInUse = [&](V4l2Format& f, std::uint32_t fourcc) {
        f.inUse = haveCurrent && current.fmt.pix.pixelformat == fourcc &&
                  int(current.fmt.pix.width) == f.width && int(current.fmt.pix.height) == f.height;
        f.rateInUse = f.inUse ? currentRate : 0;
    };
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; xioctl(fd.get(), VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        const QString name = ffmpegPixelFormat(desc.pixelformat);
        if (name.isEmpty())
            continue;
        v4l2_frmsizeenum size{};
        size.pixel_format = desc.pixelformat;
        for (size.index = 0; xioctl(fd.get(), VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
                // Continuous or stepwise sizes: offer the largest and smallest.
                for (auto [w, h] : {std::pair{size.stepwise.max_width, size.stepwise.max_height},
                                    std::pair{size.stepwise.min_width, size.stepwise.min_height}}) {
                    formats.append({name, fixedText(desc.description, sizeof desc.description),
                                    int(w), int(h),
                                    frameRates(fd.get(), desc.pixelformat, int(w), int(h))});
                    markInUse(formats.last(), desc.pixelformat);
                }
                break;
            }
            const int w = int(size.discrete.width);
            const int h = int(size.discrete.height);
            formats.append({name, fixedText(desc.description, sizeof desc.description), w, h,
                            frameRates(fd.get(), desc.pixelformat, w, h)});
            markInUse(formats.last(), desc.pixelformat);
        }
    }
    return formats;
}

} // namespace orvalo
