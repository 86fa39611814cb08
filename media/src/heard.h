// The sounds and music a frame that counts has started, over its runs: a run
// again starts only what the runs before it did not.
#pragma once

namespace media {

// Whether a start of `what` (played as `how`) made now reaches the device.
// Always, unless this run is a frame run again: then only the starts beyond
// those its earlier runs made.
bool startsNow(const void* what, int how);

} // namespace media
