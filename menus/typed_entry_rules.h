// Which entry a typed character selects, kept apart so it can be tested
// natively.
#pragma once

// The first position after `current` whose entry `matches` accepts, going
// round past the last entry to the first; `current` itself comes last, so
// that a lone match stays selected. `current` -1 (nothing highlighted)
// starts at the top. -1 when no entry matches.
template <typename Matches>
int NextTypedEntry(int count, int current, Matches matches)
{
    if (count <= 0)
        return -1;
    int start = current >= 0 && current < count ? current : count - 1;
    for (int step = 1; step <= count; ++step) {
        int position = (start + step) % count;
        if (matches(position))
            return position;
    }
    return -1;
}
