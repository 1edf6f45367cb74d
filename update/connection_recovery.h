// After repeated connection failures: offer to turn IPv6 off machine-wide
// and restart the updater. Worker thread; its boxes are the display's.
#pragma once

#include "update/run_display.h"

namespace update {

// Returns when IPv6 is already off, the user declines, or the change or the
// restart fails; a successful restart ends the process inside.
void OfferIPv6Recovery(RunDisplay& display);

// True unless "DisabledComponents" of the Tcpip6 parameters is the DWORD
// 0xFFFFFFFF; also true when the registry cannot be read.
bool IsIPv6Enabled();

// Writes 0xFFFFFFFF into an existing Tcpip6 parameters key.
bool DisableIPv6();

// Starts the launcher with "--restart-delay" and ends this process; returns
// only after telling the user why it could not.
void RestartUpdater(RunDisplay& display);

}  // namespace update
