// The GL driver's shader compiler, let go of between compiles. On Mesa the compiler is
// libLLVM, over 100 MB of code that runs only while a shader compiles; each compile
// maps some 25 MB of it and a few more of the driver's own library, and they stay
// counted in the process's resident memory long after. They are clean pages of files
// that the page cache holds, so this process can unmap them and lose nothing: the next
// compile maps them again from the page cache (minor faults, no disk read).
//
// Only read-only mappings with no page of the process's own are let go of: a written
// page (a relocated table, a copy on write) has nowhere else to come back from.
#pragma once

#include <initializer_list>

namespace tints::CompilerPages {

// Notes which mappings may be let go of: read-only mappings of a file whose name holds
// one of `nameParts` and with no private page in them. Replaces what was noted before;
// returns how many. Call once the GL context is made (the driver is loaded by then).
int Note(std::initializer_list<const char*> nameParts = {"libLLVM", "_dri.so", "libgallium"});

// Unmaps the resident pages of each noted mapping that is still mapped as it was when
// noted. Cheap when nothing is resident: call it after a draw that compiled.
void Release();

}  // namespace tints::CompilerPages
