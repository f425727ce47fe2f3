// The edition of a running program whose file was replaced or removed after it started, as a
// package upgrade does: it still comes from the name the program was started as.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "edition.hpp"
#include "testkit/testkit.hpp"

namespace tarnmenu {
namespace {

namespace fs = std::filesystem;

// Runs a copy of the probe installed as `folder`/`name` with `mode`; its output lines.
std::vector<std::string> run_probe(const fs::path& folder, const std::string& name,
                                   const std::string& mode) {
    const fs::path program = folder / name;
    fs::copy_file(TARNMENU_EDITION_PROBE, program, fs::copy_options::overwrite_existing);
    const fs::path output = folder / (name + ".out");
    testkit::Process probe({program.string(), mode}, {.out = testkit::Redirect::to_file(output)});
    EXPECT_EQ(probe.wait(), 0) << name << " " << mode;
    return testkit::read_lines(output);
}

TEST(EditionAfterUpgrade, ComesFromTheNameTheProgramStartedAs) {
    testkit::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    const std::string larkspire_id = app_user_model_id_for(kLarkspireEdition);
    const std::string tarnfield_id = app_user_model_id_for(kTarnfieldEdition);
    struct Case {
        std::string name;
        std::string mode;
        std::string_view edition;
        std::string id;
    };
    const Case cases[] = {
        {"Larkspire", "", kLarkspireEdition, larkspire_id},
        {"Larkspire", "--replace-self", kLarkspireEdition, larkspire_id},
        {"Larkspire", "--remove-self", kLarkspireEdition, larkspire_id},
        // A file that is really named so keeps its whole name.
        {"Larkspire (deleted)", "", kTarnfieldEdition, tarnfield_id},
        {"Tarnfield", "--replace-self", kTarnfieldEdition, tarnfield_id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.mode);
        const auto lines = run_probe(dir.path(), c.name, c.mode);
        EXPECT_EQ(lines, (std::vector<std::string>{std::string(c.edition), c.id, folder}));
    }
}

}  // namespace
}  // namespace tarnmenu
