// Why an image or a movie could not be had, in the game's language: the
// platform names the kind of failure and the words come from the catalogue.
#pragma once

#include <string>

#include "platform/graphics.h"

// The reason in words ("" for kind None), as it follows "cannot be decoded: ".
std::string WordImageFailure(const Platform::ImageFailure& failure);
