// Constants of the client, and the base addresses it talks to. The
// addresses are settings (page_url, api_url, cdn_url, generator_url) with
// environment overrides (QUORVEL_PAGE_URL, ...); their defaults point at the
// local reference service on loopback.
#pragma once

#include <string>

namespace quorvel {

class GeneralConstants {
public:
    /// The social page's base URL.
    static std::string REMOTE_URL();
    /// The REST backend's base URL.
    static std::string API_URL();
    /// The dictionary content server's base URL.
    static std::string CDN_URL();
    /// The class generator's base URL.
    static std::string GENERATOR_URL();
    /// The protocol version that the page address carries.
    static constexpr int VERSION = 3;
    /// The client's version text; nothing sends it.
    static constexpr const char* PLUGIN_VERSION = "3.2";
    /// Where the reference service listens unless settings say otherwise.
    static constexpr const char* LOCAL_SERVICE_URL = "http://127.0.0.1:8787";
};

class Constants {
public:
    /// Seconds between two cloud saves.
    static constexpr int STORAGE_DELAY = 20;
};

}  // namespace quorvel
