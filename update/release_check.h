// Signed mode's first step: the release record the server publishes now,
// taken only when one of the build's keys signed it, it names this
// install's channel, it is not older than the release accepted before and
// it has not expired. Worker thread, or a window that waits.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "update/publisher.h"
#include "update/release_record.h"
#include "update/run_display.h"

namespace update {

// The record of `manifestUrl` (served at it with the publisher's
// RecordSuffix), accepted for the install in `installFolder`
// (its number then kept as the highest when it is higher), or nullopt after
// `showMessage` told why it was refused (a connection error when no server
// answered). `channel`: the manifest's name as the settings give it. The
// record comes in up to 30 attempts half a second apart, all within
// `totalMs`.
std::optional<ReleaseRecord> AcceptRelease(
    const Publisher& publisher, const std::wstring& manifestUrl, const std::wstring& channel,
    const std::wstring& installFolder, DWORD totalMs,
    const std::function<void(const std::wstring&)>& showMessage);

// One bound for the record before a run, retries included.
constexpr DWORD kRunRecordDeadlineMs = 30000;

// The above before a run, for the install in the current directory: a
// refusal is shown on `display`, which then unlocks the window. When no
// server answered, the message is the connection error and IPv6 recovery
// is offered first, as when the digest cannot be fetched.
std::optional<ReleaseRecord> AcceptReleaseForRun(const Publisher& publisher,
                                                 const std::wstring& manifestUrl,
                                                 const std::wstring& channel, RunDisplay& display,
                                                 DWORD totalMs = kRunRecordDeadlineMs);

}  // namespace update
