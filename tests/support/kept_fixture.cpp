/*
 * Keeps a fixture folder between runs and rebuilds it when its contents would differ. A hash of
 * both lists is stored in a mark file; a matching mark and an existing path mean the folder is
 * returned as it is. Otherwise the tree is written afresh and the mark is written after it.
 * Changes made inside a kept folder are not noticed, so tests must not write there.
 */
#include "kept_fixture.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/wine_support.h"

#include <windows.h>
#include <cstdint>
#include <cstdio>

namespace {

constexpr uint64_t FingerprintBasis = 14695981039346656037ull;
constexpr uint64_t FingerprintPrime = 1099511628211ull;

void Mix(uint64_t& fingerprint, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        for (unsigned char c : line)
            fingerprint = (fingerprint ^ c) * FingerprintPrime;
        // Ends each line in the hash, so that "ab", "c" and "a", "bc" do not give the same value.
        fingerprint = (fingerprint ^ '\n') * FingerprintPrime;
    }
    // Ends the list, so that a name moved from `entries` to `hidden` changes the hash.
    fingerprint = (fingerprint ^ 0) * FingerprintPrime;
}

std::string Fingerprint(const std::vector<std::string>& entries, const std::vector<std::string>& hidden)
{
    uint64_t fingerprint = FingerprintBasis;
    Mix(fingerprint, entries);
    Mix(fingerprint, hidden);
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fingerprint));
    return text;
}

} // namespace

std::string KeptFixtureFolder(const std::string& name, const std::vector<std::string>& entries,
                              const std::vector<std::string>& hidden)
{
    CreateDirectoryA("C:\\treelace-tests", nullptr);
    std::string path = "C:\\treelace-tests\\" + name;
    // beside the folder, not in it: the tests list the folder
    std::string mark = path + ".complete";
    std::string fingerprint = Fingerprint(entries, hidden);
    // The mark lies beside the folder and can outlast it, so the path is checked too.
    if (ReadWholeFile(mark) == fingerprint && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return path;
    // The old mark goes first and the new one comes last: a build that is cut short leaves no
    // mark, and the next run starts over.
    DeleteFileA(mark.c_str());
    std::string fresh = FreshFixtureFolder(name);
    BuildTree(fresh, entries);
    for (const std::string& folder : hidden)
        SetFileAttributesA((fresh + "\\" + folder).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    WriteFile(mark, fingerprint);
    return fresh;
}
