// The desktop: a written file is already durable (platform/Persist.h).
#include "platform/Persist.h"

namespace tints::Persist {

void SaveWritten() {}

std::filesystem::path ScratchDir() { return {}; }

}  // namespace tints::Persist
