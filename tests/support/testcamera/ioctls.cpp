#include "ioctls.h"

#include "openfile.h"

#include <linux/version.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace testcamera {

namespace {

template <std::size_t N> void copyText(std::uint8_t (&dst)[N], const std::string& text)
{
    std::memset(dst, 0, N);
    std::memcpy(dst, text.data(), std::min(N - 1, text.size()));
}

template <std::size_t N> void copyText(char (&dst)[N], const std::string& text)
{
    std::memset(dst, 0, N);
    std::memcpy(dst, text.data(), std::min(N - 1, text.size()));
}

std::vector<std::uint32_t> fourccs(const Camera& c)
{
    std::vector<std::uint32_t> out;
    for (const Mode& m : c.spec().modes)
        if (std::find(out.begin(), out.end(), m.fourcc) == out.end())
            out.push_back(m.fourcc);
    return out;
}

const char* formatName(std::uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return "YUYV 4:2:2";
    case V4L2_PIX_FMT_MJPEG:
        return "Motion-JPEG";
    default:
        return "H.264";
    }
}

int queryCap(const Camera& c, v4l2_capability* cap)
{
    *cap = {};
    copyText(cap->driver, "uvcvideo");
    copyText(cap->card, c.spec().card);
    copyText(cap->bus_info, c.spec().bus);
    cap->version = KERNEL_VERSION(6, 1, 0);
    cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

int enumFormat(const Camera& c, v4l2_fmtdesc* desc)
{
    const std::vector<std::uint32_t> all = fourccs(c);
    if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= all.size())
        return EINVAL;
    const std::uint32_t index = desc->index;
    *desc = {};
    desc->index = index;
    desc->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    desc->pixelformat = all[index];
    desc->flags = all[index] == V4L2_PIX_FMT_YUYV ? 0 : V4L2_FMT_FLAG_COMPRESSED;
    copyText(desc->description, formatName(all[index]));
    return 0;
}

int enumFrameSizes(const Camera& c, v4l2_frmsizeenum* size)
{
    std::uint32_t n = 0;
    for (const Mode& m : c.spec().modes) {
        if (m.fourcc != size->pixel_format)
            continue;
        if (n++ == size->index) {
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete.width = std::uint32_t(m.width);
            size->discrete.height = std::uint32_t(m.height);
            return 0;
        }
    }
    return EINVAL;
}

int enumFrameIntervals(const Camera& c, v4l2_frmivalenum* ival)
{
    for (const Mode& m : c.spec().modes) {
        if (m.fourcc != ival->pixel_format || std::uint32_t(m.width) != ival->width ||
            std::uint32_t(m.height) != ival->height)
            continue;
        if (ival->index >= m.rates.size())
            return EINVAL;
        ival->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        ival->discrete.numerator = 1;
        ival->discrete.denominator = std::uint32_t(m.rates[ival->index]);
        return 0;
    }
    return EINVAL;
}

int format(Camera& c, OpenFile& file, unsigned long request, v4l2_format* f)
{
    if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    if (request == VIDIOC_G_FMT) {
        c.fillFormat(c.mode(), &f->fmt.pix);
        return 0;
    }
    const Mode& mode =
        c.nearestMode(f->fmt.pix.pixelformat, int(f->fmt.pix.width), int(f->fmt.pix.height));
    c.fillFormat(mode, &f->fmt.pix);
    if (request == VIDIOC_TRY_FMT)
        return 0;
    // The format cannot change under buffers, this file's or another's.
    if (c.queueOwner() && (c.queueOwner() != &file || file.hasBuffers()))
        return EBUSY;
    c.setMode(mode);
    c.log("s_fmt " + std::string(reinterpret_cast<const char*>(&mode.fourcc), 4) + " " +
          std::to_string(mode.width) + "x" + std::to_string(mode.height));
    return 0;
}

int parm(Camera& c, OpenFile& file, unsigned long request, v4l2_streamparm* p)
{
    if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    if (request == VIDIOC_S_PARM) {
        if (c.queueOwner() && c.queueOwner() != &file)
            return EBUSY;
        const v4l2_fract t = p->parm.capture.timeperframe;
        if (t.numerator && t.denominator)
            c.setRate(double(t.denominator) / t.numerator);
        c.log("s_parm " + std::to_string(c.rate()));
    }
    p->parm.capture = {};
    p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    p->parm.capture.timeperframe = {1, std::uint32_t(c.rate())};
    p->parm.capture.readbuffers = 0;
    return 0;
}

int queryControl(const Camera& c, v4l2_queryctrl* q)
{
    const std::uint32_t next = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    const ControlInfo* info =
        (q->id & next) ? nextControl(q->id & ~next) : findControl(std::uint32_t(q->id));
    if (!info)
        return EINVAL;
    *q = {};
    q->id = info->id;
    q->type = info->type;
    copyText(q->name, info->name);
    q->minimum = info->minimum;
    q->maximum = info->maximum;
    q->step = info->step;
    q->default_value = info->defaultValue;
    q->flags = controlFlags(*info, c.controls());
    return 0;
}

int queryExtControl(const Camera& c, v4l2_query_ext_ctrl* q)
{
    v4l2_queryctrl plain{};
    plain.id = q->id;
    if (const int rc = queryControl(c, &plain))
        return rc;
    *q = {};
    q->id = plain.id;
    q->type = plain.type;
    std::memcpy(q->name, plain.name, sizeof plain.name);
    q->minimum = plain.minimum;
    q->maximum = plain.maximum;
    q->step = std::uint64_t(plain.step);
    q->default_value = plain.default_value;
    q->flags = plain.flags;
    q->elem_size = 4;
    q->elems = 1;
    return 0;
}

int queryMenu(v4l2_querymenu* m)
{
    const ControlInfo* info = findControl(m->id);
    const char* item =
        info && info->type == V4L2_CTRL_TYPE_MENU ? menuItem(*info, int(m->index)) : nullptr;
    if (!item)
        return EINVAL;
    std::memset(m->name, 0, sizeof m->name);
    std::memcpy(m->name, item, std::min(sizeof m->name - 1, std::strlen(item)));
    m->reserved = 0;
    return 0;
}

int getControl(Camera& c, std::uint32_t id, std::int32_t* value)
{
    const ControlInfo* info = findControl(id);
    if (!info)
        return EINVAL;
    if (isClassControl(*info))
        return EACCES;
    *value = c.controls()[id];
    return 0;
}

// Checks (and with `apply`, sets) one control. Returns 0 or an errno value.
int setControl(Camera& c, std::uint32_t id, std::int32_t* value, bool apply)
{
    const ControlInfo* info = findControl(id);
    if (!info)
        return EINVAL;
    if (isClassControl(*info))
        return EACCES;
    int v = *value;
    if (const int rc = validateControlValue(*info, &v))
        return rc;
    if (apply) {
        if (const int refused = c.refusal(id)) {
            c.log("s_ctrl " + std::string(info->shortName) + " " + std::to_string(*value) +
                  " refused");
            return refused;
        }
        c.controls()[id] = v;
        c.log("s_ctrl " + std::string(info->shortName) + " " + std::to_string(v));
    }
    *value = v;
    return 0;
}

int extControls(Camera& c, unsigned long request, v4l2_ext_controls* ext)
{
    if (ext->which == V4L2_CTRL_WHICH_REQUEST_VAL)
        return EINVAL;
    const bool defaults = ext->which == V4L2_CTRL_WHICH_DEF_VAL;
    if (defaults && request != VIDIOC_G_EXT_CTRLS)
        return EINVAL;
    if (ext->count && !ext->controls)
        return EFAULT;
    // Check all before setting any, as the V4L2 core does.
    for (std::uint32_t i = 0; i < ext->count; ++i) {
        v4l2_ext_control& one = ext->controls[i];
        const ControlInfo* info = findControl(one.id);
        int rc = info ? 0 : EINVAL;
        if (!rc && isClassControl(*info))
            rc = EACCES;
        if (!rc && request == VIDIOC_G_EXT_CTRLS)
            one.value = defaults ? info->defaultValue : c.controls()[one.id];
        if (!rc && request != VIDIOC_G_EXT_CTRLS) {
            std::int32_t value = one.value;
            rc = setControl(c, one.id, &value, false);
            one.value = value;
        }
        if (rc) {
            ext->error_idx =
                request == VIDIOC_G_EXT_CTRLS || request == VIDIOC_TRY_EXT_CTRLS ? i : ext->count;
            return rc;
        }
    }
    if (request == VIDIOC_S_EXT_CTRLS) {
        for (std::uint32_t i = 0; i < ext->count; ++i) {
            std::int32_t value = ext->controls[i].value;
            if (const int rc = setControl(c, ext->controls[i].id, &value, true)) {
                ext->error_idx = i;
                return rc;
            }
            ext->controls[i].value = value;
        }
    }
    return 0;
}

int input(unsigned long request, void* arg)
{
    if (request == VIDIOC_ENUMINPUT) {
        auto* in = static_cast<v4l2_input*>(arg);
        if (in->index != 0)
            return EINVAL;
        *in = {};
        copyText(in->name, "Camera 1");
        in->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    int* index = static_cast<int*>(arg);
    if (request == VIDIOC_G_INPUT) {
        *index = 0;
        return 0;
    }
    return *index == 0 ? 0 : EINVAL;
}

} // namespace

int answerIoctl(const std::shared_ptr<OpenFile>& file, int fd, unsigned long request, void* arg,
                RegistryLock& lock)
{
    Camera& c = *file->camera();
    Registry::instance().refreshFaults();
    if (file->cameraGone())
        return ENODEV;
    if (!arg && request != VIDIOC_LOG_STATUS)
        return EFAULT;
    switch (request) {
    case VIDIOC_QUERYCAP:
        return queryCap(c, static_cast<v4l2_capability*>(arg));
    case VIDIOC_ENUM_FMT:
        return enumFormat(c, static_cast<v4l2_fmtdesc*>(arg));
    case VIDIOC_ENUM_FRAMESIZES:
        return enumFrameSizes(c, static_cast<v4l2_frmsizeenum*>(arg));
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return enumFrameIntervals(c, static_cast<v4l2_frmivalenum*>(arg));
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT:
        return format(c, *file, request, static_cast<v4l2_format*>(arg));
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
        return parm(c, *file, request, static_cast<v4l2_streamparm*>(arg));
    case VIDIOC_REQBUFS:
        return file->requestBuffers(static_cast<v4l2_requestbuffers*>(arg));
    case VIDIOC_QUERYBUF:
        return file->queryBuffer(static_cast<v4l2_buffer*>(arg));
    case VIDIOC_QBUF:
        return file->queueBuffer(static_cast<v4l2_buffer*>(arg));
    case VIDIOC_DQBUF:
        return file->dequeueBuffer(fd, static_cast<v4l2_buffer*>(arg), lock);
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (c.queueOwner() != file.get())
            return c.queueOwner() ? EBUSY : EINVAL;
        return request == VIDIOC_STREAMON ? file->streamOn() : file->streamOff();
    case VIDIOC_QUERYCTRL:
        return queryControl(c, static_cast<v4l2_queryctrl*>(arg));
    case VIDIOC_QUERY_EXT_CTRL:
        return queryExtControl(c, static_cast<v4l2_query_ext_ctrl*>(arg));
    case VIDIOC_QUERYMENU:
        return queryMenu(static_cast<v4l2_querymenu*>(arg));
    case VIDIOC_G_CTRL: {
        auto* ctrl = static_cast<v4l2_control*>(arg);
        return getControl(c, ctrl->id, &ctrl->value);
    }
    case VIDIOC_S_CTRL: {
        auto* ctrl = static_cast<v4l2_control*>(arg);
        return setControl(c, ctrl->id, &ctrl->value, true);
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
        return extControls(c, request, static_cast<v4l2_ext_controls*>(arg));
    case VIDIOC_ENUMINPUT:
    case VIDIOC_G_INPUT:
    case VIDIOC_S_INPUT:
        return input(request, arg);
    case VIDIOC_ENUMSTD:
        // A camera has no analogue TV standards; the V4L2 core says ENODATA.
        return ENODATA;
    default:
        // G_STD, S_STD, QUERYSTD, cropping, EXPBUF, events, ...: not a UVC
        // camera's business.
        return ENOTTY;
    }
}

} // namespace testcamera
