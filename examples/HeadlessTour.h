// The feature tour without a display: presses the tour's own buttons in
// turn (login, report a score, read the board, add guild experience, send a
// chat message) and prints every result line as it comes, so that a
// developer without a window sees the client at work.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quorvel/engine/core/Component.h"

namespace examples {

class QuorvelExample;

class HeadlessTour : public quorvel::engine::Component {
public:
    /// The feature tour screen whose buttons the tour presses.
    QuorvelExample* screen = nullptr;
    /// Where the lines go (written through, one at a time).
    std::ostream* out = nullptr;
    /// Real seconds each step may wait for its result.
    double stepSeconds = 30;

    bool finished() const { return m_Ready && m_Step >= m_Steps.size(); }
    /// Steps whose result never came within their time.
    int timedOut() const { return m_TimedOut; }

    void Start() override;
    void Update() override;

private:
    struct Step {
        std::string name;
        std::function<void()> press;
        std::function<bool()> answered;
    };
    void Print(const std::string& line);
    void Begin();

    std::vector<Step> m_Steps;
    bool m_Ready = false;  // the steps are set up (at Start)
    size_t m_Step = 0;
    bool m_Waiting = false;
    double m_Deadline = 0;
    size_t m_SeenEntries = 0;
    int m_TimedOut = 0;
};

}  // namespace examples
