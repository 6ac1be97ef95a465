#include "faultboard.h"

#include "libc.h"

#include <charconv>

namespace testcamera {

void FaultBoard::refresh()
{
    if (m_path.empty())
        return;
    std::string text;
    if (!libc::readFile(m_path, &text))
        text.clear();
    if (text == m_text)
        return;
    m_text = text;
    std::vector<ActiveFault> faults;
    for (const std::string& line : descriptionLines(text)) {
        const auto space = line.find_first_of(" \t");
        if (space == std::string::npos)
            continue;
        std::string_view name = std::string_view(line).substr(0, space);
        if (name.starts_with("/dev/"))
            name.remove_prefix(5);
        if (name.starts_with("video"))
            name.remove_prefix(5);
        int camera = -1;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), camera);
        Fault fault;
        std::string error;
        if (ec != std::errc() || end != name.data() + name.size() ||
            !parseFault(line.substr(space + 1), &fault, &error))
            continue; // a half-written line; it is read again when complete
        ActiveFault active{fault, camera, 0};
        for (const ActiveFault& old : m_faults)
            if (old.camera == camera && old.fault == fault)
                active.serial = old.serial;
        if (!active.serial)
            active.serial = ++m_serial;
        faults.push_back(active);
    }
    m_faults = std::move(faults);
}

std::vector<ActiveFault> FaultBoard::faultsOf(int camera) const
{
    std::vector<ActiveFault> out;
    for (const ActiveFault& f : m_faults)
        if (f.camera == camera)
            out.push_back(f);
    return out;
}

} // namespace testcamera
