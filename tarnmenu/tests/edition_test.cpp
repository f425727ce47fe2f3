/*
 * Tests to_upper_full, edition_for_path and the app user model id helpers. edition_for_path
 * upper-cases the path with full Unicode mapping, then picks kLarkspireEdition only when the
 * result ends in LARKSPIRE. Any other path picks kTarnfieldEdition, including one that is invalid
 * UTF-8 or that is cut at 255 UTF-16 units. product_name and app_user_model_id are checked to
 * yield one shared object across threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "edition.hpp"
#include "platform/package.hpp"
#include "upper_case.hpp"

namespace tarnmenu {
namespace {

// Decodes UTF-8, applies the full upper-case mapping and re-encodes; the decode result is
// dereferenced, so only valid UTF-8 may be passed.
std::string upper(std::string_view text) {
    return base::encode_utf8(to_upper_full(*base::decode_utf8(text)));
}

// Full mapping can lengthen text: ß gives SS, the ﬁ ligature gives FI. A character already upper
// case, such as the Kelvin sign, is left as it is.
TEST(UpperCase, FullMappingIncludingExpansions) {
    struct Case {
        const char* text;
        const char* upper;
    };
    const Case cases[] = {
        {"larkspire", "LARKSPIRE"},
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},                               // ß -> SS
        {"\xEF\xAC\x81le", "FILE"},                // ﬁ ligature -> FI
        {"lark\xC5\xBFp\xC4\xB1re", "LARKSPIRE"},  // long s, dotless i
        {"\xC3\xA4\xCF\x83", "\xC3\x84\xCE\xA3"},  // ä σ -> Ä Σ
        {"\xE1\xBE\x80", "\xE1\xBC\x88\xCE\x99"},  // ᾀ -> ἈΙ
        {"\xC5\x89", "\xCA\xBCN"},                 // ŉ -> ʼN
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // Deseret, outside the BMP
        {"\xE2\x84\xAA", "\xE2\x84\xAA"},          // Kelvin sign stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(upper(c.text), c.upper) << c.text;
}

// A 246-character prefix plus "Larkspire" is exactly 255 units and still matches. At 247, the cut
// removes the final "e", so the path falls back to kTarnfieldEdition.
TEST(Edition, FromExecutablePath) {
    const std::string long_folder = "/" + std::string(290, 'd') + "/";
    struct Case {
        std::string path;
        std::string_view edition;
    };
    const Case cases[] = {
        {"/opt/app/Larkspire", kLarkspireEdition},
        {"/opt/app/larkspire", kLarkspireEdition},
        {"/opt/app/LARKSPIRE", kLarkspireEdition},
        {"/opt/app/MyLarkspire", kLarkspireEdition},
        {"/opt/app/lark\xC5\xBFp\xC4\xB1re", kLarkspireEdition},  // full upper-casing
        {"/opt/app/Larkspire-setup", kTarnfieldEdition},
        {"/opt/app/Tarnfield", kTarnfieldEdition},
        {"/opt/app/Larkspire.exe", kTarnfieldEdition},  // no executable suffix here
        {"Larkspir", kTarnfieldEdition},
        {"", kTarnfieldEdition},
        {long_folder + "Larkspire", kTarnfieldEdition},            // cut to 255 units
        {std::string(246, 'a') + "Larkspire", kLarkspireEdition},  // exactly 255 units
        {std::string(247, 'a') + "Larkspire", kTarnfieldEdition},
        {"/opt/\xFF/Larkspire", kTarnfieldEdition},  // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(edition_for_path(c.path), c.edition) << c.path;

    // A character outside the BMP takes two units; a cut through it leaves no valid text.
    const std::string astral = std::string(254, 'a') + "\xF0\x90\x90\x80" + "Larkspire";
    EXPECT_EQ(edition_for_path(astral), kTarnfieldEdition);
}

// "Tarnfield" is matched regardless of case; any other name, known or not, gets the Larkspire id.
TEST(Edition, ApplicationUserModelId) {
    EXPECT_EQ(app_user_model_id_for("Tarnfield"),
              "ExplorerMenuForTarnfield_w5hr3kq9ptn2c!ExplorerMenuForTarnfield");
    EXPECT_EQ(app_user_model_id_for("TARNFIELD"),
              "ExplorerMenuForTarnfield_w5hr3kq9ptn2c!ExplorerMenuForTarnfield");
    EXPECT_EQ(app_user_model_id_for("Larkspire"),
              "ExplorerMenuForLarkspire_w5hr3kq9ptn2c!ExplorerMenuForLarkspire");
    EXPECT_EQ(app_user_model_id_for("Other"),
              "ExplorerMenuForLarkspire_w5hr3kq9ptn2c!ExplorerMenuForLarkspire");
}

// Eight threads take the address of each value. A single distinct address per set shows every
// thread received the same object.
TEST(Edition, OneValueForEveryThread) {
    std::vector<std::thread> threads;
    std::vector<const std::string*> names(8);
    std::vector<const std::string*> ids(8);
    for (std::size_t i = 0; i < names.size(); ++i) {
        threads.emplace_back([&, i] {
            ids[i] = &app_user_model_id();
            names[i] = &product_name();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<const std::string*>(names.begin(), names.end()).size(), 1U);
    EXPECT_EQ(std::set<const std::string*>(ids.begin(), ids.end()).size(), 1U);
    // The test program is not called ...Larkspire.
    EXPECT_EQ(product_name(), kTarnfieldEdition);
    EXPECT_EQ(*ids[0], app_user_model_id_for(kTarnfieldEdition));
}

}  // namespace
}  // namespace tarnmenu
