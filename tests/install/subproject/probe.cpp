// Compiles the client's public interface as a sub-project's game sees it.
#include <quorvel/Quorvel.h>

void ReportFromASubProject() {
    quorvel::Social::ReportLeaderboardScore("highscores", 1.0f);
}
