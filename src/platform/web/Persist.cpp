// The browser: the page's tintsSaveWritten (web/shell.html) copies the data folder into
// IndexedDB, one copy at a time. Outside a page (the unit tests under node) there is no
// such function and saves stay in the file system they were written to.
#include "platform/Persist.h"

#include <emscripten.h>

namespace tints::Persist {

void SaveWritten() {
    EM_ASM({
        if (typeof Module !== 'undefined' && Module['tintsSaveWritten']) Module['tintsSaveWritten']();
    });
}

}  // namespace tints::Persist
