// A pulse on a label: its x and y scale swell between 75 % and 125 % once
// every 63 physics steps.
#pragma once

#include "quorvel/engine/core/Component.h"

namespace defusal {

class ZoomText : public quorvel::engine::Component {
public:
    bool activeZoom = true;
    void FixedUpdate() override;

private:
    float alpha = 0;
};

}  // namespace defusal
