// SPDX-License-Identifier: MIT
// Load options: leniency for missing libraries and unknown statements, confinement, threads, progress and cancelling.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "fixture.h"
#include "invariants.h"
#include "pek/objreader.h"
#include "readalike.h"
#include "sources.h"

using namespace pektest;

namespace {

// Every message the library sends while one is taken, as "[warning] text" or "[failure] text".
class TakenMessages {
public:
    // The library takes one message function at a time, passed with no model or load to tie it to.
    // Two of these objects must therefore not overlap: the second would take the messages of the
    // first. A test that calls loadWith, which has one of its own, must not hold another across
    // the call.
    TakenMessages() { pekSetMessageFunc(take, this); }
    // Passing nulls takes the function out before the object dies, so a later message can't reach
    // a dangling this. It does not put back a function that was set before.
    ~TakenMessages() { pekSetMessageFunc(nullptr, nullptr); }
    // Gives a copy made under the lock, so the caller can walk it without holding mutex_.
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    // Static because the library wants a plain function pointer; the object comes back through
    // context, where the constructor put this.
    static void take(void* context, int kind, const char* text)
    {
        auto* self = static_cast<TakenMessages*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        // Every kind other than PEK_MESSAGE_WARNING is tagged as a failure. The text is copied
        // into the string, so the pointer need not outlive the call.
        self->lines_.push_back(std::string(kind == PEK_MESSAGE_WARNING ? "[warning] " : "[failure] ") + text);
    }
    // Guards lines_ on both the writing and the reading side, so messages may come from any
    // thread.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Options with only the flags set. The braces zero all the rest, so threads is 0 and progress is
// null until a test sets them. The size must be filled in, since the library refuses options whose
// size is too small.
PEKloadoptions optionsWith(unsigned flags)
{
    PEKloadoptions options{};
    options.size = sizeof options;
    options.flags = flags;
    return options;
}

// What a load gave: "null: message" or the model's description, and its messages, with the
// directory the files are in written as DIR.
struct Loaded {
    // loadWith puts the bare word "model" here on success; a test that compares contents calls
    // describe() on the model itself.
    std::string result;
    std::vector<std::string> messages;
    // Null exactly when result starts with "null: ".
    ModelPtr model;
};

// Makes texts comparable between runs, as the temporary directory has another name each time. With
// dir "/tmp/x", the text "/tmp/x/sub//tmp/x/sub/in.mtl" becomes "DIR/sub/DIR/sub/in.mtl".
std::string withDir(std::string text, const std::string& dir)
{
    // The search starts over from the front after each replacement, so it ends only if dir is not
    // empty and does not occur in "DIR" itself.
    for (size_t at; (at = text.find(dir)) != std::string::npos;)
        text.replace(at, dir.size(), "DIR");
    return text;
}

// Loads one file and gathers all that can be seen of it from outside. The options may be null,
// which gives the default behaviour. The message function is in place only while this runs,
// because taken is made before the load and dies on return.
Loaded loadWith(const std::string& path, const PEKloadoptions* options, const std::string& dir)
{
    Loaded loaded;
    TakenMessages taken;
    // Filled beforehand so that a load that fails without writing its message shows as "null:
    // untouched" and matches no expected text.
    char error[512] = "untouched";
    loaded.model.reset(pekLoadOBJWith(path.c_str(), options, error, sizeof error));
    // The error buffer is looked at only when no model came back.
    loaded.result = loaded.model ? "model" : withDir(std::string("null: ") + error, dir);
    for (const std::string& line : taken.lines())
        loaded.messages.push_back(withDir(line, dir));
    return loaded;
}

// The smallest model with a face. It names no material, so the library and usemtl lines a case
// puts before it decide which one the face gets.
const char triangle[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

}  // namespace

// Runs a table of small models through loadWith and compares the result, the messages in order and
// the material counts. The two leniency flags are tried alone and together, to show that neither
// one softens what belongs to the other.
TEST(LoadOptions, MissingLibrariesFailOrWarn)
{
    TempDir dir;
    dir.write("red.mtl", "newmtl red\nKd 1 0 0\n");
    // Writing a file below it makes dir.mtl a directory: a name that exists and yet can't be read
    // as a library.
    dir.write("dir.mtl/keep", "");
    // The blank in the name matters: the line "mtllib my reds.mtl" can mean this one file or two
    // files, and the whole line is tried first.
    dir.write("my reds.mtl", "newmtl red\nKd 1 0 0\n");
    // Makes a directory named "red.mtl red.mtl", the whole rest of one case's mtllib line. The
    // reader must pass over it and take the two words, which both name the real red.mtl; reading
    // that twice still leaves one red.
    dir.write("red.mtl red.mtl/keep", "");
    // What a usemtl gives when no library supplied red. It is a warning whatever the flags are,
    // and comes after the line about the library.
    const std::string lacksRed = "[warning] pekFindMaterial():  can't find material \"red\".";
    const struct {
        const char* name;
        std::string obj;
        unsigned flags;
        std::string result;
        // Compared as a whole list, so an extra, absent or reordered line fails the case. In the
        // case with both flags the library's line comes first although "vw 1" stands before the
        // mtllib line.
        std::vector<std::string> messages;
        // The expected nummaterials. One newmtl gives 2, since red lands at index 1 behind the
        // material at index 0; a load that read no library has 0.
        GLuint materials;
    } cases[] = {
        {"a missing library fails by default",
         "mtllib absent.mtl\nusemtl red\n" + std::string(triangle),
         0,
         "null: pekReadMTL() failed: can't open material file \"DIR/absent.mtl\".",
         {},
         0},
        {"a missing library warns, and its materials are missing",
         "mtllib absent.mtl\nusemtl red\n" + std::string(triangle),
         PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model",
         {"[warning] pekReadMTL() warning: can't open material file \"DIR/absent.mtl\".", lacksRed},
         0},
        {"the other libraries still give theirs",
         "mtllib absent.mtl\nmtllib red.mtl\nmtllib gone.mtl\nusemtl red\n" + std::string(triangle),
         PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model",
         {"[warning] pekReadMTL() warning: can't open material file \"DIR/absent.mtl\".",
          "[warning] pekReadMTL() warning: can't open material file \"DIR/gone.mtl\"."},
         2},
        {"each library of a line is read, and a missing one fails",
         "mtllib red.mtl absent.mtl\nusemtl red\n" + std::string(triangle),
         0,
         "null: pekReadMTL() failed: can't open material file \"DIR/absent.mtl\".",
         {},
         0},
        {"or warns, each on its own",
         "mtllib absent.mtl red.mtl gone.mtl\nusemtl red\n" + std::string(triangle),
         PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model",
         {"[warning] pekReadMTL() warning: can't open material file \"DIR/absent.mtl\".",
          "[warning] pekReadMTL() warning: can't open material file \"DIR/gone.mtl\"."},
         2},
        {"a file the whole line names is the one library",
         "mtllib my reds.mtl \r\nusemtl red\n" + std::string(triangle),
         0,
         "model",
         {},
         2},
        {"a directory it names is none: its words are read",
         "mtllib red.mtl red.mtl\nusemtl red\n" + std::string(triangle),
         0,
         "model",
         {},
         2},
        {"an unreadable library fails by default",
         "mtllib dir.mtl\n" + std::string(triangle),
         0,
         "null: pekReadMTL() failed: can't read material file \"DIR/dir.mtl\": Is a directory.",
         {},
         0},
        {"an unreadable library warns",
         "mtllib dir.mtl\n" + std::string(triangle),
         PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model",
         {"[warning] pekReadMTL() warning: can't read material file \"DIR/dir.mtl\": Is a directory."},
         0},
        {"the other flag leaves a missing library a failure",
         "mtllib absent.mtl\n" + std::string(triangle),
         PEK_LOAD_UNKNOWN_STATEMENT_WARNS,
         "null: pekReadMTL() failed: can't open material file \"DIR/absent.mtl\".",
         {},
         0},
        {"an unknown statement fails by default",
         "v 0 0 0\nvw 1\n" + std::string(triangle),
         0,
         "null: pekFirstPass(): Unknown token \"vw\".",
         {},
         0},
        {"an unknown statement is skipped with one line for all",
         "vw 1\n" + std::string(triangle) + "vx 2 3\nvw\n",
         PEK_LOAD_UNKNOWN_STATEMENT_WARNS,
         "model",
         {"[warning] pekReadOBJ() warning: skipped 3 unknown statements in \"DIR/m.obj\", the first \"vw\"."},
         0},
        {"one skipped statement",
         "vq\n" + std::string(triangle),
         PEK_LOAD_UNKNOWN_STATEMENT_WARNS,
         "model",
         {"[warning] pekReadOBJ() warning: skipped 1 unknown statement in \"DIR/m.obj\", the first \"vq\"."},
         0},
        {"the other flag leaves an unknown statement a failure",
         "vw 1\n" + std::string(triangle),
         PEK_LOAD_MISSING_LIBRARY_WARNS,
         "null: pekFirstPass(): Unknown token \"vw\".",
         {},
         0},
        {"both, the libraries' lines first",
         "vw 1\nmtllib absent.mtl\n" + std::string(triangle),
         PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS,
         "model",
         {"[warning] pekReadMTL() warning: can't open material file \"DIR/absent.mtl\".",
          "[warning] pekReadOBJ() warning: skipped 1 unknown statement in \"DIR/m.obj\", the first \"vw\"."},
         0},
        {"a failed load prints no warnings",
         "vw 1\nmtllib absent.mtl\nf 1 2\ng " + std::string(70000, 'x') + "\n",
         PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS,
         "null: pekReadOBJ() failed: a name longer than 65536 bytes in \"DIR/m.obj\".",
         {},
         0},
    };
    // Each case writes the same m.obj anew, which is why the expected texts can all say
    // "DIR/m.obj".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("m.obj", c.obj);
        PEKloadoptions options = optionsWith(c.flags);
        Loaded loaded = loadWith(path, &options, dir.dir());
        EXPECT_EQ(loaded.result, c.result);
        // A failed load must leave this empty even when it met things that would warn. The last
        // case has an unknown statement and a missing library before a group name of 70000 bytes,
        // over the limit of 65536, and still expects the failure alone.
        EXPECT_EQ(loaded.messages, c.messages);
        if (loaded.model) {
            EXPECT_EQ(invariantViolation(loaded.model.get()), "");
            EXPECT_EQ(loaded.model->numvertices, c.obj.find("v 0 0 0\nv 0 0 0") != std::string::npos ? 4u : 3u);
            EXPECT_EQ(loaded.model->numtriangles, 1u);
            EXPECT_EQ(loaded.model->nummaterials, c.materials);
            // The face must point at red, index 1, when a library gave it, and fall back to 0 when
            // usemtl found nothing.
            EXPECT_EQ(loaded.model->triangles[0].material, c.materials ? 1u : 0u);
        }
    }
}

// The other tests take the messages through a function; this one sets none and looks at where they
// go then.
TEST(LoadOptions, WarningsGoToStandardErrorWithoutAMessageFunction)
{
    TempDir dir;
    const std::string path = dir.write("m.obj", "mtllib absent.mtl\nvw\n" + std::string(triangle));
    // Run as a child so that what it writes to its two streams comes back apart, in r.out and
    // r.err.
    ChildResult r = runChild([&] {
        PEKloadoptions options = optionsWith(PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
        char error[256];
        PEKmodel* m = pekLoadOBJWith(path.c_str(), &options, error, sizeof error);
        std::printf("%s\n", m ? "model" : error);
        pekDelete(m);
    });
    // The output holds the test's own line and nothing more, so the warnings stayed off standard
    // output.
    EXPECT_EQ(r.out, "model\n");
    // There is no "[warning] " in front here, as that tag is added by TakenMessages::take and not
    // by the library.
    EXPECT_EQ(withDir(r.err, dir.dir()),
              "pekReadMTL() warning: can't open material file \"DIR/absent.mtl\".\n"
              "pekReadOBJ() warning: skipped 1 unknown statement in \"DIR/m.obj\", the first \"vw\".\n");
}

// The model lies in sub, so sub is the folder the libraries must stay in, and DIR above it is
// outside. Names that climb, absolute names and symbolic links are tried with confinement, and
// some of them again without it, to show that it is the flag that refuses them.
TEST(LoadOptions, ConfinementKeepsLibrariesInsideTheModelsFolder)
{
    TempDir dir;
    // Each library defines a material of another name (out, in, top, two), so the material that
    // arrives tells which file was really read.
    dir.write("out.mtl", "newmtl out\n");
    dir.write("sub/mats/in.mtl", "newmtl in\n");
    dir.write("sub/in.mtl", "newmtl top\n");
    dir.write("two words.mtl", "newmtl two\n");
    // The links are asserted rather than expected, since the cases that use them would mean
    // nothing without them.
    ASSERT_EQ(symlink((dir.dir() + "/out.mtl").c_str(), dir.path("sub/linkout.mtl").c_str()), 0);
    // A relative target counts from the link's own directory, so this leads to sub/mats/in.mtl and
    // stays inside.
    ASSERT_EQ(symlink("mats/in.mtl", dir.path("sub/linkin.mtl").c_str()), 0);
    // The name "up/out.mtl" holds no ".." of its own, yet it leads to DIR/out.mtl. Only following
    // the link shows that it leaves the folder.
    ASSERT_EQ(symlink("..", dir.path("sub/up").c_str()), 0);
    const std::string outside = "material file \"DIR/sub/";
    const struct {
        const char* name;
        // Put after "mtllib " as it stands, so it may hold several names. With confinement "../two
        // words.mtl" is not tried as one file: "../two" is refused and "words.mtl" is missing.
        // Without confinement the same line reads the file with the blank in its name.
        std::string library;
        unsigned flags;
        // In a refusal the path is the model's folder joined with the name, not tidied. An
        // absolute name is joined too, which is how "DIR/sub/DIR/sub/in.mtl" comes about.
        std::string result;  // "model" with the material it gives, or the failure
        std::vector<std::string> messages;
    } cases[] = {
        {"a plain relative name", "mats/in.mtl", PEK_LOAD_CONFINE, "model in", {}},
        {"a climb that stays inside", "mats/../mats/./in.mtl", PEK_LOAD_CONFINE, "model in", {}},
        {"a link that stays inside", "linkin.mtl", PEK_LOAD_CONFINE, "model in", {}},
        {"a climb out",
         "../out.mtl",
         PEK_LOAD_CONFINE,
         "null: pekReadMTL() failed: material file \"DIR/sub/../out.mtl\" is outside the model's folder.",
         {}},
        {"a climb out that comes back",
         "../sub/in.mtl",
         PEK_LOAD_CONFINE,
         "null: pekReadMTL() failed: material file \"DIR/sub/../sub/in.mtl\" is outside the model's folder.",
         {}},
        {"an absolute name",
         dir.dir() + "/sub/in.mtl",
         PEK_LOAD_CONFINE,
         "null: pekReadMTL() failed: material file \"DIR/sub/DIR/sub/in.mtl\" is outside the model's folder.",
         {}},
        {"a link out",
         "linkout.mtl",
         PEK_LOAD_CONFINE,
         "null: pekReadMTL() failed: material file \"DIR/sub/linkout.mtl\" is outside the model's folder.",
         {}},
        {"a directory link out",
         "up/out.mtl",
         PEK_LOAD_CONFINE,
         "null: pekReadMTL() failed: material file \"DIR/sub/up/out.mtl\" is outside the model's folder.",
         {}},
        {"a refused library warns with the missing-library flag",
         "../out.mtl",
         PEK_LOAD_CONFINE | PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model default",
         {"[warning] pekReadMTL() warning: material file \"DIR/sub/../out.mtl\" is outside the model's folder."}},
        {"a missing one inside is missing",
         "mats/none.mtl",
         PEK_LOAD_CONFINE,
         "null: pekReadMTL() failed: can't open material file \"DIR/sub/mats/none.mtl\".",
         {}},
        {"each library of a line is confined",
         "../out.mtl mats/in.mtl",
         PEK_LOAD_CONFINE | PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model in",
         {"[warning] pekReadMTL() warning: material file \"DIR/sub/../out.mtl\" is outside the model's folder."}},
        {"a whole line outside is not looked for",
         "../two words.mtl",
         PEK_LOAD_CONFINE | PEK_LOAD_MISSING_LIBRARY_WARNS,
         "model default",
         {"[warning] pekReadMTL() warning: material file \"DIR/sub/../two\" is outside the model's folder.",
          "[warning] pekReadMTL() warning: can't open material file \"DIR/sub/words.mtl\"."}},
        {"without confinement a whole line outside reads", "../two words.mtl", 0, "model two", {}},
        {"without confinement a climb out reads", "../out.mtl", 0, "model out", {}},
        {"without confinement a link out reads", "linkout.mtl", 0, "model out", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("sub/m.obj", "mtllib " + c.library + "\n" + triangle);
        PEKloadoptions options = optionsWith(c.flags);
        Loaded loaded = loadWith(path, &options, dir.dir());
        // Adds the name of the material that arrived: index 1 when there is one behind the first,
        // else index 0, else the word "default" for a model with none. A refused library that only
        // warns thus reads "model default".
        if (loaded.model)
            loaded.result += std::string(" ") + (loaded.model->nummaterials > 1 ? loaded.model->materials[1].name
                                                 : loaded.model->nummaterials   ? loaded.model->materials[0].name
                                                                                : "default");
        EXPECT_EQ(loaded.result, c.result);
        EXPECT_EQ(loaded.messages, c.messages);
    }
}

// A library may lie deeper than the model, and its maps are named from the library's folder but
// confined to the model's. So "../inside.png" in m/lib is allowed, as it ends in m, while
// "../../outside.png" is not. A refused map costs only its path: the load goes on without a
// leniency flag.
TEST(LoadOptions, ConfinementLeavesTheMapsOutsideWithoutAPath)
{
    TempDir dir;
    dir.write("outside.png", "");
    dir.write("m/inside.png", "");
    dir.write("m/lib/near.png", "");
    // Two links side by side in m/lib, one leading out of m and one to its neighbour near.png, so
    // that the map check is seen to follow links as the library check does.
    ASSERT_EQ(symlink((dir.dir() + "/outside.png").c_str(), dir.path("m/lib/linkout.png").c_str()), 0);
    ASSERT_EQ(symlink("near.png", dir.path("m/lib/linkin.png").c_str()), 0);
    // The maps cover a climb out, an absolute name, a climb that stays in, links both ways, a
    // plain name and two files that do not exist. The missing ones show that a map is judged
    // without its file being there.
    dir.write("m/lib/a.mtl", "newmtl a\n"
                             "map_Kd ../../outside.png\n"
                             "map_Ks " +
                                 dir.dir() +
                                 "/outside.png\n"
                                 "map_Ka ../inside.png\n"
                                 "map_Bump -bm 2 linkout.png\n"
                                 "norm linkin.png\n"
                                 "map_d near.png\n"
                                 "disp ../../m/gone.png\n"
                                 "refl ../../../gone.png\n");
    const std::string path = dir.write("m/m.obj", std::string("mtllib lib/a.mtl\n") + triangle);
    const struct {
        int map;
        // The DISP row holds the path its name would give; the check below expects null for it all
        // the same, since "../../m/gone.png" leaves m before it comes back.
        const char* path;  // null when refused
    } maps[] = {
        {PEK_MAP_KD, nullptr},
        {PEK_MAP_KS, nullptr},
        {PEK_MAP_KA, "DIR/m/lib/../inside.png"},
        {PEK_MAP_BUMP, nullptr},
        {PEK_MAP_NORM, "DIR/m/lib/linkin.png"},
        {PEK_MAP_D, "DIR/m/lib/near.png"},
        {PEK_MAP_DISP, "DIR/m/lib/../../m/gone.png"},  // names that climb out and back are refused by name
        {PEK_MAP_REFL, nullptr},
    };
    PEKloadoptions options = optionsWith(PEK_LOAD_CONFINE);
    Loaded confined = loadWith(path, &options, dir.dir());
    ASSERT_EQ(confined.result, "model");
    ASSERT_EQ(confined.model->nummaterials, 2u);
    EXPECT_EQ(invariantViolation(confined.model.get(), true), "");
    // The common end of the refusals. Each one quotes the map's name as written in the library,
    // not the joined path.
    const std::string in = "\" in \"DIR/m/lib/a.mtl\" is outside the model's folder; its path is left null.";
    // Five lines in the order of the statements in a.mtl. The three maps that stay inside bring
    // none.
    EXPECT_EQ(confined.messages, (std::vector<std::string>{
                                     "[warning] pekReadMTL() warning: texture map \"../../outside.png" + in,
                                     "[warning] pekReadMTL() warning: texture map \"DIR/outside.png" + in,
                                     "[warning] pekReadMTL() warning: texture map \"linkout.png" + in,
                                     "[warning] pekReadMTL() warning: texture map \"../../m/gone.png" + in,
                                     "[warning] pekReadMTL() warning: texture map \"../../../gone.png" + in,
                                 }));
    // Null options mean no confinement. This second model is the measure of what each map holds
    // when nothing is refused.
    Loaded open = loadWith(path, nullptr, dir.dir());
    ASSERT_EQ(open.result, "model");
    EXPECT_EQ(open.messages, std::vector<std::string>{});
    for (const auto& m : maps) {
        SCOPED_TRACE(m.map);
        const PEKtexture& t = confined.model->materials[1].maps[m.map];
        // The name is kept even when the path is refused, so a program can still tell which map
        // was asked for.
        ASSERT_NE(t.name, nullptr);
        EXPECT_EQ(t.path ? withDir(t.path, dir.dir()) : "(null)", m.map == PEK_MAP_DISP ? "(null)"
                                                                  : m.path              ? m.path
                                                                                        : "(null)");
        // the rest of the map is read as without confinement
        const PEKtexture& u = open.model->materials[1].maps[m.map];
        EXPECT_STREQ(t.name, u.name);
        // The refused bump map carries "-bm 2", so this shows that the options before a name
        // survive the refusal.
        EXPECT_EQ(t.bumpmultiplier, u.bumpmultiplier);
        // Without confinement every map has a path, even the two whose files are missing.
        EXPECT_NE(u.path, nullptr);
    }
}

// Without a file system there are no links to follow, so the names alone decide. The folder comes
// from the given name "models/m.obj" and is "models".
TEST(LoadOptions, ConfinementFromMemoryJudgesTheNames)
{
    struct Asked {
        std::vector<std::string> paths;
    } asked;
    // It captures nothing, so it can be passed as a plain function, and it notes each path through
    // context. Every path gets the same text, a literal that stays valid after the return; a
    // refused library is therefore noticed by its path not being asked for.
    auto library = [](void* context, const char* path, const char** data, size_t* size) {
        static_cast<Asked*>(context)->paths.push_back(path);
        *data = "newmtl found\nmap_Kd ../../up.png\nmap_Ks tex/ok.png\n";
        *size = std::strlen(*data);
        return 1;
    };
    // One name climbs out, one climbs and stays inside, and one is absolute.
    const std::string obj = "mtllib ../x.mtl\nmtllib sub/../y.mtl\nmtllib /z.mtl\n" + std::string(triangle);
    PEKloadoptions options = optionsWith(PEK_LOAD_CONFINE | PEK_LOAD_MISSING_LIBRARY_WARNS);
    TakenMessages taken;
    char error[256] = "";
    ModelPtr m(pekLoadOBJFromMemoryWith("models/m.obj", obj.data(), obj.size(), library, &asked, &options, error,
                                        sizeof error));
    ASSERT_TRUE(m) << error;
    // The refused libraries must not even be asked for. The one that is asked for comes with its
    // path joined but not tidied.
    EXPECT_EQ(asked.paths, std::vector<std::string>{"models/sub/../y.mtl"});
    ASSERT_EQ(m->nummaterials, 2u);
    EXPECT_EQ(m->materials[1].maps[PEK_MAP_KD].path, nullptr);
    // The map's path is the library's folder, "models/sub/../", with the name added as it is.
    EXPECT_STREQ(m->materials[1].maps[PEK_MAP_KS].path, "models/sub/../tex/ok.png");
    // The lines follow the order of reading: the map of the second library is reported before the
    // third library is refused.
    EXPECT_EQ(taken.lines(),
              (std::vector<std::string>{
                  "[warning] pekReadMTL() warning: material file \"models/../x.mtl\" is outside the model's folder.",
                  "[warning] pekReadMTL() warning: texture map \"../../up.png\" in \"models/sub/../y.mtl\" is outside "
                  "the model's folder; its path is left null.",
                  "[warning] pekReadMTL() warning: material file \"models//z.mtl\" is outside the model's folder.",
              }));
}

// No library function is given, so m.mtl can't be found. The same text is read with more and more
// leniency, and each flag uncovers the next trouble: first the library, then "vw", then a model.
TEST(LoadOptions, FromMemoryAMissingLibraryWarnsOrFails)
{
    const std::string obj = "mtllib m.mtl\nusemtl a\nvw\n" + std::string(triangle);
    const struct {
        unsigned flags;
        const char* result;
    } cases[] = {
        {0, "pekReadMTL() failed: can't open material file \"m.mtl\"."},
        {PEK_LOAD_MISSING_LIBRARY_WARNS, "pekFirstPass(): Unknown token \"vw\"."},
        {PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS, "model"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        PEKloadoptions options = optionsWith(c.flags);
        TakenMessages taken;
        char error[256] = "";
        ModelPtr m(
            pekLoadOBJFromMemoryWith("m.obj", obj.data(), obj.size(), nullptr, nullptr, &options, error, sizeof error));
        EXPECT_EQ(m ? "model" : std::string(error), c.result);
        if (m) {
            // The lines come by kind and not by place in the text: usemtl stands before "vw", yet
            // its warning comes last.
            EXPECT_EQ(taken.lines(),
                      (std::vector<std::string>{
                          "[warning] pekReadMTL() warning: can't open material file \"m.mtl\".",
                          "[warning] pekReadOBJ() warning: skipped 1 unknown statement in \"m.obj\", the first \"vw\".",
                          "[warning] pekFindMaterial():  can't find material \"a\".",
                      }));
        }
    }
}

// The size field tells the library how much of the struct the caller has. Anything below today's
// struct is refused by both loading functions, and anything larger is accepted.
TEST(LoadOptions, SizeBelowTheFirstVersionFailsAndNullIsTodays)
{
    TempDir dir;
    const std::string path = dir.write("m.obj", std::string("vw\n") + triangle);
    const std::string obj = std::string("vw\n") + triangle;
    TakenMessages taken;
    // From nothing, through the size field alone, to one byte short of the whole struct.
    for (size_t size : {size_t{0}, size_t{1}, sizeof(size_t), sizeof(PEKloadoptions) - 1}) {
        SCOPED_TRACE(size);
        // The flag would let "vw" pass, so the failure below can come only from the size.
        PEKloadoptions options = optionsWith(PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
        options.size = size;
        char error[256] = "";
        EXPECT_EQ(pekLoadOBJWith(path.c_str(), &options, error, sizeof error), nullptr);
        EXPECT_EQ(std::string(error),
                  "pekLoadOBJWith() failed: PEKloadoptions size " + std::to_string(size) + " is too small.");
        EXPECT_EQ(
            pekLoadOBJFromMemoryWith("m.obj", obj.data(), obj.size(), nullptr, nullptr, &options, error, sizeof error),
            nullptr);
        EXPECT_EQ(std::string(error),
                  "pekLoadOBJFromMemoryWith() failed: PEKloadoptions size " + std::to_string(size) + " is too small.");
    }
    // a caller built against a later header, with fields this library does not know, is read for those it does
    struct Later {
        // Must come first, so that the address of known is also the address of the larger struct
        // that size describes.
        PEKloadoptions known;
        double added[4];
    } later{};
    later.known = optionsWith(PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
    later.known.size = sizeof later;
    // A value other than zero in the part the library does not know must not make it refuse the
    // options.
    later.added[0] = 1.0;
    char error[256] = "";
    ModelPtr m(pekLoadOBJWith(path.c_str(), &later.known, error, sizeof error));
    // The text holds "vw", so a model here proves that the flags were still read from the larger
    // struct.
    ASSERT_TRUE(m) << error;
    // and null options are pekLoadOBJ's
    EXPECT_EQ(pekLoadOBJWith(path.c_str(), nullptr, error, sizeof error), nullptr);
    // Null options are strict: the unknown statement that the flag let through above fails again.
    EXPECT_STREQ(error, "pekFirstPass(): Unknown token \"vw\".");
    EXPECT_EQ(pekLoadOBJFromMemoryWith("m.obj", obj.data(), obj.size(), nullptr, nullptr, nullptr, error, sizeof error),
              nullptr);
    EXPECT_STREQ(error, "pekFirstPass(): Unknown token \"vw\".");
}

namespace {

// A model of about size bytes, with unknown statements now and then.
std::string bigModel(size_t size)
{
    // Starts with a missing library and an unknown statement, so each load has both kinds of
    // warning and "vw" is the first one skipped.
    std::string obj = "mtllib absent.mtl\nvw 1\n";
    // The size is checked before each round, so the text runs over by at most one round's lines.
    for (unsigned i = 0; obj.size() < size; ++i) {
        obj += "v " + std::to_string(i % 97) + ".5 " + std::to_string(i % 13) + " 0.25\n";
        // Each third vertex closes a triangle of the last three, the first at i = 2. The negative
        // indices count back from the vertices read so far, so a reader that starts in mid-file
        // must learn how many came before.
        if (i % 3 == 2)
            obj += "f -1 -2 -3\n";
        // At i = 0, 5000 and 10000 this uses m0, m2 and m1, which no library defines, and adds one
        // unknown statement to each use.
        if (i % 5000 == 0)
            obj += "usemtl m" + std::to_string(i % 3) + "\nvq " + std::to_string(i) + "\n";
    }
    return obj;
}

struct Calls {
    std::vector<float> shares;
    std::vector<std::thread::id> threads;
    // Counted from 0. The default is never reached, as no vector has more than SIZE_MAX entries.
    size_t cancelAt = SIZE_MAX;  // the call that cancels
};

// Notes the call before deciding, so the size is the number of this call: with cancelAt 0 the
// first call sees 1 > 0 and cancels. It takes no lock and relies on being called from one thread,
// which the progress test checks.
int record(void* context, float share)
{
    auto* calls = static_cast<Calls*>(context);
    calls->shares.push_back(share);
    calls->threads.push_back(std::this_thread::get_id());
    return calls->shares.size() > calls->cancelAt;
}

}  // namespace

TEST(LoadOptions, ThreadsOptionReadsTheSameModelAndMessages)
{
    TempDir dir;
    const std::string obj = bigModel(3 << 20);
    const std::string path = dir.write("m.obj", obj);
    // Counts the "vq" lines. Each is written right after a usemtl, so this is also the number of
    // materials that will be missing.
    size_t uses = 0;
    for (size_t at = 0; (at = obj.find("\nvq ", at)) != std::string::npos; ++at)
        ++uses;
    std::string first;
    std::vector<std::string> firstMessages;
    // One thread comes first because its model and messages are what the others are held against.
    for (unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        PEKloadoptions options = optionsWith(PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
        options.threads = threads;
        Loaded loaded = loadWith(path, &options, dir.dir());
        ASSERT_EQ(loaded.result, "model");
        if (threads == 1) {
            first = describe(loaded.model.get());
            // Asserted before the second message is looked at, so the index below is within the
            // list.
            firstMessages = loaded.messages;
            // the library, the skipped statements, and a missing material for each use
            ASSERT_EQ(firstMessages.size(), 2 + uses);
            // The count is one more than the "vq" lines because of the "vw 1" at the top of the
            // text.
            EXPECT_EQ(firstMessages[1], "[warning] pekReadOBJ() warning: skipped " + std::to_string(1 + uses) +
                                            " unknown statements in \"DIR/m.obj\", the first \"vw\".");
        } else {
            // Compared inside EXPECT_TRUE so that a difference does not print two descriptions of
            // a model of several megabytes.
            EXPECT_TRUE(describe(loaded.model.get()) == first);
            EXPECT_EQ(loaded.messages, firstMessages);
        }
    }
}

TEST(LoadOptions, ProgressGrowsToOneOnTheCallingThread)
{
    TempDir dir;
    const std::string big = dir.write("big.obj", bigModel(2 << 20));
    const std::string small = dir.write("small.obj", triangle);
    const struct {
        const char* name;
        std::string path;
        unsigned threads;
        // A lower bound only, as the number of calls is not fixed.
        size_t atLeast;  // calls
    } cases[] = {
        {"a large file on one thread", big, 1, 8},
        // the calling thread reports only the blocks it reads itself, and on a busy machine the
        // other three may read them all
        {"a large file on four", big, 4, 1},
        {"a small file", small, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        PEKloadoptions options = optionsWith(PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
        options.threads = c.threads;
        options.progress = record;
        options.progresscontext = &calls;
        Loaded loaded = loadWith(c.path, &options, dir.dir());
        ASSERT_EQ(loaded.result, "model");
        ASSERT_GE(calls.shares.size(), c.atLeast);
        // Exactly one and not merely near it, so a program can take 1 as the end.
        EXPECT_EQ(calls.shares.back(), 1.0f);
        for (size_t i = 0; i < calls.shares.size(); ++i) {
            // Strictly growing, with the first share above 0. No share is reported twice, and 1
            // can only be the last.
            EXPECT_GT(calls.shares[i], i ? calls.shares[i - 1] : 0.0f) << i;
            EXPECT_EQ(calls.threads[i], std::this_thread::get_id()) << i;
        }
        // the progress changes nothing of what is read
        PEKloadoptions plain = optionsWith(PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS);
        // This load leaves threads at 0 as well, so it may be read with another number of threads
        // than the one it is compared with.
        Loaded without = loadWith(c.path, &plain, dir.dir());
        EXPECT_TRUE(describe(without.model.get()) == describe(loaded.model.get()));
        EXPECT_EQ(without.messages, loaded.messages);
    }
}

// Cancels at the first, second, sixth and 1001st call, on a large and a small file. A load may
// make fewer calls than that, and then it must succeed as usual.
TEST(LoadOptions, CancellingFailsWithOneLine)
{
    TempDir dir;
    const std::string big = dir.write("big.obj", bigModel(2 << 20));
    const std::string small = dir.write("small.obj", triangle);
    for (const std::string& path : {big, small})
        for (unsigned threads : {1u, 4u})
            for (size_t cancelAt : {size_t{0}, size_t{1}, size_t{5}, size_t{1000}}) {
                SCOPED_TRACE(path + ", " + std::to_string(threads) + " threads, cancelled at call " +
                             std::to_string(cancelAt));
                Calls calls;
                PEKloadoptions options = optionsWith(PEK_LOAD_MISSING_LIBRARY_WARNS);
                options.flags |= PEK_LOAD_UNKNOWN_STATEMENT_WARNS;
                options.threads = threads;
                options.progress = record;
                options.progresscontext = &calls;
                calls.cancelAt = cancelAt;
                Loaded loaded = loadWith(path, &options, dir.dir());
                // The callback cancels only once it has noted more than cancelAt calls. With
                // cancelAt 5, a load that made five calls or fewer was never told to stop.
                if (cancelAt >= calls.shares.size()) {  // never asked to
                    EXPECT_EQ(loaded.result, "model");
                    continue;
                }
                EXPECT_EQ(loaded.result,
                          "null: pekReadOBJ() failed: reading \"" + withDir(path, dir.dir()) + "\" was cancelled.");
                EXPECT_EQ(calls.shares.size(), cancelAt + 1);  // none after the one that cancelled
                // The large file has a missing library and unknown statements, but a cancelled
                // load drops their warnings as any failed load does.
                EXPECT_EQ(loaded.messages, std::vector<std::string>{});
            }
}

namespace {

// Models whose statements cuts fall among, with unknown statements and missing libraries.
std::string lenientModel(std::mt19937& rng)
{
    // A number from 0 to n - 1. The remainder is taken by hand because the standard fixes what
    // mt19937 gives but not what its distributions make of it, so a seed gives the same models
    // everywhere.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::string obj;
    // One of them ends in its own carriage return, so with the line ends below it can come out as
    // "\r\r\n".
    const char* unknown[] = {"vw 1 2", "vx", "v1 2 3", "vz\r", "vnx 1"};
    // Of the names here only a.mtl and "a b.mtl" are given to the opener below; missing.mtl and
    // other.mtl are not. The lines with two words try both the whole-line name and the split into
    // words.
    const char* libraries[] = {"mtllib a.mtl",          "mtllib missing.mtl",       "mtllib ./a.mtl",
                               "mtllib other.mtl",      "mtllib missing.mtl a.mtl", "mtllib a b.mtl",
                               "mtllib a.mtl other.mtl"};
    // Between 20 and 79 statements.
    for (int i = 0, n = 20 + pick(60); i < n; ++i) {
        // Three of the eight numbers fall to default, so vertices are the most frequent statement.
        switch (pick(8)) {
        case 0: obj += unknown[pick(5)]; break;
        case 1: obj += libraries[pick(7)]; break;
        case 2: obj += pick(2) ? "usemtl red" : "usemtl gone"; break;
        case 3: obj += "f 1 2 3 -1"; break;
        case 4: obj += "g g" + std::to_string(pick(3)); break;
        default: obj += "v 1 2." + std::to_string(pick(100)) + " 3"; break;
        }
        // About one line in four ends in "\r\n", so a cut can fall between the two characters.
        obj += pick(4) ? "\n" : "\r\n";
    }
    return obj;
}

}  // namespace

// Reads 60 random models once as the measure and then with each of three thread counts and four
// block sizes. Model, failure and warnings must be the same each time, in the same order.
TEST(LoadOptions, LenientLoadsReadAlikeAtEveryThreadCountAndBlockSize)
{
    // A fixed seed, so a failing file number means the same model on the next run.
    std::mt19937 rng(77);
    for (int file = 0; file < 60; ++file) {
        const std::string obj = lenientModel(rng);
        MemoryOpener opener;
        opener.add("m.obj", obj);
        opener.add("a.mtl", "newmtl red\nKd 1 0 0\n");
        // The only source of a material named gone; in models without this library line, "usemtl
        // gone" warns.
        opener.add("a b.mtl", "newmtl gone\n");
        pek::LoadSettings settings;
        settings.flags = PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS;
        // Turns a load into one string: the description or the failure's text, then the warnings.
        // It writes parallel into the shared settings, so the calls must come one after another.
        auto read = [&](pek::Parallel parallel) {
            settings.parallel = parallel;
            // Made for each read, so no line of an earlier load gets into this result.
            TakenMessages taken;
            std::string result;
            try {
                ModelPtr m(pek::loadOBJ("m.obj", opener, settings));
                result = describe(m.get());
            } catch (const pek::Failure& failure) {
                result = failure.message;
            }
            for (const std::string& line : taken.lines())
                result += line + "\n";
            return result;
        };
        const std::string sequential = read({1, 0});
        // Keeps the comparison from passing on equal failures: these models are meant to load
        // under both flags.
        EXPECT_EQ(sequential.find("failed"), std::string::npos) << sequential;
        for (unsigned threads : {1u, 3u, 8u})
            for (uint64_t blockSize : {1, 7, 64, 301}) {
                std::string blocks = read({threads, blockSize});
                // Stops at the first difference and prints the model with both results, which is
                // all that is needed to repeat it.
                ASSERT_TRUE(blocks == sequential)
                    << "file " << file << ", " << threads << " threads, blocks of " << blockSize << ":\n"
                    << obj << "\n"
                    << blocks << "\nsequential:\n"
                    << sequential;
            }
    }
}

TEST(LoadOptions, LenientLoadsReadAlikeThroughAnyBuffer)
{
    pek::LoadSettings settings;
    settings.flags = PEK_LOAD_MISSING_LIBRARY_WARNS | PEK_LOAD_UNKNOWN_STATEMENT_WARNS;
    // The second unknown statement is a single word of 5001 bytes, long enough to run over a small
    // buffer. It must count once like the others: vw, the long word and vq make 3.
    expectReadAlike({{"m.obj", "mtllib gone.mtl\nvw 1\nv 1 2 3\nv" + std::string(5000, 'x') +
                                   "\nmtllib a.mtl\nusemtl red\nf 1 1 1\nvq\n"},
                     {"a.mtl", "newmtl red\n"}},
                    "warning: pekReadOBJ() warning: skipped 3 unknown statements in \"m.obj\", the first \"vw\".",
                    settings);
}
