// What a step of burn-back did, as every grain model (geometry.cpp, and the
// activation front of activation.cpp) reports it to `advance`.
#pragma once

enum class advance_outcome {
    ok,          // Ab and Vc updated
    frame_due,   // type 4: updated, and frame g.n_quadro of the port is due now
    vanished,    // type 4: nothing burns any more, the burn phase ends now
};
