// Finding the maker's server: the base address published on the address page.
#pragma once

#include "online/onlinerun.h"

namespace orvalo {

// The connectivity test, then the address page; the base address is the text
// between "S_Url=[" and "]" on it. Stores a non-empty result in AppState.
// Empty when offline, when the page cannot be read or holds no address, or
// when the address is not https and the user did not choose the address page
// (the online steps then stop for this run). Online task thread.
QString DiscoverServer(const OnlineRun& run);

} // namespace orvalo
