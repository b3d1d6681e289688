/*
 * Builds the folders the benchmark opens and leaves them on disk for later runs. Fixtures pairs
 * sizes with kinds and derives the folder names; EnsureFixtures skips a fixture whose marker and
 * folder both exist and hands the others to MakeFixture, which clears the folder, makes entries 0
 * to size - 1 in order and writes the marker last. An entry's type and name follow from its number
 * and the fixture's kind alone, so a rebuild gives the same folder, and a shortcut can work out
 * its target's name.
 */
#include "bench_fixtures.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <windows.h>
#include <cstdio>

const char BenchRoot[] = "C:\\treelace-bench";

namespace {

// Kept beside BenchRoot, not in it: level 1 lists BenchRoot, and a marker there would become one
// more entry.
constexpr char MarkerFolder[] = "C:\\treelace-bench-ready";
// Every fourth subfolder holds a file, so the second pass finds both kinds.
constexpr int FolderWithFileEvery = 4;

// Words of mixed case and length, so that names sort with case folding and
// the enumeration order (the host file system's) is unlike the sorted one.
const char* const Words[] = { "Report", "notes", "Budget", "photo", "draft", "Invoice", "letter", "Summary",
                              "archive", "Minutes", "plan", "Contract", "scan", "Agenda", "memo", "Backup" };
const char* const Extensions[] = { "txt", "ini", "bmp", "htm", "log" };
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);
constexpr int ExtensionCount = int(sizeof Extensions / sizeof Extensions[0]);

// The number makes the name unique, the word varies the sorting: 1 gives "Summary 00001", 2 gives
// "memo 00002".
std::string BaseName(int i)
{
    // a fixed scramble of i spreads the words over the numbers
    unsigned mixed = unsigned(i) * 2654435761u;
    char text[64];
    std::snprintf(text, sizeof text, "%s %05d", Words[(mixed >> 16) % WordCount], i);
    return text;
}

std::string FileName(int i)
{
    return BaseName(i) + "." + Extensions[i % ExtensionCount];
}

std::string MarkerPath(const Fixture& fixture)
{
    return std::string(MarkerFolder) + "\\" + fixture.name;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The test is on the entry's number, not on a count of folders: a Mixed fixture has its folders at
// 0, 2, 4, 6, of which 0 and 4 get a file.
bool MakeFolder(const std::string& path, int i)
{
    if (!CreateDirectoryA(path.c_str(), nullptr))
        return false;
    if (i % FolderWithFileEvery == 0)
        WriteFile(path + "\\readme.txt");
    return true;
}

bool MakeFile(const std::string& path)
{
    WriteFile(path);
    return Exists(path);
}

// Entry i of a fixture: what it is depends on the kind.
bool MakeEntry(const Fixture& fixture, const std::string& folder, int i)
{
    switch (fixture.kind) {
    case FixtureKind::Files:
        return MakeFile(folder + "\\" + FileName(i));
    case FixtureKind::Folders:
        return MakeFolder(folder + "\\" + BaseName(i), i);
    case FixtureKind::Mixed:
        return i % 2 ? MakeFile(folder + "\\" + FileName(i)) : MakeFolder(folder + "\\" + BaseName(i), i);
    case FixtureKind::Shortcuts:
        break;
    }
    // a third each: folders, files, and shortcuts to the ones made before
    switch (i % 3) {
    case 0:
        return MakeFolder(folder + "\\" + BaseName(i), i);
    case 1:
        return MakeFile(folder + "\\" + FileName(i));
    default: {
        // Entry 2 points to file 1, entry 5 to folder 3, entry 8 to file 7. The target is one or
        // two numbers back, so it has been made already.
        int target = i - 1 - (i / 3) % 2;   // alternately the file and the folder just made
        std::string targetPath = folder + "\\" + (target % 3 == 0 ? BaseName(target) : FileName(target));
        return shell_test::SaveShortcut(folder + "\\" + BaseName(i) + ".lnk", targetPath);
    }
    }
}

bool MakeFixture(const Fixture& fixture)
{
    std::string folder = FixturePath(fixture);
    RemoveTree(folder);
    if (!CreateDirectoryA(folder.c_str(), nullptr))
        return false;
    for (int i = 0; i < fixture.size; ++i) {
        if (!MakeEntry(fixture, folder, i)) {
            std::fprintf(stderr, "bench: could not make entry %d of %s\n", i, folder.c_str());
            return false;
        }
    }
    WriteFile(MarkerPath(fixture));
    return true;
}

} // namespace

const char* KindName(FixtureKind kind)
{
    switch (kind) {
    case FixtureKind::Files:
        return "files";
    case FixtureKind::Folders:
        return "folders";
    case FixtureKind::Mixed:
        return "mixed";
    case FixtureKind::Shortcuts:
        return "shortcuts";
    }
    return "?";
}

std::vector<Fixture> Fixtures(const std::vector<int>& sizes, const std::vector<FixtureKind>& kinds)
{
    std::vector<Fixture> fixtures;
    for (int size : sizes)
        for (FixtureKind kind : kinds)
            fixtures.push_back({ kind, size, std::string(KindName(kind)) + "-" + std::to_string(size) });
    return fixtures;
}

std::string FixturePath(const Fixture& fixture)
{
    return std::string(BenchRoot) + "\\" + fixture.name;
}

bool EnsureFixtures(const std::vector<Fixture>& fixtures)
{
    // The result is ignored because the call also fails when the folder is there from an earlier
    // run.
    CreateDirectoryA(BenchRoot, nullptr);
    CreateDirectoryA(MarkerFolder, nullptr);
    for (const Fixture& fixture : fixtures) {
        // Neither test looks inside the folder: after a change to names or entries, old fixtures
        // stay as they are until their folder or marker is deleted.
        if (Exists(MarkerPath(fixture)) && Exists(FixturePath(fixture)))
            continue;
        std::fprintf(stderr, "bench: making %s\n", FixturePath(fixture).c_str());
        double started = GetTickCount();
        if (!MakeFixture(fixture))
            return false;
        std::fprintf(stderr, "bench: made %s in %.1f s\n", fixture.name.c_str(), (GetTickCount() - started) / 1000.0);
    }
    return true;
}
