// The edition from the executable's file name on Windows, where the name ends in ".EXE" in any
// case and GetModuleFileNameW fills 256 UTF-16 units.

#include <windows.h>

#include <gtest/gtest.h>

#include "edition.hpp"
#include "platform/package.hpp"
#include "wine.hpp"

namespace tarnmenu {
namespace {

TEST(WinEdition, FromExecutablePath) {
    const std::string long_folder = "C:\\" + std::string(290, 'd') + "\\";
    struct Case {
        std::string path;
        std::string_view edition;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Larkspire.exe", kLarkspireEdition},
        {"D:\\apps\\larkspire.EXE", kLarkspireEdition},
        {"C:\\apps\\MyLarkspire.exe", kLarkspireEdition},
        {"C:\\apps\\lark\xC5\xBFp\xC4\xB1re.exe", kLarkspireEdition},  // long s, dotless i
        {"C:\\apps\\Larkspire-setup.exe", kTarnfieldEdition},
        {"C:\\apps\\Tarnfield.exe", kTarnfieldEdition},
        {"C:\\apps\\Larkspire", kTarnfieldEdition},          // the suffix belongs to the test
        {long_folder + "Larkspire.exe", kTarnfieldEdition},  // cut to 255 units
        {"", kTarnfieldEdition},
    };
    for (const auto& c : cases)
        EXPECT_EQ(edition_for_path(c.path), c.edition) << c.path;
}

// The running program's own path as GetModuleFileNameW gives it.
TEST(WinEdition, OwnExecutablePath) {
    const auto path = platform::executable_path();
    ASSERT_TRUE(path.has_value()) << path.error().debug();
    EXPECT_TRUE(path->ends_with("\\win_core_test.exe")) << *path;
    EXPECT_EQ(product_name(), kTarnfieldEdition);
    EXPECT_EQ(app_user_model_id(),
              "ExplorerMenuForTarnfield_w5hr3kq9ptn2c!ExplorerMenuForTarnfield");
}

// A process that does not run as a packaged application has no package folder.
TEST(WinPackage, UnpackagedProcessHasNoPackagePath) {
    const auto folder = platform::current_package_path();
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().is_os(APPMODEL_ERROR_NO_PACKAGE)) << folder.error().debug();
}

}  // namespace
}  // namespace tarnmenu
