// Counting and writing out the figures.
#include "server/ops/Metrics.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <set>

namespace devserver::ops {
namespace {

// Label values are route labels and methods of our own, but escape anyway.
std::string Quoted(const std::string& value) {
    // The result includes the surrounding quotes, so callers add none. A raw newline would end the
    // sample's line early, so it becomes a backslash and an "n".
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Gives the shortest text that reads back as the same double, so 0.25 is written "0.25" and not
// padded with zeros. The result does not depend on the locale.
std::string Metrics::Number(double value) {
    // The exposition format's own spellings; to_chars would write "inf".
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    // to_chars writes no terminating zero, so the string is built up to the returned end. The
    // shortest form of a double takes at most 24 characters, so 32 bytes always hold it.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

Metrics::Shard& Metrics::ShardOfThisThread() {
    // Threads take shards in turn as they first count, so the workers of a
    // pool each have one.
    static std::atomic<size_t> s_next{0};
    // The index is drawn once per thread and kept for its lifetime. Once more than SHARDS threads
    // have counted, some share a shard, which is why Record still locks. Relaxed order is enough,
    // as only the number drawn matters.
    thread_local const size_t t_shard = s_next.fetch_add(1, std::memory_order_relaxed) % SHARDS;
    return m_shards[t_shard];
}

// Both maps are updated under one lock of the thread's own shard, so Text sees a request in the
// counter and the histogram or in neither.
void Metrics::Record(const std::string& method, const std::string& route, int status,
                     double seconds) {
    Shard& shard = ShardOfThisThread();
    std::lock_guard lock(shard.mutex);
    ++shard.requests[{method, route, status}];
    Latency& latency = shard.latency[{method, route}];
    // Buckets are cumulative: a request of 0.3 seconds counts in every bucket whose bound is 0.3
    // or more. One slower than the last bound raises only the count and the sum, and shows up
    // under "+Inf".
    for (size_t i = 0; i < BUCKETS.size(); ++i)
        if (seconds <= BUCKETS[i])
            ++latency.buckets[i];
    ++latency.count;
    latency.sum += seconds;
}

// `labels` is written between the braces as it stands, so it must already be escaped name="value"
// text. `read` runs on each call of Text, on the calling thread, so whatever it refers to must
// outlive its use there.
void Metrics::Add(const std::string& name, const std::string& help, const std::string& type,
                  const std::string& labels, std::function<double()> read) {
    std::lock_guard lock(m_mutex);
    m_values.push_back({name, help, type, labels, std::move(read)});
}

// Adds up the shards under one lock at a time, so recording threads are held up only while their
// own shard is read. The totals are therefore not a snapshot of a single instant: a request
// recorded meanwhile may be included or left for the next call.
std::string Metrics::Text() {
    std::vector<Value> values;
    {
        std::lock_guard lock(m_mutex);
        values = m_values;
    }
    std::map<RequestKey, uint64_t> requests;
    std::map<LatencyKey, Latency> latencies;
    for (Shard& shard : m_shards) {
        std::lock_guard lock(shard.mutex);
        for (const auto& [key, count] : shard.requests)
            requests[key] += count;
        for (const auto& [key, latency] : shard.latency) {
            Latency& total = latencies[key];
            for (size_t i = 0; i < BUCKETS.size(); ++i)
                total.buckets[i] += latency.buckets[i];
            total.count += latency.count;
            total.sum += latency.sum;
        }
    }
    std::string out;
    {
        out +=
            "# HELP quorvel_http_requests_total Requests answered, by method, route and status.\n"
            "# TYPE quorvel_http_requests_total counter\n";
        for (const auto& [key, count] : requests) {
            const auto& [method, route, status] = key;
            out += "quorvel_http_requests_total{method=" + Quoted(method) +
                   ",route=" + Quoted(route) + ",status=\"" + std::to_string(status) + "\"} " +
                   std::to_string(count) + "\n";
        }
        out +=
            "# HELP quorvel_http_request_duration_seconds Time from routing to the answer "
            "written.\n"
            "# TYPE quorvel_http_request_duration_seconds histogram\n";
        for (const auto& [key, latency] : latencies) {
            const std::string labels =
                "method=" + Quoted(key.first) + ",route=" + Quoted(key.second);
            // Written without a running sum, because Record already counted cumulatively; adding
            // the buckets up here would count requests twice.
            for (size_t i = 0; i < BUCKETS.size(); ++i)
                out += "quorvel_http_request_duration_seconds_bucket{" + labels + ",le=\"" +
                       Number(BUCKETS[i]) + "\"} " + std::to_string(latency.buckets[i]) + "\n";
            // The format wants the "+Inf" bucket to equal the count, so both are written from
            // `latency.count`.
            out += "quorvel_http_request_duration_seconds_bucket{" + labels + ",le=\"+Inf\"} " +
                   std::to_string(latency.count) + "\n";
            out += "quorvel_http_request_duration_seconds_sum{" + labels + "} " +
                   Number(latency.sum) + "\n";
            out += "quorvel_http_request_duration_seconds_count{" + labels + "} " +
                   std::to_string(latency.count) + "\n";
        }
    }
    // One family's lines must stay together; readers run outside the lock,
    // as they may take locks of their own.
    std::stable_sort(values.begin(), values.end(),
                     [](const Value& a, const Value& b) { return a.name < b.name; });
    // HELP and TYPE may appear once per name. The stable sort keeps registration order within a
    // name, so the texts given with its first Add are the ones used.
    std::set<std::string> described;
    for (const Value& v : values) {
        if (described.insert(v.name).second)
            out += "# HELP " + v.name + " " + v.help + "\n# TYPE " + v.name + " " + v.type + "\n";
        out +=
            v.name + (v.labels.empty() ? "" : "{" + v.labels + "}") + " " + Number(v.read()) + "\n";
    }
    return out;
}

}  // namespace devserver::ops
