// A refusal of the social API: the HTTP status to answer and the error code
// that the page hands on to the game (the client's error codes).
#pragma once

#include <stdexcept>
#include <string>

namespace devserver::social {

// The error codes the game knows; the page forwards them unchanged.
enum PageCode : int {
    CODE_UNKNOWN = 1,
    CODE_NOT_AUTHORIZED = 2,
    CODE_NO_MESSAGE = 3,
    CODE_NO_CHANNEL = 4,
    CODE_NO_GAME_ID = 6,
    CODE_NO_SUCH_LEADERBOARD = 7,
    CODE_NO_LEADERBOARDS = 8,
    CODE_NO_ACHIEVEMENTS = 9,
    CODE_NOT_IN_GUILD = 11,
    CODE_NO_SUCH_ACHIEVEMENT = 12,
    CODE_WRONG_ACHIEVEMENT_TYPE = 13,
    CODE_ACHIEVEMENT_NOT_PUBLISHED = 14,
    CODE_REPORTS_TOO_OFTEN = 15,
    CODE_FAILED_TO_JOIN_CHANNEL = 16,
};

class PageError : public std::runtime_error {
public:
    PageError(int status, int code, const std::string& message)
        : std::runtime_error(message), m_status(status), m_code(code) {}
    int Status() const { return m_status; }
    int Code() const { return m_code; }

private:
    int m_status;
    int m_code;
};

}  // namespace devserver::social
