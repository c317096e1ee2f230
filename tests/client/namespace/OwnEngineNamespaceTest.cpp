// A game with an engine of its own, named `engine` as engines are, includes
// every public header of the client beside it: nothing of ours sits outside
// the quorvel namespace, so both engines' names stay usable side by side.
#include <gtest/gtest.h>

#include <string>

// The game's own engine, declared before the client's headers...
namespace engine {
struct Loop {
    static std::string Frame(float) { return "the game's own loop"; }
};
class Log;
}  // namespace engine

#include "AllPublicHeaders.h"

// ...and grown after them, as a game's headers would be included in any order.
namespace engine {
class Log {
public:
    static std::string Info(const std::string& line) { return "game: " + line; }
};
struct Settings {
    int volume = 7;
};
}  // namespace engine

namespace {

TEST(OwnEngineNamespaceTest, TheGamesEngineAndTheClientsNamesLiveSideBySide) {
    EXPECT_EQ(engine::Loop::Frame(0.0f), "the game's own loop");
    EXPECT_EQ(engine::Log::Info("hi"), "game: hi");
    EXPECT_EQ(engine::Settings{}.volume, 7);

    quorvel::engine::Settings::Set("own_engine_probe", "ours");
    EXPECT_EQ(quorvel::engine::Settings::Get("own_engine_probe"), "ours");
    quorvel::engine::Loop::Frame(0.0f);
    EXPECT_FALSE(quorvel::Auth::IsAuthorized());
}

}  // namespace
