// The folders the benchmark lists: files only, folders only, both mixed, and
// both with shortcuts to them, at each size. Made once on the Wine drive and
// reused by later runs (a marker file says a folder is complete).
#pragma once

#include <string>
#include <vector>

enum class FixtureKind { Files, Folders, Mixed, Shortcuts };

struct Fixture {
    FixtureKind kind;
    int size;            // entries directly in the folder
    std::string name;    // e.g. "mixed-1000", the folder's name below BenchRoot
};

// The folder that holds every fixture: the cascade's level 1 lists them.
extern const char BenchRoot[];

const char* KindName(FixtureKind kind);
std::vector<Fixture> Fixtures(const std::vector<int>& sizes, const std::vector<FixtureKind>& kinds);
std::string FixturePath(const Fixture& fixture);

// Makes every fixture that is not complete yet; false when one could not be made.
bool EnsureFixtures(const std::vector<Fixture>& fixtures);
