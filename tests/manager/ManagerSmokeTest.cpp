/*
 * Opens a manager with only qorusb2.dll in its folder, so the search must get past the absent
 * first local name, then writes four bytes and closes.
 */
#include <gtest/gtest.h>

#include "IOManagerLibrary.h"
#include "ScenarioFolder.h"
#include "ScriptedHub.h"

using namespace testing_support;

TEST(ManagerSmoke, OpensSecondLocalModuleAndMovesBytes) {
    Hub().Reset();
    ScenarioFolder folder;
    folder.AddModule("qorusb2.dll");
    IOManagerLibrary library(folder.LibraryPath());
    ASSERT_TRUE(library.Complete()) << library.LoadError();
    ManagerUnderTest manager(library);
    FakeConfig config;
    EXPECT_TRUE(manager.Open(&config));
    EXPECT_EQ(4u, manager.Write("abcd", 4));
    EXPECT_TRUE(manager.Close());
}
