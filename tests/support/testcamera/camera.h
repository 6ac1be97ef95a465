// The state of the test cameras, shared by every descriptor opened on them:
// the description, the current format and frame interval, control values,
// the faults in force, which open file holds the buffer queue, and the
// table of descriptors that belong to a camera.
//
// Threads: the interposed calls arrive on any thread of the host program.
// Everything here is guarded by Registry::lock(); a blocking DQBUF lets go
// of the lock while it waits for the next frame.
#pragma once

#include "controls.h"
#include "description.h"
#include "faultboard.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace testcamera {

class OpenFile;

// Recursive: a call the camera makes into the C library while it holds the
// lock (an encoder reading a file, say) may come back through an
// interposed function.
using RegistryMutex = std::recursive_mutex;
using RegistryLock = std::unique_lock<RegistryMutex>;

struct StallRequest {
    double seconds = 0;
    int after = 0;
    std::uint64_t serial = 0; // 0: from the description, played once per stream
};

class Camera {
public:
    explicit Camera(CameraSpec spec);

    const CameraSpec& spec() const { return m_spec; }
    int number() const { return m_spec.number; }
    // The N of the /dev/videoN it answers as now: its own number, or the
    // one a `renumbered` fault gives it. Log lines keep name().
    int node() const;
    std::string name() const { return "video" + std::to_string(m_spec.number); }

    // Faults: the description's plus the fault board's.
    bool has(FaultKind kind) const;
    // The errno a setting of `control` is refused with, or 0.
    int refusal(std::uint32_t control) const;
    std::vector<StallRequest> stalls() const;
    void setBoardFaults(std::vector<ActiveFault> faults) { m_board = std::move(faults); }

    // Formats. The nearest mode of a format, or of the first format when the
    // camera does not offer it.
    const Mode& nearestMode(std::uint32_t fourcc, int width, int height) const;
    const Mode& mode() const { return *m_mode; }
    void setMode(const Mode& mode);
    int rate() const { return m_rate; }
    // The offered rate nearest the requested one.
    void setRate(double wanted);
    static std::uint32_t bufferSize(const Mode& mode);
    void fillFormat(const Mode& mode, v4l2_pix_format* pix) const;

    ControlValues& controls() { return m_controls; }
    const ControlValues& controls() const { return m_controls; }

    OpenFile* queueOwner() const { return m_owner; }
    void setQueueOwner(OpenFile* owner) { m_owner = owner; }

    // Notes a line in the description's log: "video40 s_ctrl brightness 10".
    void log(const std::string& what) const;

private:
    CameraSpec m_spec;
    std::vector<ActiveFault> m_board;
    const Mode* m_mode = nullptr;
    int m_rate = 0;
    ControlValues m_controls;
    OpenFile* m_owner = nullptr;
};

class Registry {
public:
    // The cameras of ORVALO_TEST_CAMERAS, read on first use. Without the
    // variable (or with a bad description, reported once on stderr) there
    // are none and every call passes through. Never destroyed: calls may
    // still arrive while the program's statics are torn down.
    static Registry& instance();
    // The registry when it was built and has cameras, else null. Calls that
    // name no video node use this, so that the registry is never built from
    // the mmap() and close() calls a sanitizer runtime or the dynamic loader
    // make while the program starts.
    static Registry* existing();

    RegistryMutex& lock() { return m_lock; }
    bool empty() const { return m_cameras.empty(); }

    // The camera behind "/dev/videoN" (the one answering as that node now),
    // whether or not it is plugged in. Re-reads the fault board first.
    // Under lock().
    Camera* cameraForPath(const char* path);
    Camera* cameraByNumber(int number); // by node()
    const std::vector<std::unique_ptr<Camera>>& cameras() const { return m_cameras; }
    // Re-reads the fault board and hands each camera its faults. Under lock().
    void refreshFaults();

    std::shared_ptr<OpenFile> file(int fd) const;
    void addFile(int fd, std::shared_ptr<OpenFile> file) { m_files[fd] = std::move(file); }
    // Removes fd; the file closes when its last descriptor goes.
    std::shared_ptr<OpenFile> removeFile(int fd);

    const std::string& logPath() const { return m_logPath; }

private:
    Registry();

    RegistryMutex m_lock;
    std::vector<std::unique_ptr<Camera>> m_cameras;
    std::unordered_map<int, std::shared_ptr<OpenFile>> m_files; // by descriptor
    FaultBoard m_board;
    std::string m_logPath;
};

} // namespace testcamera
