// What the game flow asks of the advert manager on its own scene object:
// show one advert. The advert manager implements it; a scene without one
// simply shows no advert.
#pragma once

#include "quorvel/engine/core/Component.h"

namespace defusal {

class AdvertShowing : public quorvel::engine::Component {
public:
    /// Shows an advert on the network's default placement.
    virtual void showAdvertisment() = 0;
};

}  // namespace defusal
