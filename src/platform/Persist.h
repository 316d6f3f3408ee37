// Making saves outlive the program. On the desktop a file is durable once written, so
// there is nothing to do. In the browser the data folder is a copy held in memory and
// mirrored into IndexedDB by the page (web/shell.html): a save marks it for copying,
// and the page copies at most one batch at a time, plus once when it is hidden.
#pragma once

namespace tints::Persist {

// Call after a save in the data folder has been written.
void SaveWritten();

}  // namespace tints::Persist
