#include "camera.h"

#include "libc.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testcamera {

Camera::Camera(CameraSpec spec) : m_spec(std::move(spec)), m_controls(defaultControlValues())
{
    setMode(m_spec.modes.front());
}

int Camera::node() const
{
    for (const ActiveFault& f : m_board)
        if (f.fault.kind == FaultKind::Renumbered)
            return f.fault.node;
    for (const Fault& f : m_spec.faults)
        if (f.kind == FaultKind::Renumbered)
            return f.node;
    return m_spec.number;
}

bool Camera::has(FaultKind kind) const
{
    for (const Fault& f : m_spec.faults)
        if (f.kind == kind)
            return true;
    for (const ActiveFault& f : m_board)
        if (f.fault.kind == kind)
            return true;
    return false;
}

int Camera::refusal(std::uint32_t control) const
{
    for (const Fault& f : m_spec.faults)
        if (f.kind == FaultKind::Refuse && f.control == control)
            return f.error;
    for (const ActiveFault& f : m_board)
        if (f.fault.kind == FaultKind::Refuse && f.fault.control == control)
            return f.fault.error;
    return 0;
}

std::vector<StallRequest> Camera::stalls() const
{
    std::vector<StallRequest> out;
    for (const Fault& f : m_spec.faults)
        if (f.kind == FaultKind::Stall)
            out.push_back({f.seconds, f.after, 0});
    for (const ActiveFault& f : m_board)
        if (f.fault.kind == FaultKind::Stall)
            out.push_back({f.fault.seconds, f.fault.after, f.serial});
    return out;
}

const Mode& Camera::nearestMode(std::uint32_t fourcc, int width, int height) const
{
    bool offered = false;
    for (const Mode& m : m_spec.modes)
        offered = offered || m.fourcc == fourcc;
    if (!offered)
        fourcc = m_spec.modes.front().fourcc;
    const Mode* best = nullptr;
    long bestDistance = 0;
    for (const Mode& m : m_spec.modes) {
        if (m.fourcc != fourcc)
            continue;
        const long distance = std::labs(long(m.width) - width) + std::labs(long(m.height) - height);
        if (!best || distance < bestDistance) {
            best = &m;
            bestDistance = distance;
        }
    }
    return *best;
}

void Camera::setMode(const Mode& mode)
{
    m_mode = &mode;
    m_rate = mode.rates.front();
}

void Camera::setRate(double wanted)
{
    m_rate = m_mode->rates.front();
    for (int r : m_mode->rates)
        if (std::fabs(r - wanted) < std::fabs(m_rate - wanted))
            m_rate = r;
}

std::uint32_t Camera::bufferSize(const Mode& mode)
{
    // Compressed frames get as much room as a raw one, as UVC cameras
    // announce in their maximum frame size.
    return std::uint32_t(mode.width) * std::uint32_t(mode.height) * 2;
}

void Camera::fillFormat(const Mode& mode, v4l2_pix_format* pix) const
{
    *pix = {};
    pix->width = std::uint32_t(mode.width);
    pix->height = std::uint32_t(mode.height);
    pix->pixelformat = mode.fourcc;
    pix->field = V4L2_FIELD_NONE;
    pix->bytesperline = mode.fourcc == V4L2_PIX_FMT_YUYV ? std::uint32_t(mode.width) * 2 : 0;
    pix->sizeimage = bufferSize(mode);
    pix->colorspace = V4L2_COLORSPACE_SRGB;
    pix->ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix->quantization = V4L2_QUANTIZATION_LIM_RANGE;
    pix->xfer_func = V4L2_XFER_FUNC_SRGB;
}

void Camera::log(const std::string& what) const
{
    libc::appendLine(Registry::instance().logPath(), name() + " " + what);
}

namespace {
std::atomic<Registry*> g_registry{nullptr}; // set once, when built
}

Registry& Registry::instance()
{
    static Registry* registry = [] {
        auto* r = new Registry;
        g_registry.store(r, std::memory_order_release);
        return r;
    }();
    return *registry;
}

Registry* Registry::existing()
{
    Registry* r = g_registry.load(std::memory_order_acquire);
    return r && !r->empty() ? r : nullptr;
}

Registry::Registry()
{
    const char* value = std::getenv("ORVALO_TEST_CAMERAS");
    if (!value || !*value)
        return;
    Description d;
    std::string error;
    if (!loadDescription(value, &d, &error)) {
        std::fprintf(stderr, "testcamera: ORVALO_TEST_CAMERAS: %s\n", error.c_str());
        return;
    }
    m_logPath = d.logPath;
    m_board.setPath(d.faultsPath);
    for (CameraSpec& c : d.cameras)
        m_cameras.push_back(std::make_unique<Camera>(std::move(c)));
    // A child forked while another thread held the lock would find it held
    // forever, and children call close() and dup2() before they exec: the
    // fork waits for the lock, and the child starts with a fresh one.
    pthread_atfork([] { instance().m_lock.lock(); }, [] { instance().m_lock.unlock(); },
                   [] { new (&instance().m_lock) RegistryMutex(); });
}

void Registry::refreshFaults()
{
    m_board.refresh();
    for (const auto& c : m_cameras)
        c->setBoardFaults(m_board.faultsOf(c->number()));
}

Camera* Registry::cameraByNumber(int number)
{
    for (const auto& c : m_cameras)
        if (c->node() == number)
            return c.get();
    return nullptr;
}

Camera* Registry::cameraForPath(const char* path)
{
    if (!path || m_cameras.empty())
        return nullptr;
    static constexpr char prefix[] = "/dev/video";
    if (std::strncmp(path, prefix, sizeof prefix - 1) != 0)
        return nullptr;
    const char* digits = path + sizeof prefix - 1;
    if (!*digits || std::strlen(digits) > 3 ||
        std::strspn(digits, "0123456789") != std::strlen(digits))
        return nullptr;
    refreshFaults(); // a renumbered camera answers under its new node
    return cameraByNumber(std::atoi(digits));
}

std::shared_ptr<OpenFile> Registry::file(int fd) const
{
    const auto it = m_files.find(fd);
    return it == m_files.end() ? nullptr : it->second;
}

std::shared_ptr<OpenFile> Registry::removeFile(int fd)
{
    const auto it = m_files.find(fd);
    if (it == m_files.end())
        return nullptr;
    auto file = std::move(it->second);
    m_files.erase(it);
    return file;
}

} // namespace testcamera
