#include "shell/bounded_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(BoundedText, WideTextIsCutToWholeCharacters)
{
    struct Case { const char16_t* source; size_t size; const char16_t* expected; } cases[] = {
        { u"abc", 10, u"abc" },
        { u"abc", 4, u"abc" },
        { u"abc", 3, u"ab" },
        { u"abc", 1, u"" },
        { u"a\U0001F600b", 4, u"a\U0001F600" },
        { u"a\U0001F600b", 3, u"a" },                 // the pair does not fit whole
        { u"\U0001F600", 2, u"" },
        { u"a\xD83Dz", 3, u"a\xD83D" },               // a lone high half counts as one unit
        { u"\xDE00\xD83D", 2, u"\xDE00" },            // so does a low half before a high one
        { u"\u03A9\u6F22", 3, u"\u03A9\u6F22" },
    };
    for (const Case& c : cases) {
        char16_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        size_t used = CopyWideCut(buffer, c.size, c.source);
        std::u16string expected = c.expected;
        EXPECT_EQ(std::u16string(buffer), expected) << "case " << (&c - cases);
        EXPECT_EQ(used, expected.size()) << "case " << (&c - cases);
        EXPECT_EQ(buffer[c.size], u'x') << "case " << (&c - cases) << " wrote past its buffer";
    }
}

} // namespace
