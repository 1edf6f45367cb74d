// The text a run ends on, under the bars.
#pragma once

#include <string>

namespace update {

// After downloads: `failed` files the run did not bring (failed or
// refused) keep it from reading as a success.
std::wstring FinishedText(int failed, int startupVersion, int finishVersion);

// When nothing needed downloading; `refused` entries as above.
std::wstring UpToDateText(int refused, int finishVersion);

}  // namespace update
