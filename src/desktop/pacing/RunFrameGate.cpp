#include "desktop/pacing/RunFrameGate.h"

namespace wp {

//   reported  visible  ->  post    restart  run
//   true      true         -       no       yes
//   true      false        false   no       no
//   false     false        -       no       no
//   false     true         true    yes      yes
FrameDecision RunFrameGate::Next(bool visible) {
    FrameDecision decision;
    if (visible != reported_) {
        reported_ = visible;
        decision.postVisibility = visible;
        decision.restartPacing = visible;
    }
    decision.runFrame = visible;
    return decision;
}

} // namespace wp
