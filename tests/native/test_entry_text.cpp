/*
 * Turns item names into menu text, where a lone ampersand would mark an access key, and checks
 * which Windows versions keep the text of owner-drawn entries. EntryTextOfName takes a destination
 * and its size in characters, terminator included. The cut-off tests pass a size smaller than the
 * real string, so that the surplus shows an overrun.
 */
#include "menus/entry_text_rules.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(EntryText, KeptFromWindows98AndNT5On)
{
    struct Case { uint32_t platform, major, minor; bool kept; } cases[] = {
        { 1, 4, 0, false },    // Windows 95
        { 1, 4, 10, true },    // Windows 98
        { 1, 4, 90, true },    // Windows Me
        { 2, 4, 0, false },    // NT 4
        { 2, 5, 0, true },     // 2000
        { 2, 10, 0, true },
        { 0, 3, 10, false },   // Win32s
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemKeepsOwnerDrawnText(c.platform, c.major, c.minor), c.kept)
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(EntryText, EveryAmpersandIsDoubled)
{
    struct Case { const char* name; const char* text; } cases[] = {
        { "Readme.txt", "Readme.txt" },
        { "&Open", "&&Open" },
        { "Tom & Jerry", "Tom && Jerry" },
        { "a&&b&", "a&&&&b&&" },
        { "", "" },
    };
    for (const Case& c : cases) {
        char text[64];
        EntryTextOfName(c.name, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.name;
    }
}

TEST(EntryText, StopsAtTheLastWholeCharacterThatFits)
{
    struct Case { const char* name; size_t size; const char* text; } cases[] = {
        { "abcdef", 4, "abc" },
        { "ab&c", 4, "ab" },       // "&&" would leave no room for the terminator
        { "ab&c", 5, "ab&&" },
        { "&", 2, "" },
        { "abc", 1, "" },
    };
    for (const Case& c : cases) {
        // Four marks lie past the size passed on. A missing terminator shows too, since c_str()
        // would then run on into them.
        std::string text(c.size + 4, '#');
        EntryTextOfName(c.name, &text[0], c.size);
        EXPECT_STREQ(text.c_str(), c.text) << c.name << " in " << c.size;
        EXPECT_EQ(text.substr(c.size), "####") << "written past the buffer";
    }
    // Size 0 leaves no room even for the terminator, so nothing at all may be written.
    char untouched = '#';
    EntryTextOfName("abc", &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST(EntryText, WideTextNeverSplitsASurrogatePair)
{
    // Sizes count UTF-16 units: the a, the doubled ampersand and the pair take 1 + 2 + 2, so 6 is
    // the smallest size that holds the emoji and the terminator.
    const char16_t name[] = u"a&\U0001F600b";
    struct Case { size_t size; std::u16string text; } cases[] = {
        { 16, u"a&&\U0001F600b" },
        { 6, u"a&&\U0001F600" },
        { 5, u"a&&" },          // the pair would leave no room for the terminator
        { 4, u"a&&" },
        { 3, u"a" },
    };
    for (const Case& c : cases) {
        std::u16string text(c.size + 4, u'#');
        EntryTextOfName(name, &text[0], c.size);
        EXPECT_EQ(std::u16string(text.c_str()), c.text) << "in " << c.size;
        EXPECT_EQ(text.substr(c.size), u"####") << "written past the buffer in " << c.size;
    }
    // An unpaired surrogate is copied like an ordinary unit, neither dropped nor joined to the y
    // after it.
    const char16_t lone[] = { u'x', char16_t(0xD800), u'y', 0 };   // a high surrogate without its partner
    char16_t text[8];
    EntryTextOfName(lone, text, 8);
    EXPECT_EQ(std::u16string(text), std::u16string(lone));
}

TEST(EntryText, ANameOfAmpersandsFitsTwiceItsSize)
{
    constexpr size_t NameSize = 260;
    // 259 ampersands become 518, which with the terminator use 519 of the 520 characters.
    std::string name(NameSize - 1, '&');
    std::string text(2 * NameSize, '#');
    EntryTextOfName(name.c_str(), &text[0], text.size());
    EXPECT_EQ(std::string(text.c_str()), std::string(2 * (NameSize - 1), '&'));
}

} // namespace
