// Group commit of score reports, on the service's group writer.
#include "server/social/CommitGroup.h"

namespace devserver::social {

nlohmann::json CommitGroup::Run(const std::function<nlohmann::json(Connection&)>& work) {
    nlohmann::json answer;
    // Assigned on every run: only the committed run's answer is left.
    m_writer.Run([&](Connection& c) { answer = work(c); });
    return answer;
}

}  // namespace devserver::social
