// Setting a parameter by its data-file word: the value goes where the
// file's line would put it, after the file's own lines, and a word, a value
// or a range the line would not take is refused with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/obj.h"
#include "core/param_set.h"
#include "core/params.h"
#include "core/quivermesh.h"
#include "core/world.h"
#include "scratch_dir.h"

namespace {

const char kBase[] =
    "#1.0 *** Quivermesh data file\n"
    "kspr 3\n"
    "cent 5\n"
    "mass 5 100 200 0 0 1 1\n"
    "mass 7 150 200 0 0 2 1\n"
    "spng 0 5 7 1 0.5 50\n";

class ParamSetTest : public ::testing::Test {
protected:
    // The data file that a load of text, with settings after it, leaves
    // behind, as the writer writes it.
    std::string loaded(const std::string &text, const std::vector<param_setting> &settings)
    {
        w.params = default_params;
        dir_.write("in.qmf", text);
        {
            load_overrides_scope scope(w, settings);
            EXPECT_EQ(load_file(w, dir_.file("in.qmf").c_str(), false), FS_OK);
        }
        EXPECT_EQ(save_file(w, dir_.file("out.qmf").c_str()), FS_OK);
        return dir_.read("out.qmf");
    }

    param_setting parsed(const std::string &arg)
    {
        param_setting s;
        std::string error;
        EXPECT_TRUE(parse_param_setting(arg, s, error)) << arg << ": " << error;
        return s;
    }

    qmtest::scratch_dir dir_{"qm-param-set-test"};
    World w;
};

// Each kind of word, set from the command line, leaves the structure and the
// parameters as the same line at the end of the file does; and differently
// from the file alone, so that the case sets something.
TEST_F(ParamSetTest, EachWordSetsWhatItsLineAtTheEndOfTheFileSets)
{
    struct set_case {
        const char *arg;
        const char *line;
    };
    const set_case cases[] = {
        {"cmas=2.5", "cmas 2.5"},
        {"elas=0.25", "elas 0.25"},
        {"kspr=150", "kspr 150"},
        {"kdmp=0.125", "kdmp 0.125"},
        {"fixm=1", "fixm 1"},
        {"shws=0", "shws 0"},
        {"cent=7", "cent 7"},
        {"cent=-1", "cent -1"},
        {"frce 0=1 10 30", "frce 0 1 10 30"},
        {"frce 2=1 -3 2.5", "frce 2 1 -3 2.5"},
        {"frce 3=1 20000 -0", "frce 3 1 20000 -0"},
        {"visc=0.5", "visc 0.5"},
        {"stck=2", "stck 2"},
        {"step=0.01", "step 0.01"},
        {"prec=0.001", "prec 0.001"},
        {"adpt=1", "adpt 1"},
        {"gsnp=15 1", "gsnp 15 1"},
        {"wall=1 0 1 0", "wall 1 0 1 0"},
        {"kspr= 1e2 ", "kspr 1e2"},
        {"step=+0.02", "step +0.02"},
    };
    const std::string alone = loaded(kBase, {});
    for (const set_case &c : cases) {
        SCOPED_TRACE(c.arg);
        std::string by_set = loaded(kBase, {parsed(c.arg)});
        EXPECT_EQ(by_set, loaded(std::string(kBase) + c.line + "\n", {}));
        EXPECT_NE(by_set, alone);
    }
}

TEST_F(ParamSetTest, SettingsComeAfterTheFilesLinesInTheirOrderAndOnlyOnLoad)
{
    loaded(kBase, {parsed("kspr=150"), parsed("frce 1=1 4 0.5")});
    EXPECT_EQ(w.params.cur_ks, 150.0);
    EXPECT_EQ(w.params.force_on[1], 1);
    EXPECT_EQ(w.params.cur_grav_val[1], 4.0);

    // An insert changes no parameter, with or without settings.
    w.params.cur_ks = 7.0;
    dir_.write("more.qmf", kBase);
    std::vector<param_setting> settings = {parsed("kspr=150")};
    load_overrides_scope scope(w, settings);
    ASSERT_EQ(load_file(w, dir_.file("more.qmf").c_str(), true), FS_OK);
    EXPECT_EQ(w.params.cur_ks, 7.0);
}

TEST_F(ParamSetTest, ParsingChangesNothing)
{
    param_setting s = parsed("kspr=150");
    EXPECT_EQ(w.params.cur_ks, default_params.cur_ks);
    EXPECT_EQ(s.word, "kspr");
    EXPECT_EQ(s.value, "150");
}

// Every refusal, with the message as a user sees it after "--set ".
TEST_F(ParamSetTest, WhatTheLineWouldNotTakeIsRefusedWithItsReason)
{
    struct error_case {
        const char *arg;
        const char *message;
    };
    const error_case cases[] = {
        // Out of the slider's range (the reader would clamp these).
        {"kspr=-1", "kspr=-1: Kspring must be between 0.01 and 10000000"},
        {"kspr=0", "kspr=0: Kspring must be between 0.01 and 10000000"},
        {"kdmp=-0.5", "kdmp=-0.5: Kdamp must be between 0 and 10000000"},
        {"cmas=20000000", "cmas=20000000: Mass must be between 0.01 and 10000000"},
        {"elas=1.5", "elas=1.5: Elasticity must be between 0 and 1"},
        {"step=0", "step=0: Time Step must be between 0.0001 and 1"},
        {"prec=2000", "prec=2000: Precision must be between 0.0001 and 1000"},
        {"visc=-1", "visc=-1: Viscosity must be between 0 and 10000000"},
        {"stck=-1", "stck=-1: Stickiness must be between 0 and 10000000"},
        {"gsnp=0.5 1", "gsnp=0.5 1: Grid spacing must be between 1 and 200"},
        {"frce 0=1 -5 0", "frce 0=1 -5 0: Gravity must be between 0 and 10000000"},
        {"frce 0=1 10 400", "frce 0=1 10 400: Direction must be between -360 and 360"},
        {"frce 1=1 5 -2", "frce 1=1 5 -2: Damping must be between 0 and 10000000"},
        {"frce 3=1 5 -1", "frce 3=1 5 -1: Exponent must be between 0 and 1000"},
        {"kspr=nan", "kspr=nan: Kspring must be between 0.01 and 10000000"},
        {"kspr=inf", "kspr=inf: Kspring must be between 0.01 and 10000000"},
        {"kspr=1e400", "kspr=1e400: Kspring must be between 0.01 and 10000000"},
        // Flags are 0 or 1, where the reader takes any integer.
        {"fixm=2", "fixm=2: fixm takes 0 or 1"},
        {"adpt=-1", "adpt=-1: adpt takes 0 or 1"},
        {"wall=1 1 1 2",
         "wall=1 1 1 2: wall takes four values of 0 or 1: top, left, right and bottom"},
        {"gsnp=20 3",
         "gsnp=20 3: gsnp takes two values: the grid spacing, then 0 or 1 (Grid Snap)"},
        {"frce 0=2 10 0",
         "frce 0=2 10 0: frce 0 takes three values: 0 or 1 (off or on), then the Gravity and the "
         "Direction"},
        {"cent=-2",
         "cent=-2: cent takes the identifier of a mass line of the file, or -1 for none"},
        // Malformed values: too few or too many fields, trailing text, an
        // integer that is not plain.
        {"kspr=", "kspr=: kspr takes one number"},
        {"kspr=1 2", "kspr=1 2: kspr takes one number"},
        {"kspr=12abc", "kspr=12abc: kspr takes one number"},
        {"kspr=abc", "kspr=abc: kspr takes one number"},
        {"fixm=1.5", "fixm=1.5: fixm takes 0 or 1"},
        {"fixm=4294967297", "fixm=4294967297: fixm takes 0 or 1"},
        {"wall=1 1 1", "wall=1 1 1: wall takes four values of 0 or 1: top, left, right and bottom"},
        {"frce 1=1 5",
         "frce 1=1 5: frce 1 takes three values: 0 or 1 (off or on), then the Magnitude and the "
         "Damping"},
        {"step=0.01\n", "step=0.01\n: step takes one number"},
        // Words.
        {"kspr", "kspr: needs the form WORD=VALUE, as kspr=150"},
        {"xyzw=1",
         "xyzw=1: 'xyzw' is not a parameter word; they are cmas, elas, kspr, kdmp, fixm, shws, "
         "cent, frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and wall"},
        {"ksprx=1",
         "ksprx=1: 'ksprx' is not a parameter word; they are cmas, elas, kspr, kdmp, "
         "fixm, shws, cent, frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and "
         "wall"},
        {"mass=1",
         "mass=1: 'mass' is not a parameter word; they are cmas, elas, kspr, kdmp, fixm, "
         "shws, cent, frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and wall"},
        {"=1",
         "=1: '' is not a parameter word; they are cmas, elas, kspr, kdmp, fixm, shws, cent, "
         "frce 0 to frce 3, visc, stck, step, prec, adpt, gsnp and wall"},
        {"frce=1 10 30",
         "frce=1 10 30: frce needs a force index, 0 to 3, after a blank: 'frce 0=1 10 30'"},
        {"frce 4=1 10 30",
         "frce 4=1 10 30: 'frce 4' is not a parameter word; a force is frce 0 to frce 3"},
        {"frce0=1 10 30",
         "frce0=1 10 30: 'frce0' is not a parameter word; a force is frce 0 to frce 3"},
    };
    for (const error_case &c : cases) {
        SCOPED_TRACE(c.arg);
        param_setting s;
        std::string error;
        EXPECT_FALSE(parse_param_setting(c.arg, s, error));
        EXPECT_EQ(error, c.message);
    }
}

// The ends of every slider's range are taken, the next doubles past them are
// not.
TEST_F(ParamSetTest, TheSlidersRangesAreClosed)
{
    for (size_t i = 0; i < param_word_count; i++) {
        const param_word &pw = param_words[i];
        if (pw.kind != PK_NUMBER)
            continue;
        SCOPED_TRACE(pw.word);
        double lo = slider_min(pw.slider, 0), hi = slider_max(pw.slider, 0);
        for (double v : {lo, hi, std::nextafter(lo, -1e300), std::nextafter(hi, 1e300)}) {
            char text[64];
            std::snprintf(text, sizeof text, "%s=%.17g", pw.word, v);
            param_setting s;
            std::string error;
            EXPECT_EQ(parse_param_setting(text, s, error), v >= lo && v <= hi) << text << error;
        }
    }
}

}  // namespace
