// Large fixture folders that tests only read, made once per Wine prefix: each
// new file costs Wine a scan of its folder, so a tree of thousands of entries
// takes seconds to write, and the same tree serves every later run.
#pragma once

#include <string>
#include <vector>

// C:\treelace-tests\<name> holding `entries` as BuildTree makes them, with the
// folders named in `hidden` marked hidden. Made again when it is missing,
// half-made, or was made from another list of entries.
std::string KeptFixtureFolder(const std::string& name, const std::vector<std::string>& entries,
                              const std::vector<std::string>& hidden = {});
