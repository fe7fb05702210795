#pragma once
// Golden pictures for stage screenshots in the unit tests.

#include <cstdint>
#include <string>
#include <vector>

// Compares stage pixels (R, G, B, A bytes, rows top to bottom) with the PNG at path: every
// colour channel within 8 of the reference, the alpha ignored. With TSZ_UPDATE_GOLDEN set in
// the environment the reference is written instead. name labels the failure.
void expectMatchesGolden(const std::string &path, std::vector<uint8_t> pixels, int width,
                         int height, const std::string &name);
