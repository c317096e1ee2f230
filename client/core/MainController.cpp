// MainController forwards to the service object and queues the window commands.
#include "quorvel/client/core/MainController.h"

namespace quorvel {

// Turns the game's calls into work for QuorvelSystem and keeps no state of its own. Start-up and
// the showing, hiding and placing of the window pass straight through, while the page's screens go
// out as commands whose `true` asks for the window as well. Two calls use the base class's helpers
// instead: one has an argument to fill in, the other wants a typed reply.
void MainController::Init(std::shared_ptr<Config> config) { QuorvelSystem::InitializeQuorvel(std::move(config)); }
void MainController::Open() { QuorvelSystem::OpenQuorvel(); }
void MainController::Close() { QuorvelSystem::CloseQuorvel(); }

void MainController::OpenLeaderboards(ResponseCallback cb) {
    QuorvelSystem::EvaluateCommand(quorvel::Command::OpenLeaderBoards, true, std::move(cb));
}
void MainController::OpenAchievements(ResponseCallback cb) {
    QuorvelSystem::EvaluateCommand(quorvel::Command::OpenAchievements, true, std::move(cb));
}
void MainController::OpenFriends(ResponseCallback cb) {
    QuorvelSystem::EvaluateCommand(quorvel::Command::OpenFriends, true, std::move(cb));
}
void MainController::OpenGuilds(ResponseCallback cb) {
    QuorvelSystem::EvaluateCommand(quorvel::Command::OpenGuilds, true, std::move(cb));
}
void MainController::OpenMyGuild(ResponseCallback cb) {
    QuorvelSystem::EvaluateCommand(quorvel::Command::OpenMyGuild, true, std::move(cb));
}
// The id fills the quoted slot of the template, so the id general gives apiOpenChannel('general').
void MainController::OpenChannel(const std::string& channelId, ResponseCallback cb) {
    EvalCodeAndOpen(quorvel::Command::OpenChannel, std::move(cb), {channelId});
}
void MainController::SetFrame(const engine::Rect& rect) { QuorvelSystem::SetFrame(rect); }
void MainController::SetCloseButtonVisible(bool visible) { QuorvelSystem::SetCloseButtonVisible(visible); }

void MainController::GetPlayerPublicInfo(std::function<void(const GetPlayerPublicInfoResponseData&)> cb) {
    EvalCodeAdvanced<GetPlayerPublicInfoResponseData>(quorvel::Command::GetPlayerPublicInfo, std::move(cb));
}

}  // namespace quorvel
