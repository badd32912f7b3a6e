/*
 * Adds both ad channel behaviours to the caller's registry by name.
 */
#include "ads/Register.h"

#include "ads/AdChannel.h"

namespace ads {

void registerBehaviours(engine::Registry& r) {
    r.add<AdsGo>("AdsGo");
    r.add<ads_go>("ads_go");
}

}  // namespace ads
