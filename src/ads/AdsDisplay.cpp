#include "ads/AdsDisplay.h"

namespace tints::Ads {

Ref<AdsDisplay> AdsDisplay::instance;
int AdsDisplay::DeleteSave = -1;

}  // namespace tints::Ads
