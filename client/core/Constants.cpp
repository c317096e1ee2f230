// Base addresses from the settings.
#include "client/core/Constants.h"

#include "engine/core/Settings.h"

namespace quorvel {

std::string GeneralConstants::REMOTE_URL() { return engine::Settings::Get("page_url", LOCAL_SERVICE_URL); }
std::string GeneralConstants::API_URL() { return engine::Settings::Get("api_url", LOCAL_SERVICE_URL); }
std::string GeneralConstants::CDN_URL() { return engine::Settings::Get("cdn_url", LOCAL_SERVICE_URL); }
std::string GeneralConstants::GENERATOR_URL() {
    return engine::Settings::Get("generator_url", LOCAL_SERVICE_URL);
}

}  // namespace quorvel
