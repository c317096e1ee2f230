// The service's figures in the Prometheus text format: requests by route
// and status, latency histograms by route, and gauges that other parts add
// (database pool, waiting polls, leaderboard rows in memory).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace devserver::ops {

class Metrics {
public:
    // Upper bounds of the latency buckets, in seconds. A chat poll is held
    // up to 20 s, so the top buckets tell a held poll from a stuck request.
    static constexpr std::array<double, 15> BUCKETS = {
        0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10, 15, 25, 60};

    // Counts one answered request; `route` is a RouteLabel.
    void Record(const std::string& method, const std::string& route, int status, double seconds);

    // A value read each time the figures are asked for. `labels` is the text
    // inside the braces ("state=\"busy\""), or empty; `type` "gauge" or
    // "counter". Several values may share a name with different labels.
    void Add(const std::string& name, const std::string& help, const std::string& type,
             const std::string& labels, std::function<double()> read);

    // Every figure in the text exposition format.
    std::string Text();

    // The shortest decimal that reads back as `value` ("0.0025", "60"), as
    // label values and samples are written.
    static std::string Number(double value);

private:
    struct Latency {
        std::array<uint64_t, BUCKETS.size()> buckets{};
        uint64_t count = 0;
        double sum = 0;
    };
    struct Value {
        std::string name, help, type, labels;
        std::function<double()> read;
    };

    using RequestKey = std::tuple<std::string, std::string, int>;
    using LatencyKey = std::pair<std::string, std::string>;
    // Every worker counts every answer: the counts are kept in shards, each
    // thread in one of its own, so that workers do not queue for one lock.
    // The figures add the shards up.
    struct alignas(64) Shard {
        std::mutex mutex;
        std::map<RequestKey, uint64_t> requests;
        std::map<LatencyKey, Latency> latency;
    };
    static constexpr size_t SHARDS = 16;
    Shard& ShardOfThisThread();

    std::array<Shard, SHARDS> m_shards;
    std::mutex m_mutex;  // the values
    std::vector<Value> m_values;
};

}  // namespace devserver::ops
