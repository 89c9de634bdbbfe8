#pragma once
// The one entry of the catalogue module (zemyo-catalogue.so): the program looks it up by this
// name after loading the module and hands it the window's slots to fill.
#include <cstddef>

namespace player {
struct PlayerSlots;
}

// The exported name of the entry below.
inline constexpr const char* kCatalogueEntryName = "zemyo_catalogue_attach";

// Fills the catalogue slots of `seams`. `version` is the program's version and `slotsSize` the
// size of PlayerSlots as the program was built: a module of another build is refused (false),
// never called with slots it would read wrongly. Never throws.
extern "C" bool zemyo_catalogue_attach(player::PlayerSlots* seams, const char* version,
                                       std::size_t slotsSize);
using CatalogueAttachFunction = bool (*)(player::PlayerSlots*, const char*, std::size_t);
