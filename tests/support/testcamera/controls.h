// The controls every test camera offers, laid out as a UVC camera reports
// them: a class entry for the user and the camera controls, integer,
// boolean and menu controls, a menu with holes (auto exposure) and controls
// that are inactive while their automatic partner is on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testcamera {

struct ControlInfo {
    std::uint32_t id = 0;
    const char* shortName = ""; // as in the fault switches: "brightness"
    const char* name = "";      // as the driver reports it
    std::uint32_t type = 0;     // V4L2_CTRL_TYPE_*
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    std::vector<std::pair<int, const char*>> menu; // present items only
    std::uint32_t inactiveUnless = 0;              // the control whose value decides
    int inactiveUnlessValue = 0;
};

// All controls, ordered by id.
const std::vector<ControlInfo>& controlTable();
const ControlInfo* findControl(std::uint32_t id);
// By short name or by id in decimal or 0x hex.
const ControlInfo* findControl(std::string_view name);
// The first control with an id above `id`, or nullptr.
const ControlInfo* nextControl(std::uint32_t id);

bool isClassControl(const ControlInfo& c);
const char* menuItem(const ControlInfo& c, int index);

using ControlValues = std::map<std::uint32_t, int>;
ControlValues defaultControlValues();
// The V4L2 flags of a control given the current values.
std::uint32_t controlFlags(const ControlInfo& c, const ControlValues& values);

// Checks a value for setting: integers are clamped to the range and step as
// the V4L2 core does, a boolean becomes 0 or 1; a menu index without an
// item gives EINVAL. Returns 0 or an errno value.
int validateControlValue(const ControlInfo& c, int* value);

} // namespace testcamera
