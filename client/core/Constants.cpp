// Base addresses from the settings. A trailing "/" is dropped, since every
// path the client appends starts with one: "http://host/" and "http://host"
// then name the same service instead of asking it for "//...".
#include "quorvel/client/core/Constants.h"

#include "quorvel/engine/core/Settings.h"

namespace quorvel {

namespace {
std::string BaseAddress(const char* setting) {
    std::string url = engine::Settings::Get(setting, GeneralConstants::LOCAL_SERVICE_URL);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}
}  // namespace

std::string GeneralConstants::REMOTE_URL() { return BaseAddress("page_url"); }
std::string GeneralConstants::API_URL() { return BaseAddress("api_url"); }
std::string GeneralConstants::CDN_URL() { return BaseAddress("cdn_url"); }
std::string GeneralConstants::GENERATOR_URL() { return BaseAddress("generator_url"); }

}  // namespace quorvel
