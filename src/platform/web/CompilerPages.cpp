// A browser keeps its GL driver, and its compiler, in a process of its own.
#include "platform/CompilerPages.h"

namespace tints::CompilerPages {

int Note(std::initializer_list<const char*>) { return 0; }
void Release() {}

}  // namespace tints::CompilerPages
