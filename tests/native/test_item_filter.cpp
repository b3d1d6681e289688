#include "settings/item_filter.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char Canary = '#';
constexpr size_t CanaryBytes = 16;

// A list and a match list, each followed by bytes that must stay untouched.
struct Buffers {
    char list[ExtensionListSize];
    char listGuard[CanaryBytes];
    char matchList[MatchListSize];
    char matchGuard[CanaryBytes];

    explicit Buffers(const std::string& text)
    {
        std::memset(this, Canary, sizeof *this);
        std::memcpy(list, text.c_str(), text.size() + 1);
    }
    uint32_t Normalise() { return NormaliseExtensionList(list, matchList); }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < CanaryBytes; ++i)
            if (listGuard[i] != Canary || matchGuard[i] != Canary)
                return false;
        return true;
    }
};

std::string Join(const std::vector<std::string>& entries, const std::string& separator)
{
    std::string text;
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i ? separator : "") + entries[i];
    return text;
}

// One-letter entries a, b, c, ... z, a, b, ...
std::vector<std::string> Letters(size_t count)
{
    std::vector<std::string> entries;
    for (size_t i = 0; i < count; ++i)
        entries.push_back(std::string(1, char('a' + i % 26)));
    return entries;
}

TEST(NormaliseExtensionList, RewritesEveryWorkedExample)
{
    struct Case { const char* before; const char* after; const char* match; uint32_t allFiles; } cases[] = {
        { "exe, com, bat", "exe, com, bat", " exe com bat ", 0 },
        { "*.txt;*.doc", "txt, doc", " txt doc ", 0 },
        { "*.*", "*", " * ", 1 },
        { "exe *", "exe, *", " exe * ", 1 },
        { ".exe .com", "exe, com", " exe com ", 0 },
        { "tar.gz", "targz", " targz ", 0 },
        { "a*b", "ab", " ab ", 0 },
        { "**x", "*x", " *x ", 1 },
        { "EXE Com", "EXE, Com", " EXE Com ", 0 },
        { " ;exe,,.com ; ", "exe, com", " exe com ", 0 },
        { "", "", "  ", 0 },
        { "*", "*", " * ", 1 },
        { "exe,", "exe", " exe ", 0 },
    };
    for (const Case& c : cases) {
        Buffers b(c.before);
        EXPECT_EQ(b.Normalise(), c.allFiles) << "«" << c.before << "»";
        EXPECT_STREQ(b.list, c.after) << "«" << c.before << "»";
        EXPECT_STREQ(b.matchList, c.match) << "«" << c.before << "»";

        // what is saved and loaded again normalises to itself
        Buffers again(b.list);
        EXPECT_EQ(again.Normalise(), c.allFiles) << "again «" << c.after << "»";
        EXPECT_STREQ(again.list, c.after) << "again «" << c.after << "»";
        EXPECT_STREQ(again.matchList, c.match) << "again «" << c.after << "»";
    }
}

TEST(NormaliseExtensionList, CutsLongListsAtAnEntryBoundaryInBothBuffers)
{
    // A 259-character list of one-letter entries: rewritten with ", " it needs
    // 388 characters, so only the first 87 entries (259 characters) fit.
    std::string full = Join(Letters(130), ",");
    ASSERT_EQ(full.size(), 259u);
    std::vector<std::string> kept = Letters(87);

    struct Case { std::string before; std::vector<std::string> kept; uint32_t allFiles; } cases[] = {
        { full, kept, 0 },
        { Join(Letters(130), " "), kept, 0 },
        // an asterisk entry beyond the cut is gone with it: reloading the
        // saved list gives the same AllFiles
        { Join(Letters(128), ",") + ",*", kept, 0 },
        { "*," + Join(Letters(128), ","), [] { auto e = Letters(86); e.insert(e.begin(), "*"); return e; }(), 1 },
        // one entry too long for the match list (258 + 3 bytes) cannot be cut
        { std::string(258, 'x'), {}, 0 },
        { std::string(257, 'x'), { std::string(257, 'x') }, 0 },
    };
    for (const Case& c : cases) {
        Buffers b(c.before);
        EXPECT_EQ(b.Normalise(), c.allFiles) << c.before;
        EXPECT_EQ(std::string(b.list), Join(c.kept, ", ")) << c.before;
        EXPECT_EQ(std::string(b.matchList), " " + Join(c.kept, " ") + " ") << c.before;
        EXPECT_TRUE(b.GuardsIntact()) << "written past a buffer for " << c.before;
    }
}

TEST(NormaliseExtensionList, StopsAtTheEndOfAnUnterminatedList)
{
    // 52 times "*.ab " fills all 260 bytes; what follows the buffer in memory
    // must not become an entry.
    Buffers b("");
    std::string pattern;
    while (pattern.size() < size_t(ExtensionListSize))
        pattern += "*.ab ";
    ASSERT_EQ(pattern.size(), size_t(ExtensionListSize));
    std::memcpy(b.list, pattern.data(), ExtensionListSize);
    std::memcpy(b.listGuard, "zz", 2);

    EXPECT_EQ(b.Normalise(), 0u);
    std::vector<std::string> entries(52, "ab");
    EXPECT_EQ(std::string(b.list), Join(entries, ", "));
    EXPECT_EQ(std::string(b.matchList), " " + Join(entries, " ") + " ");
}

struct FilterCase {
    const char* name;
    uint32_t attributes;
    uint32_t includeShortcuts;
    uint32_t useExtensions;
    const char* list;
    bool passes;
};

constexpr uint32_t File = FilterFileSystemAttribute;
constexpr uint32_t Folder = FilterFileSystemAttribute | FilterFolderAttribute;
constexpr uint32_t Link = FilterLinkAttribute;

// Settings with these filter fields, the others default; `matchList` gets the
// normalised list (MatchListSize bytes).
SettingsRecord FilterSettings(uint32_t includeShortcuts, uint32_t useExtensions, const char* list, char* matchList)
{
    SettingsRecord settings;
    settings.IncludeShortcuts = includeShortcuts;
    settings.UseExtensions = useExtensions;
    std::strcpy(settings.ExtensionList, list);
    settings.AllFiles = NormaliseExtensionList(settings.ExtensionList, matchList);
    return settings;
}

TEST(ItemPassesFilter, FollowsItsRulesInOrder)
{
    const FilterCase cases[] = {
        // outside the file system nothing is filtered, not even shortcuts
        { "Control Panel", 0, 1, 0, "exe", true },
        { "printer.lnk", Link, 0, 0, "exe", true },
        { "Network", FilterFolderAttribute, 0, 0, "", true },
        // without IncludeShortcuts a shortcut is left out, to a folder too
        { "Docs", Folder | Link, 0, 1, "*", false },
        { "tool.exe", File | Link, 0, 1, "exe", false },
        { "Docs", Folder | Link, 1, 0, "", true },
        { "Docs", Folder, 0, 0, "", true },
        // without UseExtensions no file is listed, whatever the list holds
        { "tool.exe", File, 1, 0, "exe", false },
        { "tool.exe", File, 1, 0, "*", false },
        // an asterisk entry lets every file through, even one without a dot
        { "README", File, 1, 1, "exe *", true },
        { "README", File, 1, 1, "*.*", true },
        { "README", File, 1, 1, "exe", false },
        { "tool.exe", File, 1, 1, "exe, com, bat", true },
        { "tool.bat", File | Link, 1, 1, "exe, com, bat", true },
        { "tool.ex", File, 1, 1, "exe", false },
        { "tool.exe", File, 1, 1, "ex", false },
        { "tool.xe", File, 1, 1, "exe", false },
        // the extension is lower-cased, the list is searched as stored
        { "Report.TXT", File, 1, 1, "txt, doc", true },
        { "report.txt", File, 1, 1, "TXT", false },
        // the last dot decides
        { "archive.tar.gz", File, 1, 1, "gz", true },
        { "archive.tar.gz", File, 1, 1, "tar.gz", false },
        { "archive.tar.gz", File, 1, 1, "tar", false },
        // an empty list matches nothing, not even an empty extension
        { "notes.txt", File, 1, 1, "", false },
        { "trailing.", File, 1, 1, "", false },
        { "trailing.", File, 1, 1, "exe", false },
        { "Mixed.Cpp", File, 1, 1, "h, cpp", true },
    };
    for (const FilterCase& c : cases) {
        char matchList[MatchListSize];
        SettingsRecord settings = FilterSettings(c.includeShortcuts, c.useExtensions, c.list, matchList);
        EXPECT_EQ(ItemPassesFilter(c.name, c.attributes, settings, matchList), c.passes)
            << "«" << c.name << "» attributes 0x" << std::hex << c.attributes << std::dec
            << " shortcuts " << c.includeShortcuts << " extensions " << c.useExtensions
            << " list «" << c.list << "» match «" << matchList << "»";
    }
}

TEST(FilterByAttributes, DecidesWithoutANameExactlyWhereTheNameCannotMatter)
{
    // names of every kind the extension rule tells apart
    const char* names[] = { "tool.exe", "notes.txt", "README", "trailing.", "Report.TXT" };
    struct Case {
        uint32_t attributes;
        uint32_t includeShortcuts;
        uint32_t useExtensions;
        const char* list;
        FilterVerdict verdict;
    } cases[] = {
        { 0, 1, 0, "exe", FilterVerdict::Passes },
        { Link, 0, 0, "exe", FilterVerdict::Passes },
        { Folder | Link, 0, 1, "*", FilterVerdict::Fails },
        { File | Link, 0, 1, "exe", FilterVerdict::Fails },
        { Folder | Link, 1, 0, "", FilterVerdict::Passes },
        { Folder, 0, 0, "", FilterVerdict::Passes },
        { File, 1, 0, "exe", FilterVerdict::Fails },
        { File, 1, 1, "exe *", FilterVerdict::Passes },
        { File | Link, 1, 1, "*", FilterVerdict::Passes },
        { File, 1, 1, "exe, txt", FilterVerdict::NameNeeded },
        { File | Link, 1, 1, "exe", FilterVerdict::NameNeeded },
        { File, 1, 1, "", FilterVerdict::NameNeeded },
    };
    for (const Case& c : cases) {
        char matchList[MatchListSize];
        SettingsRecord settings = FilterSettings(c.includeShortcuts, c.useExtensions, c.list, matchList);
        FilterVerdict verdict = FilterByAttributes(c.attributes, settings);
        EXPECT_EQ(int(verdict), int(c.verdict)) << "attributes 0x" << std::hex << c.attributes << std::dec
                                                << " list «" << c.list << "»";
        for (const char* name : names) {
            bool passes = ItemPassesFilter(name, c.attributes, settings, matchList);
            if (verdict != FilterVerdict::NameNeeded)
                EXPECT_EQ(passes, verdict == FilterVerdict::Passes)
                    << "«" << name << "» attributes 0x" << std::hex << c.attributes << std::dec << " list «"
                    << c.list << "»: the filter's answer differs from its verdict";
        }
    }
}

TEST(ItemPassesFilter, ToleratesExtensionsLongerThanAnyBuffer)
{
    SettingsRecord settings;
    settings.UseExtensions = 1;
    std::string longExtension(2000, 'q');
    std::string matchList = " " + std::string(257, 'q') + " ";
    EXPECT_FALSE(ItemPassesFilter(("file." + longExtension).c_str(), File, settings, matchList.c_str()));
    // the longest extension the match list can hold still matches
    EXPECT_TRUE(ItemPassesFilter(("file." + std::string(257, 'Q')).c_str(), File, settings,
                                 matchList.c_str()));
}

} // namespace
