// What an operator reads from the running program: standard output that
// carries the access log holds JSON lines only (no banner, no health
// checks, a 404 with its path but never its query), and /metrics passes
// Prometheus' own checker with short bucket labels and the process figures.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server/ops/Metrics.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

// Nothing here removes the directory: each test does so as its last step, once the process has
// exited. A port of 0 means the program never told where it listens.
struct Running {
    fs::path dir;
    std::unique_ptr<testsupport::ChildProcess> process;
    int port = 0;
};

// The program with its access log on standard output; its port is read from
// the "listening" line, which must then come on standard error.
Running Launch() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qvops-XXXXXX";
    Running r;
    r.dir = ::mkdtemp(pattern);
    // Port 0 lets the system pick a free port, so a launch does not collide with a program already
    // running. The real number is known only from the line awaited below.
    r.process = std::make_unique<testsupport::ChildProcess>(
        std::vector<std::string>{QV_DEVSERVER_BINARY, "--port", "0", "--data",
                                 (r.dir / "data").string(), "--access-log", "-"});
    const std::regex listening(R"(quorvel-devserver listening on http://127\.0\.0\.1:(\d+))");
    // The callback sees one line at a time and ends the wait by returning true. If no line fits in
    // the time given, the port stays 0, which the tests assert on before they connect.
    r.process->WaitForErrLine(
        [&](const std::string& line) {
            std::smatch m;
            // The whole line has to match, so a line with anything before or after the address is
            // passed over.
            if (!std::regex_match(line, m, listening))
                return false;
            r.port = std::stoi(m[1]);
            return true;
        },
        30);
    return r;
}

// Five requests go out before the log is read, but just two lines may come of them: the 404 and
// the metrics request. A banner or a logged health check would raise the count.
TEST(OpsOutput, AccessLogOnStandardOutputHoldsOnlyItsJsonLines) {
    Running r = Launch();
    ASSERT_GT(r.port, 0) << r.process->Output();
    httplib::Client client("127.0.0.1", r.port);
    // The count matters: the counter read near the end must say exactly 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(client.Get("/healthz")->status, 200);
    const std::string secret = "q-secret-in-the-query";
    ASSERT_EQ(client.Get("/no/such/page?token=" + secret)->status, 404);
    ASSERT_EQ(client.Get("/metrics")->status, 200);
    // The line of the last request comes once its answer is out.
    ASSERT_TRUE(r.process->WaitForLine(
        [](const std::string& line) { return line.find("\"/metrics\"") != std::string::npos; }, 10))
        << r.process->Output();
    const std::vector<std::string> lines = r.process->Lines();
    ASSERT_EQ(lines.size(), 2u) << r.process->Output();
    for (const std::string& line : lines) {
        // With exceptions turned off, a line that is no JSON gives a discarded value, which is no
        // object. The assertion then fails and shows the line instead of the parser throwing.
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << "not a JSON line: " << line;
        EXPECT_NE(entry.value("route", ""), "/healthz") << line;
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // The requests were made one after the other, so the 404 comes first. Its route is the fixed
    // word "unmatched", and the path is what tells the operator which page was asked for.
    const auto missing = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(missing.value("status", 0), 404);
    EXPECT_EQ(missing.value("route", ""), "unmatched");
    EXPECT_EQ(missing.value("path", ""), "/no/such/page");
    EXPECT_FALSE(nlohmann::json::parse(lines[1]).contains("path")) << "a path on a found route";
    // The checks are still counted.
    EXPECT_NE(
        client.Get("/metrics")
            ->body.find(
                "quorvel_http_requests_total{method=\"GET\",route=\"/healthz\",status=\"200\"} 3"),
        std::string::npos);
    // A stop by SIGTERM must end in exit code 0. The directory goes only after that, when the
    // program no longer uses it.
    r.process->Signal(SIGTERM);
    EXPECT_EQ(r.process->Wait(20), 0);
    // With an error code passed in, a failed removal does not throw and so does not fail the test.
    std::error_code ec;
    fs::remove_all(r.dir, ec);
}

TEST(OpsOutput, MetricsPassPromtoolWithShortBucketsAndProcessFigures) {
    Running r = Launch();
    ASSERT_GT(r.port, 0) << r.process->Output();
    httplib::Client client("127.0.0.1", r.port);
    ASSERT_EQ(client.Get("/healthz")->status, 200);
    ASSERT_EQ(client.Get("/no/such/page")->status, 404);
    const std::string text = client.Get("/metrics")->body;
    // The newline before a name and the space after it tie the match to a sample line; a HELP or
    // TYPE line that mentions the name would not do.
    for (const char* expected :
         {"le=\"0.0025\"}", "le=\"0.1\"}", "le=\"25\"}", "le=\"60\"}", "le=\"+Inf\"}",
          "\nprocess_cpu_seconds_total ", "\nprocess_resident_memory_bytes ",
          "\nprocess_virtual_memory_bytes ", "\nprocess_open_fds ", "\nprocess_max_fds ",
          "# TYPE process_cpu_seconds_total counter\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << "missing " << expected;
    // Printed with 17 digits, 0.1 becomes 0.10000000000000001, and that run of zeros is what this
    // search catches.
    EXPECT_EQ(text.find("00000"), std::string::npos) << "a long decimal in:\n" << text;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\nprocess_start_time_seconds (\S+)\n)")));
    const double started = std::stod(m[1]);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The value must be seconds since the epoch. Seconds since boot would fall far below the
    // window and milliseconds far above it; the 5 seconds on top allow for rounding and small
    // clock steps.
    EXPECT_GT(started, now - 600);
    EXPECT_LE(started, now + 5);
    ASSERT_TRUE(
        std::regex_search(text, m, std::regex(R"(\nprocess_resident_memory_bytes (\S+)\n)")));
    // The figure must be in bytes: 20 MiB counted in pages of 4 KiB would be just 5120 and fail
    // here.
    EXPECT_GT(std::stod(m[1]), 1e6);
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\nprocess_open_fds (\S+)\n)")));
    // Standard input, output and error alone make three.
    EXPECT_GE(std::stod(m[1]), 3);

    // A developer's machine without the tool skips the rest, but where CI is set its absence is a
    // failure, so the check cannot drop out unnoticed.
    if (std::system("command -v promtool >/dev/null 2>&1") != 0) {
        if (std::getenv("CI"))
            FAIL() << "promtool is missing (deps list the prometheus package)";
        GTEST_SKIP() << "promtool is not installed";
    }
    const fs::path metrics = r.dir / "metrics.txt", report = r.dir / "promtool.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // promtool opens it.
    std::ofstream(metrics) << text;
    const std::string command =
        "promtool check metrics <'" + metrics.string() + "' >'" + report.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(report);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both the status and the silence count: a mere remark from promtool fails the test too.
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "") << "promtool finds fault with:\n" << text;
    r.process->Signal(SIGTERM);
    EXPECT_EQ(r.process->Wait(20), 0);
    std::error_code ec;
    fs::remove_all(r.dir, ec);
}

TEST(OpsOutput, CountsFromManyThreadsAddUpInOneLineEach) {
    // Each thread counts into a shard of its own; the figures must still
    // be one line per route and status, with every answer counted once.
    devserver::ops::Metrics metrics;
    // THREADS must be even, as half the threads record 200 and half 503: 12 * 500 = 6000 for each
    // status and 12000 together.
    constexpr int THREADS = 24, EACH = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&metrics, t] {
            for (int i = 0; i < EACH; ++i)
                metrics.Record("GET", "/healthz", t % 2 ? 200 : 503, 0.002);
        });
    for (auto& t : threads)
        t.join();
    const std::string text = metrics.Text();
    const std::string total = std::to_string(THREADS / 2 * EACH);
    // The duration lines have no status label, so they hold both halves. Buckets are cumulative:
    // 0.002 lies above 0.001, which stays at 0, and within 0.0025, which holds all 12000.
    for (const std::string& line :
         {"quorvel_http_requests_total{method=\"GET\",route=\"/healthz\",status=\"200\"} " + total + "\n",
          "quorvel_http_requests_total{method=\"GET\",route=\"/healthz\",status=\"503\"} " + total + "\n",
          "quorvel_http_request_duration_seconds_count{method=\"GET\",route=\"/healthz\"} " +
              std::to_string(THREADS * EACH) + "\n",
          std::string("quorvel_http_request_duration_seconds_bucket{method=\"GET\",route=\"/healthz\",le=\"0.001\"} 0\n"),
          "quorvel_http_request_duration_seconds_bucket{method=\"GET\",route=\"/healthz\",le=\"0.0025\"} " +
              std::to_string(THREADS * EACH) + "\n"}) {
        // The newline that ends each expected line keeps 6000 from matching the start of a longer
        // number. If nothing is found, at + 1 wraps round to 0 and the second search finds nothing
        // either, so just the first check fails.
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << "missing " << line << " in:\n" << text;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "twice: " << line;
    }
}

TEST(OpsOutput, NumbersAreTheShortestDecimalThatReadsBack) {
    // The large value has a fraction that binary holds exactly. Six significant digits, the usual
    // default of streams, would lose both the fraction and the last digits of the seconds.
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.0025, "0.0025"},
                 {0.001, "0.001"},
                 {0.1, "0.1"},
                 {60, "60"},
                 {1767225600.25, "1767225600.25"},
                 {std::numeric_limits<double>::infinity(), "+Inf"},
                 {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
    // Texts are compared rather than numbers, since NaN is not equal even to itself.
    for (const auto& c : cases)
        EXPECT_EQ(devserver::ops::Metrics::Number(c.value), c.text) << c.value;
}

}  // namespace
