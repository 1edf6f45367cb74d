// How much room a game update run needs on the install volume, and what the
// player is told when it is not there. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transfer/size_text.h"

namespace update {

// One file the run will bring, as the disk holds it before the run.
struct PlannedFile {
  int64_t size = 0;      // the new file, written beside the file it replaces
  int64_t beside = 0;    // written with it and removed once it is in place (a block index)
  int64_t held = 0;      // of those two, already on the disk from an earlier attempt
  int64_t replaced = 0;  // the old file, freed once the new one has taken its place
};

// The most the disk must hold beyond what it holds now at any moment of a
// run that brings `files` one after another: each new file is whole beside
// the one it replaces before it takes that one's place, and what the files
// before it freed or took is already counted. 0 when nothing grows.
int64_t PeakRoomNeeded(const std::vector<PlannedFile>& files);

// The one message of a run that cannot fit: what it needs and what is free.
std::wstring NoRoomText(int64_t needed, int64_t free, const net::NumberFormat& format);

}  // namespace update
