#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

// `cirrane hrtf import` into a folder is one step: interrupted at any phase
// (CIRRANE_TEST_INTERRUPT_AT makes the program signal itself there), the
// folder holds exactly the previous content or exactly the new set, the
// user's own entries stay, and nothing else is left beside it.
namespace
{
constexpr const char* kKemar = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The KEMAR file with the sample rate (a deflated 8-byte chunk) changed from
// 44100 to 88200 Hz: the import then resamples, so every data file differs.
// False when the installed file is not the one these offsets are for.
bool WriteSecondSet(const fs::path& path)
{
    constexpr size_t kRateChunk = 1173131;
    const std::string original("\x78\x01\x63\x60\x60\x60\x68\xe8\x78\xea\x00\x00\x05\xaa\x02\x2e", 16);
    const std::string doubled("\x78\xda\x63\x60\x60\x60\x68\xe8\xf8\xea\x00\x00\x05\xca\x02\x3e", 16);
    std::string bytes = Contents(kKemar);
    if (bytes.size() < kRateChunk + original.size() || bytes.compare(kRateChunk, original.size(), original) != 0)
        return false;
    bytes.replace(kRateChunk, doubled.size(), doubled);
    std::ofstream(path, std::ios::binary) << bytes;
    return true;
}

// What a folder holds, path by path: file contents, link targets, "folder", "fifo".
using Tree = std::map<std::string, std::string>;

Tree TreeOf(const fs::path& folder)
{
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[name] = "folder";
        else if (entry.is_fifo())
            tree[name] = "fifo";
        else
            tree[name] = Contents(entry.path());
    }
    return tree;
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

const std::string kUserMarker = "my own marker\n";

// The user's entries in a data folder, none of them part of a set.
void AddUserEntries(const fs::path& folder)
{
    std::ofstream(folder / "dummy.txt") << kUserMarker;
    std::ofstream(folder / "notes.txt") << "mine\n";
    fs::create_directories(folder / "img" / "knobs");
    std::ofstream(folder / "img" / "knobs" / "knob.png") << "png";
    fs::create_symlink("knobs/knob.png", folder / "img" / "link.png");
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
}

Tree WithUserEntries(const fs::path& set, const fs::path& scratch)
{
    fs::remove_all(scratch);
    fs::copy(set, scratch, fs::copy_options::recursive);
    AddUserEntries(scratch);
    Tree tree = TreeOf(scratch);
    fs::remove_all(scratch);
    return tree;
}

ino_t Inode(const fs::path& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

ProgramRun Import(const std::string& sofa, const fs::path& folder, const std::string& interruptAt = "")
{
    if (interruptAt.empty())
        unsetenv("CIRRANE_TEST_INTERRUPT_AT");
    else
        setenv("CIRRANE_TEST_INTERRUPT_AT", interruptAt.c_str(), 1);
    ProgramRun run = RunProgram(CIRRANE_TOOL, {"hrtf", "import", sofa, folder.string()});
    unsetenv("CIRRANE_TEST_INTERRUPT_AT");
    return run;
}

// Reference imports of both sets into fresh folders, made once.
class ImportAtomicity : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sRoot = new TempFolder();
        const fs::path root(sRoot->Path());
        sSecondSofa = (root / "second.sofa").string();
        sHaveSets = fs::exists(kKemar) && WriteSecondSet(sSecondSofa);
        if (sHaveSets)
        {
            sKemarRun = Import(kKemar, root / "kemar");
            sSecondRun = Import(sSecondSofa, root / "second");
        }
    }
    static void TearDownTestSuite()
    {
        delete sRoot;
        sRoot = nullptr;
    }
    void SetUp() override
    {
        if (!sHaveSets)
            GTEST_SKIP() << kKemar << " is not installed or not the expected file";
        ASSERT_EQ(sKemarRun.exitCode, 0) << sKemarRun.err;
        ASSERT_EQ(sSecondRun.exitCode, 0) << sSecondRun.err;
    }

    static fs::path Kemar() { return fs::path(sRoot->Path()) / "kemar"; }
    static fs::path Second() { return fs::path(sRoot->Path()) / "second"; }

    static TempFolder* sRoot;
    static std::string sSecondSofa;
    static bool sHaveSets;
    static ProgramRun sKemarRun, sSecondRun;
};

TempFolder* ImportAtomicity::sRoot = nullptr;
std::string ImportAtomicity::sSecondSofa;
bool ImportAtomicity::sHaveSets = false;
ProgramRun ImportAtomicity::sKemarRun, ImportAtomicity::sSecondRun;
}

TEST_F(ImportAtomicity, InterruptedAtAnyPhaseLeavesTheOldOrTheNewSetWhole)
{
    // The previous set is the second one (copied in); the import brings KEMAR.
    // Until the swap an interrupt ends the import with 128 + signal and the
    // old content; from the swap on the import has happened and exits 0.
    struct Case
    {
        const char* interruptAt;
        int exitCode;
        bool alsoNew;  // a new folder differs from an existing one only in the swap
    };
    const Case cases[] = {
        {"", 0, true},
        {"staging", 130, false},
        {"half", 130, true},
        {"written", 130, false},
        {"checked", 130, false},
        {"linked", 130, true},
        {"swap", 0, true},
        {"swapped", 0, true},
        {"half:TERM", 143, false},
        {"half:HUP", 129, false},
        // The main thread never reaches a safe point again: the signal thread cleans up.
        {"half:INT:stall", 130, false},
    };
    TempFolder root;
    const fs::path scratch = fs::path(root.Path()) / "scratch";
    const Tree oldTree = WithUserEntries(Second(), scratch);
    const Tree newTree = WithUserEntries(Kemar(), scratch);
    ASSERT_NE(oldTree, newTree);
    for (const bool existing : {true, false})
    {
        for (const Case& c : cases)
        {
            if (!existing && !c.alsoNew)
                continue;
            SCOPED_TRACE(std::string(existing ? "into a data folder" : "into a new folder") + ", interrupted at '" +
                         c.interruptAt + "'");
            const fs::path folder = fs::path(root.Path()) / "set";
            fs::remove_all(folder);
            ino_t notes = 0;
            if (existing)
            {
                fs::copy(Second(), folder, fs::copy_options::recursive);
                AddUserEntries(folder);
                fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
                notes = Inode(folder / "notes.txt");
            }

            const ProgramRun run = Import(kKemar, folder, c.interruptAt);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
            if (!existing && c.exitCode != 0)
            {
                EXPECT_TRUE(NamesIn(root.Path()).count("set") == 0) << "a partial set was left";
            }
            else if (!existing)
            {
                EXPECT_EQ(TreeOf(folder), TreeOf(Kemar()));
            }
            else
            {
                EXPECT_EQ(TreeOf(folder), c.exitCode == 0 ? newTree : oldTree);
                EXPECT_EQ(Inode(folder / "notes.txt"), notes) << "the user's file is not the same file";
                EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all,
                          fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
            }
            std::set<std::string> expected;
            if (existing || c.exitCode == 0)
                expected.insert("set");
            EXPECT_EQ(NamesIn(root.Path()), expected) << "a temporary folder was left beside the set";
        }
    }
}

TEST_F(ImportAtomicity, ASymbolicLinkedFolderIsReplacedBehindTheLink)
{
    struct Case
    {
        const char* name;
        bool holdsSet;
    };
    for (const Case c : {Case{"an empty folder", false}, Case{"a data folder", true}})
    {
        SCOPED_TRACE(c.name);
        TempFolder root;
        const fs::path real = fs::path(root.Path()) / "real";
        const fs::path link = fs::path(root.Path()) / "link";
        if (c.holdsSet)
            fs::copy(Second(), real, fs::copy_options::recursive);
        else
            fs::create_directory(real);
        fs::create_symlink("real", link);

        const ProgramRun run = Import(kKemar, link);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), "real");
        EXPECT_EQ(TreeOf(real), TreeOf(Kemar()));
        EXPECT_EQ(NamesIn(root.Path()), (std::set<std::string>{"link", "real"}));
    }

    TempFolder root;
    const fs::path dangling = fs::path(root.Path()) / "dangling";
    fs::create_symlink("missing", dangling);
    const ProgramRun run = Import(kKemar, dangling);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("symbolic link to a folder that does not exist"), std::string::npos) << run.err;
    EXPECT_EQ(NamesIn(root.Path()), std::set<std::string>{"dangling"});
}
