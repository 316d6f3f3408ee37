// The desktop: a written file is already durable (platform/Persist.h).
#include "platform/Persist.h"

namespace tints::Persist {

void SaveWritten() {}

}  // namespace tints::Persist
