#pragma once
// The pictures a level's scene asks for as it is built, so that they can be decoded ahead while
// the level select's card pulses and the screen fades.

#include <string>
#include <vector>

/// The pictures level n (1 … level_count()) draws as it opens; empty for any other number. A
/// picture missing here only costs its decoding at the build.
std::vector<std::string> level_pictures(int n);
