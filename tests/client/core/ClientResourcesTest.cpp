// The files the client reads at run time travel inside the library: a game
// built anywhere finds them without a resources folder, and a folder that
// holds its own copy wins.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "quorvel/client/core/ClientResources.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/support/EngineTest.h"

namespace {

class ClientResourcesTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The tests' environment names the tree's resources; a game's has none.
        ::unsetenv("QUORVEL_RESOURCES");
        quorvel::engine::Settings::Set("resources", dataDir + "/empty-resources");
    }
};

std::string TreeFile(const std::string& name) {
    std::ifstream in(std::string(QV_RESOURCES_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* const CARRIED[] = {"quorvel/service_template.json", "quorvel/error_page.html"};

TEST_F(ClientResourcesTest, WithoutAFolderTheCarriedCopiesAreTheTreesFilesByteForByte) {
    for (const char* name : CARRIED) {
        std::string tree = TreeFile(name);
        ASSERT_FALSE(tree.empty()) << name;
        auto read = quorvel::ClientResources::Read(name);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(*read, tree) << name;
    }
    EXPECT_FALSE(quorvel::ClientResources::Read("quorvel/none.html"));
    EXPECT_FALSE(quorvel::ClientResources::Read("game/fonts/DejaVuSans-Bold.ttf"))
        << "the game's assets are not the client's to carry";
}

TEST_F(ClientResourcesTest, AFileInTheResourcesFolderWinsOverTheCarriedCopy) {
    const std::string folder = dataDir + "/own-resources";
    quorvel::engine::Settings::Set("resources", folder);
    ASSERT_TRUE(quorvel::engine::DataFolder::WriteFileAtomic(folder + "/quorvel/error_page.html",
                                                             "<p>our own</p>"));
    EXPECT_EQ(quorvel::ClientResources::Read("quorvel/error_page.html"), "<p>our own</p>");
    EXPECT_EQ(quorvel::ClientResources::Read("quorvel/service_template.json"),
              TreeFile("quorvel/service_template.json"))
        << "the other file still comes from the library";
}

}  // namespace
